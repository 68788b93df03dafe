#pragma once

#include "client/UserService.h"

#include <QObject>

// The session's one `Service` (a service of written data): made on first use as a child of the session
// object, so it lives as long as the window and outlives any page and a sign-out; told to forget what it
// loaded (`forgetSession()`) whenever the session signs out.
template <class Service> Service &sessionService(UserService &session)
{
    if (auto *service = session.findChild<Service *>(QString(), Qt::FindDirectChildrenOnly))
        return *service;
    auto *service = new Service(&session);
    QObject::connect(&session, &UserService::loggedInChanged, service, [service, &session] {
        if (!session.loggedIn())
            service->forgetSession();
    });
    return *service;
}
