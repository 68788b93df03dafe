/*
 * Each getter reads its stored setting at the moment of the call, so the result is whatever the
 * settings page last wrote. affects() compares a changed key against the same seven keys, which
 * lets a screen skip redraws for unrelated settings.
 */
#include "reserve/ReserveSettings.h"

#include "client/SettingsKeys.h"

bool ReserveSettings::showAllRooms() const { return Settings::showAllRooms.value(); }
bool ReserveSettings::useHoverEffect() const { return Settings::useHoverEffect.value(); }
bool ReserveSettings::displayImage() const { return Settings::displayImage.value(); }
// Returned as the stored integer, not a bool, so the three layout modes stay distinct.
qint64 ReserveSettings::useOptimizedLayouts() const { return Settings::useOptimizedLayouts.value(); }
bool ReserveSettings::slimAreaSelection() const { return Settings::slimAreaSelection.value(); }
bool ReserveSettings::infoAtTop() const { return Settings::infoAtTop.value(); }
bool ReserveSettings::useVibrate() const { return Settings::useVibration.value(); }

bool ReserveSettings::affects(const QString &key)
{
    // Pointers to the key strings are compared in turn; the first match returns, and a key
    // matching none falls through to false.
    for (const QString *k : {&Settings::showAllRooms.key(), &Settings::useHoverEffect.key(),
                             &Settings::displayImage.key(), &Settings::useOptimizedLayouts.key(),
                             &Settings::slimAreaSelection.key(), &Settings::infoAtTop.key(),
                             &Settings::useVibration.key()}) {
        if (*k == key)
            return true;
    }
    return false;
}
