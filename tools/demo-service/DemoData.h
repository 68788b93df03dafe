#pragma once

class FakeService;

// Seeds the fake service with one demo student and a working sign-in.
void seedDemoData(FakeService &service);
