#pragma once

class FakeService;

// Seeds the demo service's out requests and student search.
void seedDemoOut(FakeService &service);
