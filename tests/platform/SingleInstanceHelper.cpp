// A launch of the app reduced to its single-instance claim, for TestSingleInstance:
//   SingleInstanceHelper <service name> [link...]
// ZARNAPP_TEST_HAND_OVER_WAIT="<wait ms>,<round ms>" shortens how long it waits for a busy instance.
// Exit status: 0 handed over, 3 became the primary, 4 failed, 5 the running instance did not answer.
#include "platform/SingleInstance.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2)
        return 2;
    SingleInstance instance(arguments.at(1));
    const QStringList wait = qEnvironmentVariable("ZARNAPP_TEST_HAND_OVER_WAIT").split(u',');
    if (wait.size() == 2)
        instance.setHandOverWait(wait[0].toInt(), wait[1].toInt());
    switch (instance.claimOrForward(arguments.mid(2))) {
    case SingleInstance::Role::Forwarded:
        return 0;
    case SingleInstance::Role::Primary:
        return 3;
    case SingleInstance::Role::Failed:
        return 4;
    case SingleInstance::Role::Unanswered:
        instance.reportUnanswered();
        return 5;
    }
    return 2;
}
