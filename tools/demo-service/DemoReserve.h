#pragma once

#include <QString>
#include <functional>
#include <optional>

class FakeRealtimeServer;
class FakeService;

// The study-seat reservation of the demo: yesterday (closed), today (open, with students in it) and
// tomorrow (not yet open). Requests are answered and then broadcast on the relay as the service would;
// while the app is subscribed, another student takes, changes or gives up a seat every few seconds.
// Gives the seat the demo's student holds today, as the service's user record names it.
std::function<std::optional<QString>()> seedDemoReserve(FakeService &service, FakeRealtimeServer &relay);
