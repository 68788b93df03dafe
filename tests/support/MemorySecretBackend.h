#pragma once

#include "client/SecretBackend.h"

#include <QStringList>
#include <coroutine>
#include <vector>

// A secret store for tests: answers from memory; when unavailable, reads find no store and writes fail
// ("no store", or the failure given to failWritesWith()). With holdWrites(true) a write is not answered until
// releaseHeldWrites() (or the store's end, which dismisses it), like a keyring holding it behind its own
// password window.
class MemorySecretBackend : public SecretBackend {
public:
    explicit MemorySecretBackend(bool available = true) : m_available(available) {}
    ~MemorySecretBackend() override { releaseHeldWrites(false); }

    QCoro::Task<ReadResult> read() override
    {
        ++reads;
        if (!m_available)
            co_return ReadResult{Outcome::Unavailable, {}};
        if (m_secret.isEmpty())
            co_return ReadResult{Outcome::NotFound, {}};
        co_return ReadResult{Outcome::Found, m_secret};
    }

    QCoro::Task<WriteOutcome> write(QString secret) override
    {
        writes.append(secret);
        if (m_holdWrites) {
            const bool accepted = co_await Held{this};
            if (!accepted)
                co_return WriteOutcome::Dismissed;
        }
        if (!m_available)
            co_return m_failure;
        m_secret = secret;
        co_return WriteOutcome::Stored;
    }

    void setAvailable(bool available) { m_available = available; }
    // Makes the store unavailable, its writes failing this way.
    void failWritesWith(WriteOutcome failure)
    {
        m_available = false;
        m_failure = failure;
    }
    void holdWrites(bool hold) { m_holdWrites = hold; }
    int heldWrites() const { return int(m_held.size()); }
    // Answers every held write: taken (when available) or dismissed (the user closed the window).
    void releaseHeldWrites(bool accept = true)
    {
        m_releaseAs = accept;
        auto held = std::move(m_held);
        m_held.clear();
        for (auto handle : held)
            handle.resume();
    }
    QString secret() const { return m_secret; }
    void setSecret(const QString &secret) { m_secret = secret; }

    QStringList writes;
    int reads = 0;

private:
    struct Held {
        MemorySecretBackend *backend;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { backend->m_held.push_back(handle); }
        bool await_resume() const noexcept { return backend->m_releaseAs; }
    };

    bool m_available;
    WriteOutcome m_failure = WriteOutcome::NoStore;
    bool m_holdWrites = false;
    bool m_releaseAs = true;
    QString m_secret;
    std::vector<std::coroutine_handle<>> m_held;
};
