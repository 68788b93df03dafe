#pragma once

#include <QCoroTask>
#include <QString>

// Where the access token is kept when the desktop offers a secret store.
class SecretBackend {
public:
    enum class Outcome { Found, NotFound, Unavailable };
    struct ReadResult {
        Outcome outcome = Outcome::Unavailable;
        QString secret;
    };
    // How a write was answered. A write is answered when the store says so, however long that takes (it
    // may wait behind the desktop's own window that creates or unlocks a keyring).
    enum class WriteOutcome {
        Stored,       // the store holds it now
        Dismissed,    // the store showed its window and the user dismissed it
        NoBus,        // there is no session bus to find a store on
        NoStore,      // no secret store exists on the session bus
        PromptFailed, // the store needed its window and could not show it, or failed otherwise
    };

    virtual ~SecretBackend() = default;
    virtual QCoro::Task<ReadResult> read() = 0;
    // Storing "" removes the entry.
    virtual QCoro::Task<WriteOutcome> write(QString secret) = 0;
};
