#pragma once

#include "client/SecretBackend.h"

#include <QStringList>

// A secret store for tests: answers from memory, or not at all when unavailable.
class MemorySecretBackend : public SecretBackend {
public:
    explicit MemorySecretBackend(bool available = true) : m_available(available) {}

    QCoro::Task<ReadResult> read() override
    {
        if (!m_available)
            co_return ReadResult{Outcome::Unavailable, {}};
        if (m_secret.isEmpty())
            co_return ReadResult{Outcome::NotFound, {}};
        co_return ReadResult{Outcome::Found, m_secret};
    }

    QCoro::Task<bool> write(QString secret) override
    {
        writes.append(secret);
        if (!m_available)
            co_return false;
        m_secret = secret;
        co_return true;
    }

    void setAvailable(bool available) { m_available = available; }
    QString secret() const { return m_secret; }
    void setSecret(const QString &secret) { m_secret = secret; }

    QStringList writes;

private:
    bool m_available;
    QString m_secret;
};
