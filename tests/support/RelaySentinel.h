#pragma once

class FakeRealtimeServer;

// What a check that the client sent the relay NOTHING (no unsubscribe, no ping) waits for first. Frames on
// one connection arrive in the order written, so once the work this process queued has run, the pong the
// client writes for a ping sent now comes after every frame it had written or was about to write.
class RelaySentinel {
public:
    RelaySentinel() = delete;

    // Work queued before now has run, then every open connection to `relay` has answered a ping. False
    // when the pongs did not come within `timeoutMs`.
    static bool flush(FakeRealtimeServer &relay, int timeoutMs = 10000);
};
