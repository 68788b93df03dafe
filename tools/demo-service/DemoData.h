#pragma once

#include <QString>
#include <functional>
#include <optional>

class FakeService;

// Seeds the fake service with one demo student and a working sign-in. The student's record names the
// seat `ownSeatToday` gives (the demo's reservation of today), when there is one.
void seedDemoData(FakeService &service, std::function<std::optional<QString>()> ownSeatToday = {});
