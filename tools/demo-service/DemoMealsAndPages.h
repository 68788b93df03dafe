#pragma once

#include <QByteArray>

class FakeService;

// The demo's meals for every day around today, the web pages the app shows or opens (the meal page, the
// help and getting-started pages, the site's front page, the student's picture), the feedback box with its
// published answers, the update check and the usage report. Every answer of the API needs the demo's bearer token, as the real service's do.
void seedDemoMealsAndPages(FakeService &service, const QByteArray &token);
