#pragma once

class FakeRealtimeServer;
class FakeService;

// The study-seat reservation of the demo: yesterday (closed), today (open, with students in it) and
// tomorrow (not yet open). Requests are answered and then broadcast on the relay as the service would;
// while the app is subscribed, another student takes, changes or gives up a seat every few seconds.
void seedDemoReserve(FakeService &service, FakeRealtimeServer &relay);
