#pragma once

#include "client/SecretBackend.h"

#include <QString>
#include <qt6keychain/keychain.h>

// Why a keyring write failed, from what QtKeychain and the session bus tell. Kept apart from the backend so
// that the texts libsecret gives can be checked one by one.
namespace KeychainFailure {

// What the write saw: QtKeychain's error and text, whether a session bus was there, and whether the
// keyring's prompter (the program that shows its windows) came up on the bus.
struct Seen {
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
    bool busConnected = true;
    bool prompterShown = false;
};

SecretBackend::WriteOutcome cause(const Seen &seen);

} // namespace KeychainFailure
