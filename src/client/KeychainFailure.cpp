#include "client/KeychainFailure.h"

namespace KeychainFailure {

// QtKeychain 0.13 (libsecret) gives every failure as OtherError with libsecret's text, and a window the user
// dismissed and one that could not be shown end alike: gnome-keyring dismisses a prompt its prompter failed
// to show, and libsecret then reports the collection as missing. Whether the prompter came up tells them
// apart.
SecretBackend::WriteOutcome cause(const Seen &seen)
{
    if (!seen.busConnected)
        return SecretBackend::WriteOutcome::NoBus;
    // libsecret passes the bus's own error on, not NoBackendAvailable.
    if (seen.error == QKeychain::NoBackendAvailable ||
        seen.text.contains(QStringLiteral("org.freedesktop.secrets was not provided")))
        return SecretBackend::WriteOutcome::NoStore;
    if (seen.error == QKeychain::AccessDeniedByUser || seen.prompterShown)
        return SecretBackend::WriteOutcome::Dismissed;
    return SecretBackend::WriteOutcome::PromptFailed;
}

} // namespace KeychainFailure
