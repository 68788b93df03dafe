#pragma once

class FakeService;

// Demo notifications, penalties and dormitory stays, kept in memory so deletes and saves show.
void seedDemoCampus(FakeService &service);
