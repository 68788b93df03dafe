#pragma once

#include <QObject>
#include <QString>
#include <optional>

// Process-wide session state that is not tied to the window: the bearer token every request carries,
// the notification permission, the push registration token and a link left by a notification tap.
// Lives on the GUI thread like all client code.
class AuthManager : public QObject {
    Q_OBJECT
public:
    static AuthManager &shared();

    std::optional<QString> accessToken() const { return m_accessToken; }
    void setAccessToken(const std::optional<QString> &token);

    bool pushPermissionGranted() const { return m_pushPermissionGranted; }
    void setPushPermissionGranted(bool granted);

    std::optional<QString> firebaseToken() const { return m_firebaseToken; }
    void setFirebaseToken(const std::optional<QString> &token);

    std::optional<QString> deeplink() const { return m_deeplink; }
    void setDeeplink(const std::optional<QString> &link);

Q_SIGNALS:
    void accessTokenChanged();
    void pushPermissionGrantedChanged();
    void firebaseTokenChanged();
    void deeplinkChanged();

private:
    AuthManager() = default;

    std::optional<QString> m_accessToken;
    bool m_pushPermissionGranted = false;
    std::optional<QString> m_firebaseToken;
    std::optional<QString> m_deeplink;
};
