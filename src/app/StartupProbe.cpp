/*
 * Prints the monotonic time in nanoseconds (seconds times 10^9 plus the nanosecond part) when the
 * window is first exposed, and only when the environment variable is set.
 */
#include "app/StartupProbe.h"

#include "app/FirstExpose.h"

#include <QtGlobal>
#include <cstdio>
#include <ctime>

void reportFirstShown(QWidget &window)
{
    if (qEnvironmentVariableIsEmpty("ZARNAPP_REPORT_SHOWN"))
        return;
    whenFirstExposed(window, [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "shown %lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
        std::fflush(stderr);
    });
}
