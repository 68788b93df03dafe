// The launcher's hand-over on the session bus, in a small library of its own: loaded only when a bus
// may be there, so a launch without one loads no D-Bus library at all.
#include "platform/BusHandOver.h"

// LinkHandOver::Result as a number, or -1 when no bus could be reached.
extern "C" __attribute__((visibility("default"))) int zarnapp_hand_over_on_bus(const QStringList &links)
{
    // A connection of its own, closed before the launcher's application object goes: the process's
    // shared bus connection must first be made under the window's QApplication, or it never delivers
    // calls to it.
    const QString connectionName = QStringLiteral("zarnapp-hand-over");
    int result = -1;
    {
        const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        if (bus.isConnected())
            result = int(BusHandOver(LinkHandOver::defaultServiceName(), bus).handOver(links));
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return result;
}
