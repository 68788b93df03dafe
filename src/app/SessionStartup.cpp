/*
 * Coroutine that waits for the token store to load, then uses the token to refresh the user, and
 * maps the outcome to an exit-style status.
 */
#include "app/SessionStartup.h"

#include "client/AuthManager.h"
#include "client/TokenStore.h"
#include "client/UserService.h"
#include "client/ZARNClient.h"

#include <QPointer>
#include <cstdio>

QCoro::Task<int> restoreStoredSession(UserService &userService)
{
    // Detects the service being destroyed while the token load is awaited.
    QPointer<UserService> service(&userService);
    co_await TokenStore::instance().load();
    const QString token = TokenStore::instance().token();
    if (token.isEmpty() || !service)
        co_return 0;
    AuthManager::shared().setAccessToken(token);
    try {
        co_await service->refreshUser();
        co_return 0;
    } catch (const FetcherError &error) {
        std::fprintf(stderr, "%d\n", error.status());
        // Only bad HTTP statuses are passed on; any other fetch failure becomes -1.
        co_return error.isBadStatus() ? error.status() : -1;
    } catch (const std::exception &) {
        co_return -1;
    }
}
