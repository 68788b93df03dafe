#include "client/ZARNClient.h"

#include "client/AuthManager.h"
#include "client/DeviceModel.h"
#include "client/SettingsKeys.h"
#include "platform/WidgetCenter.h"

#include <QJsonObject>
#include <QSysInfo>
#include <exception>

namespace {

// The meal widget's kind is "MealInfoWidget", but every kind but the penalty one counts as a meal widget.
const QString PenaltyWidgetKind = QStringLiteral("PenaltyWidget");

QCoro::Task<QList<WidgetConfiguration>> currentWidgetConfigurations()
{
    co_return co_await WidgetCenter::shared().currentConfigurations();
}

// The settings whose stored values the report carries, as stored (a setting never set is left out).
QJsonObject storedSettings()
{
    const QString keys[] = {
        Settings::darkMode.key(),          Settings::showPenaltyGraph.key(),    Settings::showAllRooms.key(),
        Settings::useHoverEffect.key(),    Settings::useOptimizedLayouts.key(), Settings::displayImage.key(),
        Settings::inspectorSize.key(),     Settings::slimAreaSelection.key(),   Settings::infoAtTop.key(),
    };
    SettingsStore &store = SettingsStore::standard();
    QJsonObject entries;
    for (const QString &key : keys) {
        if (store.contains(key))
            entries.insert(key, store.value(key));
    }
    return entries;
}

} // namespace

QCoro::Task<void> ZARNClient::putAnalyticsReport()
{
    // Fire and forget: the caller cannot act on a failure, so nothing leaves this function.
    try {
        const QString deviceId = currentDeviceId();

        QJsonObject entries = storedSettings();
        if (const auto version = ZARNClient::appVersion())
            entries.insert(QStringLiteral("appVersion"), *version);
        // The service groups reports by these wire values; "os" stays as the service knows it.
        entries.insert(QStringLiteral("os"), QStringLiteral("macOS"));
        entries.insert(QStringLiteral("osVersion"), QSysInfo::prettyProductName());
        entries.insert(QStringLiteral("deviceModel"), deviceModelName().value_or(QString()));
        entries.insert(QStringLiteral("hasNotificationPermission"), AuthManager::shared().pushPermissionGranted());

        bool hasPenaltyWidget = false;
        bool hasMealWidget = false;
        try {
            for (const WidgetConfiguration &configuration : co_await currentWidgetConfigurations()) {
                if (configuration.kind == PenaltyWidgetKind)
                    hasPenaltyWidget = true;
                else
                    hasMealWidget = true;
            }
        } catch (...) {
            // Unknown widgets: report none rather than skip the report.
            hasPenaltyWidget = false;
            hasMealWidget = false;
        }
        entries.insert(QStringLiteral("hasPenaltyWidget"), hasPenaltyWidget);
        entries.insert(QStringLiteral("hasMealWidget"), hasMealWidget);

        const QJsonObject body{
            {QStringLiteral("device_id"), deviceId},
            {QStringLiteral("entries"), entries},
        };
        co_await sendRequestWithBody(QStringLiteral("PUT"), QStringLiteral("analytics/reports"), body, false);
    } catch (...) {
    }
}
