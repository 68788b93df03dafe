#pragma once

#include <QString>

// The reservation screens' settings, each read live from the standard store at the moment of reading:
// a change made on the settings page reaches every holder. Screens listen to SettingsStore::changed and
// redraw when affects(key) says the key is one of these. The screens never write them.
struct ReserveSettings {
    bool showAllRooms() const;
    // Changes nothing visible; kept because the seat map is handed it.
    bool useHoverEffect() const;
    bool displayImage() const;
    // 0 primary layout, 1 optimised only before and during the window, anything else optimised.
    qint64 useOptimizedLayouts() const;
    bool slimAreaSelection() const;
    bool infoAtTop() const;
    // Stored under "useVibration".
    bool useVibrate() const;

    // Whether a stored key is one of the fields above.
    static bool affects(const QString &key);
};
