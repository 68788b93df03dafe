/*
 * Waits out this process's queued work, then pings the relay and waits for one new pong per open
 * connection.
 */
#include "RelaySentinel.h"

#include "FakeRealtimeServer.h"
#include "QueuedWork.h"
#include "WaitUntil.h"

bool RelaySentinel::flush(FakeRealtimeServer &relay, int timeoutMs)
{
    if (!runQueuedWork(timeoutMs))
        return false;
    const int connections = relay.openConnectionCount();
    if (connections == 0)
        return true;
    const QString pong = QStringLiteral("pusher:pong");
    // Pongs already seen are counted first: with 4 seen and 2 connections, the wait is for 6.
    const int expected = relay.countReceived(pong) + connections;
    relay.sendPing();
    return waitUntil([&] { return relay.countReceived(pong) >= expected; }, timeoutMs);
}
