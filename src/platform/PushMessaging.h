#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// The app's side of a cloud push relay. The Linux desktop has none, so registration fails honestly and
// no registration token ever exists, unless a test hands one in. Taps on pushed notifications would
// arrive here too; tests inject them through the same seam.
class PushMessaging : public QObject {
    Q_OBJECT
public:
    static PushMessaging &shared();

    explicit PushMessaging(QObject *parent = nullptr);

    // There is no relay configuration to read on this platform; this only marks the client ready.
    void configure();
    bool isConfigured() const { return m_configured; }

    // Reports, from the event loop like a platform would, that no relay can register this device.
    void registerForRemoteNotifications();

    std::optional<QString> registrationToken() const { return m_token; }

    // Test seams: what a relay would deliver.
    void injectRegistrationToken(const std::optional<QString> &token);
    void injectNotificationTap(const QVariantMap &userInfo, bool defaultAction);

Q_SIGNALS:
    void registrationTokenReceived(const std::optional<QString> &token);
    void registrationFailed(const QString &description);
    void notificationTapped(const QVariantMap &userInfo, bool defaultAction);

private:
    bool m_configured = false;
    std::optional<QString> m_token;
};
