#pragma once

#include "client/DataFence.h"
#include "client/User.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

// The observable session the root view and pages watch: the stored token, the signed-in user and the
// flags that choose between the launch view, the sign-in screen and the main window.
class UserService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY loggedInChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
public:
    explicit UserService(QObject *parent = nullptr);

    // The stored copy of the token (TokenStore); "" when nobody is signed in.
    QString accessToken() const;
    void setAccessToken(const QString &token);

    const std::optional<User> &user() const { return m_user; }
    // Replaces the record in place (the notification list clears the unread count this way).
    void setUser(const std::optional<User> &user);

    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    bool loggedIn() const { return m_loggedIn; }
    bool isRefreshing() const { return m_isRefreshing; }

    // Loads the user record. Throws what the request threw; user and loggedIn then stay as they were,
    // and so they do when a newer load or a sign-out has started meanwhile: a late answer never signs
    // the student back in.
    QCoro::Task<void> refreshUser();
    // Clears both copies of the token, marks the user signed out and starts loading again.
    void logout();

Q_SIGNALS:
    void accessTokenChanged();
    void userChanged();
    void isLoadingChanged();
    void loggedInChanged();
    void isRefreshingChanged();

private:
    void setLoggedIn(bool loggedIn);
    void setIsRefreshing(bool refreshing);

    std::optional<User> m_user;
    bool m_isLoading = true;
    bool m_loggedIn = false;
    bool m_isRefreshing = true;
    DataFence m_fence;
};
