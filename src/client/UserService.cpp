/*
 * Holds the session state the views observe. The token is only passed through to TokenStore; the
 * user record and the three flags live here, and each setter emits its change signal.
 * refreshUser() and logout() share a DataFence, so a load overtaken by a sign-out or a newer load
 * drops its answer.
 */
#include "client/UserService.h"

#include "client/AuthManager.h"
#include "client/TokenStore.h"
#include "client/ZARNClient.h"

#include <QPointer>

UserService::UserService(QObject *parent)
    : QObject(parent)
{
    // Forwards TokenStore's signal, so a token change made anywhere reaches watchers of this
    // object.
    connect(&TokenStore::instance(), &TokenStore::tokenChanged, this, &UserService::accessTokenChanged);
}

QString UserService::accessToken() const { return TokenStore::instance().token(); }

void UserService::setAccessToken(const QString &token) { TokenStore::instance().setToken(token); }

void UserService::setUser(const std::optional<User> &user)
{
    // Unlike the flag setters, this emits on every call, even when the record is unchanged.
    m_user = user;
    Q_EMIT userChanged();
}

void UserService::setIsLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void UserService::setLoggedIn(bool loggedIn)
{
    if (m_loggedIn == loggedIn)
        return;
    m_loggedIn = loggedIn;
    Q_EMIT loggedInChanged();
}

void UserService::setIsRefreshing(bool refreshing)
{
    if (m_isRefreshing == refreshing)
        return;
    m_isRefreshing = refreshing;
    Q_EMIT isRefreshingChanged();
}

QCoro::Task<void> UserService::refreshUser()
{
    // The coroutine may resume after this object is destroyed, so the guard is checked before
    // members are touched.
    QPointer<UserService> self(this);
    // The ticket is taken before the request goes out, so a logout() or a later refreshUser()
    // during the await makes land() refuse it.
    const DataFence::Ticket ticket = m_fence.take();
    setIsRefreshing(true);
    try {
        User user = co_await ZARNClient::getUserInfo();
        if (!self)
            co_return;
        // Observers see the record and loggedIn before the refresh ends.
        if (m_fence.land(ticket)) {
            setUser(user);
            setLoggedIn(true);
        }
        // The refresh ends even when the answer was dropped.
        setIsRefreshing(false);
    } catch (...) {
        // Goes through the guard because this may already be destroyed.
        if (self)
            self->setIsRefreshing(false);
        throw;
    }
}

void UserService::logout()
{
    // Advancing first makes any load already under way drop its answer.
    m_fence.advance();
    AuthManager::shared().setAccessToken(std::nullopt);
    setAccessToken(QString());
    setLoggedIn(false);
    setIsLoading(true);
}
