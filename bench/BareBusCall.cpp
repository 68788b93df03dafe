#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

// The floor of the second-launch benchmark on a session bus: a Qt program that makes one D-Bus call and
// ends. Arguments: service, object path, interface, method and the call's string arguments, so that it
// makes the same call as the program's hand-over, to the same running instance.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 5)
        return 2;
    QDBusMessage call = QDBusMessage::createMethodCall(arguments.at(1), arguments.at(2), arguments.at(3), arguments.at(4));
    for (const QString &argument : arguments.mid(5))
        call << argument;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 800);
    return reply.type() == QDBusMessage::ReplyMessage ? 0 : 1;
}
