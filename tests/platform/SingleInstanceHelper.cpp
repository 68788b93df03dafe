// A launch of the app reduced to its single-instance claim, for TestSingleInstance:
//   SingleInstanceHelper <service name> [link...]
// ZARNAPP_TEST_HAND_OVER_WAIT="<wait ms>,<round ms>" shortens how long it waits for a busy instance.
// ZARNAPP_TEST_LIST_THREADS=1 prints the names of the process's threads, one a line, once it has claimed.
// ZARNAPP_TEST_STAY_PRIMARY=1: once the primary, prints "primary" and runs until it is ended.
// ZARNAPP_TEST_TAKES_NO_LINKS=1: once the primary, it takes no link handed over (a signed-out window).
// Exit status: 0 handed over, 3 became the primary, 4 failed, 5 the running instance did not answer, 6 it
// answered and did not take the links.
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

void listThreads()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            std::fputs(comm.readAll().constData(), stdout);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2)
        return 2;
    // The bus as the app takes it.
    SingleInstance instance(arguments.at(1), SingleInstance::sessionBusIfAny());
    const QStringList wait = qEnvironmentVariable("ZARNAPP_TEST_HAND_OVER_WAIT").split(u',');
    if (wait.size() == 2)
        instance.setHandOverWait(wait[0].toInt(), wait[1].toInt());
    if (qEnvironmentVariableIsSet("ZARNAPP_TEST_TAKES_NO_LINKS"))
        instance.setTakesLinks([] { return false; });
    const SingleInstance::Role role = instance.claimOrForward(arguments.mid(2));
    if (qEnvironmentVariableIsSet("ZARNAPP_TEST_LIST_THREADS"))
        listThreads();
    switch (role) {
    case SingleInstance::Role::Forwarded:
        return 0;
    case SingleInstance::Role::Primary:
        if (qEnvironmentVariableIsSet("ZARNAPP_TEST_STAY_PRIMARY")) {
            std::puts("primary");
            std::fflush(stdout);
            return QCoreApplication::exec();
        }
        return 3;
    case SingleInstance::Role::Failed:
        return 4;
    case SingleInstance::Role::Unanswered:
        instance.reportUnanswered();
        return 5;
    case SingleInstance::Role::NotTaken:
        instance.reportNotTaken();
        return 6;
    }
    return 2;
}
