/*
 * Keeps the session values in one heap instance that is never deleted; each setter stores its
 * value and emits its change signal, even when the value is unchanged.
 */
#include "client/AuthManager.h"

AuthManager &AuthManager::shared()
{
    static AuthManager *instance = new AuthManager;
    return *instance;
}

void AuthManager::setAccessToken(const std::optional<QString> &token)
{
    m_accessToken = token;
    Q_EMIT accessTokenChanged();
}

void AuthManager::setPushPermissionGranted(bool granted)
{
    m_pushPermissionGranted = granted;
    Q_EMIT pushPermissionGrantedChanged();
}

void AuthManager::setFirebaseToken(const std::optional<QString> &token)
{
    m_firebaseToken = token;
    Q_EMIT firebaseTokenChanged();
}

void AuthManager::setDeeplink(const std::optional<QString> &link)
{
    m_deeplink = link;
    Q_EMIT deeplinkChanged();
}
