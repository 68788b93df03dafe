#pragma once

#include <functional>

// Forgets the updater's last check, writes both settings stores to disk and ends the process at once
// with status 0, so that the next start checks for an update.
void quitForUpdateCheck();

// Replaces the process exit (std::exit) for tests; an empty function restores it.
void setQuitForUpdateCheckExit(std::function<void(int status)> exit);
