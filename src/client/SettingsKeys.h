#pragma once

#include "client/Setting.h"

// Every stored key of the app, with its store, type and default. Nothing else names a key's text.
namespace Settings {
using Kind = SettingsStore::Kind;

// Standard store: the settings proper and a few small records.
inline const Setting<QString> darkMode{"darkMode", Kind::Standard, QStringLiteral("default")};
inline const Setting<bool> showGettingStarted{"showGettingStarted", Kind::Standard, true};
inline const Setting<bool> showMealWidgetAdded{"showMealWidgetAdded", Kind::Standard, true};
inline const Setting<bool> showPenaltyGraph{"showPenaltyGraph", Kind::Standard, true};
inline const Setting<bool> useVibration{"useVibration", Kind::Standard, true};
inline const Setting<bool> displayImage{"displayImage", Kind::Standard, true};
inline const Setting<bool> showAllRooms{"showAllRooms", Kind::Standard, false};
inline const Setting<bool> slimAreaSelection{"slimAreaSelection", Kind::Standard, false};
inline const Setting<bool> infoAtTop{"infoAtTop", Kind::Standard, false};
inline const Setting<qint64> useOptimizedLayouts{"useOptimizedLayouts", Kind::Standard, 2};
inline const Setting<bool> useHoverEffect{"useHoverEffect", Kind::Standard, false};
inline const Setting<qint64> inspectorSize{"inspectorSize", Kind::Standard};
inline const Setting<bool> showInitialReserveMessage{"showInitialReserveMessage", Kind::Standard, true};
inline const Setting<QString> checkedVersion{"checkedVersion", Kind::Standard, QString()};
inline const Setting<QString> deviceId{"deviceId", Kind::Standard};
inline const Setting<QString> updateChecked{"updateChecked", Kind::Standard};
inline const Setting<QString> analyticsSentDateString{"analyticsSentDateString", Kind::Standard};
// Owned by the updater (the time of its last check); the app only removes it.
inline const Setting<QString> updaterLastCheckTime{"SULastCheckTime", Kind::Standard};
// The main window's size and place at its last close (QWidget::saveGeometry).
inline const Setting<QByteArray> windowGeometry{"windowGeometry", Kind::Standard};
// Set when the user dismissed the secret store's window on a token write, so later starts keep the token in
// the file instead of asking again (see TokenStore). Its own key: earlier builds set "secretStoreRefused"
// for any failure, and such a store must be asked again.
inline const Setting<bool> secretStoreDismissed{"secretStoreDismissed", Kind::Standard, false};

// App-group store, shared with the widgets: the session token (see TokenStore) and the meal cache.
inline const Setting<QString> accessToken{"accessToken", Kind::AppGroup, QString()};
inline const Setting<QByteArray> mealCache{"mealCache", Kind::AppGroup};
inline const Setting<QString> mealCacheUpdated{"mealCacheUpdated", Kind::AppGroup, QString()};
inline const Setting<QString> mealCacheLastDate{"mealCacheLastDate", Kind::AppGroup};
} // namespace Settings
