#include "app/QuitForUpdateCheck.h"

#include "client/SettingsKeys.h"
#include "client/SettingsStore.h"

#include <cstdlib>

namespace {

std::function<void(int)> &processExit()
{
    static std::function<void(int)> exit;
    return exit;
}

} // namespace

void setQuitForUpdateCheckExit(std::function<void(int status)> exit)
{
    processExit() = std::move(exit);
}

void quitForUpdateCheck()
{
    Settings::updaterLastCheckTime.remove();
    // Nothing runs after the exit, so everything must be on disk before it.
    SettingsStore::standard().sync();
    SettingsStore::appGroup().sync();
    if (processExit())
        processExit()(0);
    else
        std::exit(0);
}
