#pragma once

#include <QCoroTask>

class UserService;

// The least start-up a session needs: the stored token is read and, when there is one, copied into
// AuthManager and the user record loaded. Returns the HTTP status of a failed load, 0 on success or
// when nobody is signed in, -1 when the service could not be reached.
QCoro::Task<int> restoreStoredSession(UserService &userService);
