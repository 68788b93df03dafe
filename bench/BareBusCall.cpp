#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QUuid>

#include <time.h>

// The floor of the second-launch benchmark on a session bus: a Qt program that makes one D-Bus call and
// ends. Arguments: service, object path, interface and the links, so that it makes the same call as the
// program's hand-over (HandOver with a ticket of its own and the links), to the same running instance.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4)
        return 2;
    QDBusMessage call = QDBusMessage::createMethodCall(arguments.at(1), arguments.at(2), arguments.at(3),
                                                       QStringLiteral("HandOver"));
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const qlonglong deadline = qlonglong(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + 5000;
    call << QUuid::createUuid().toString(QUuid::Id128) << deadline << arguments.mid(4);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 800);
    return reply.type() == QDBusMessage::ReplyMessage ? 0 : 1;
}
