#pragma once

// How far the reservation model has got with the day: channel subscription, then the snapshot, then live
// updates. Only in `done` are seat updates applied as they arrive; in every other state they wait.
enum class ClientState {
    initializing, // no channel subscribed
    connecting, // the channel is being subscribed, or the realtime client reconnects
    fetching, // the day's snapshot is being loaded
    done, // the snapshot is applied; updates apply as they come
    offline, // the realtime connection is lost
};
