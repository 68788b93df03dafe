#pragma once

#include <QString>

class FakeService;

// What a check that something was NOT sent waits for first. A request that was about to go out may still
// be on its way when a test looks, and a later request cannot vouch for it: the client spreads requests
// over several connections, and one that needs a new connection (or a new handshake) is overtaken by one
// sent later on an idle connection. So the sentinel asks the client itself what it still has under way.
class RequestSentinel {
public:
    RequestSentinel() = delete;

    // Work this process has queued (a posted call, a zero-delay timer) has run; every request that the
    // client (ZARNClient::network()) has under way to `fake` has reached it, whichever connection carries
    // it; then a request of the test's own (GET `probePath` under "/api/v1/") has been answered, and
    // whatever went out while it was under way has arrived too. False when that did not come about within
    // `timeoutMs`, or the probe got no answer.
    static bool flush(FakeService &fake, const QString &probePath = QStringLiteral("probe"),
                      int timeoutMs = 10000);

    // For another program talking to `fake` (the app run as a process): every byte that has reached the
    // fake has been read and recorded. Once that program has ended, that is everything it sent.
    static bool flushReceived(FakeService &fake, int timeoutMs = 10000);

    // Requests `fake` recorded other than the probes flush() sent with `probePath`.
    static int countBesideProbes(const FakeService &fake, const QString &probePath = QStringLiteral("probe"));
};
