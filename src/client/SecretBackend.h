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

    virtual ~SecretBackend() = default;
    virtual QCoro::Task<ReadResult> read() = 0;
    // Storing "" removes the entry. Returns false when the store did not take it.
    virtual QCoro::Task<bool> write(QString secret) = 0;
};
