#include "client/TokenStore.h"

#include "client/KeychainBackend.h"
#include "client/SettingsKeys.h"

#include <QPointer>
#include <cstdio>

TokenStore::TokenStore()
    : m_backend(std::make_unique<KeychainBackend>())
{
}

TokenStore &TokenStore::instance()
{
    static TokenStore *store = new TokenStore;
    return *store;
}

void TokenStore::setBackend(std::unique_ptr<SecretBackend> backend)
{
    ++m_run;
    m_writing = false;
    m_loaded = false;
    m_secretStoreAvailable = false;
    m_backend = std::move(backend);
}

void TokenStore::useFileStore()
{
    if (!m_secretStoreAvailable && m_loaded)
        return;
    m_secretStoreAvailable = false;
    std::fputs("zarnapp: no secret store answered; the session token is kept in the settings file "
               "(readable only by you)\n",
               stderr);
}

QCoro::Task<void> TokenStore::load()
{
    if (m_loaded)
        co_return;
    const quint64 run = m_run;
    if (Settings::accessToken.isStored()) {
        // The file holds a write the secret store has not confirmed: it is the newest, so it answers at once.
        m_token = Settings::accessToken.value();
        if (Settings::secretStoreRefused.value()) {
            useFileStore();
        } else {
            m_secretStoreAvailable = true;
            scheduleSecretStoreWrite();
        }
        m_loaded = true;
        co_return;
    }
    const auto result = co_await m_backend->read();
    if (run != m_run || m_loaded)
        co_return;
    switch (result.outcome) {
    case SecretBackend::Outcome::Found:
        m_secretStoreAvailable = true;
        m_token = result.secret;
        break;
    case SecretBackend::Outcome::NotFound:
        m_secretStoreAvailable = true;
        m_token.clear();
        break;
    case SecretBackend::Outcome::Unavailable:
        useFileStore();
        m_token.clear();
        break;
    }
    m_loaded = true;
}

void TokenStore::setToken(const QString &token)
{
    m_token = token;
    ++m_generation;
    Settings::accessToken.set(token);
    if (m_secretStoreAvailable)
        scheduleSecretStoreWrite();
    Q_EMIT tokenChanged();
}

void TokenStore::scheduleSecretStoreWrite()
{
    if (m_writing)
        return; // the running writer picks up the newest token when its write is answered
    m_writing = true;
    writeToSecretStore(m_run);
}

QCoro::Task<void> TokenStore::writeToSecretStore(quint64 run)
{
    QPointer<TokenStore> self(this);
    for (;;) {
        const quint64 generation = m_generation;
        const QString token = m_token;
        // Marked before asking: a write that is never answered (the app closed behind a password window)
        // counts as refused at the next start.
        Settings::secretStoreRefused.set(true);
        const bool stored = co_await m_backend->write(token);
        if (!self || run != m_run)
            co_return;
        if (!stored) {
            // The file already holds the newest token; keep using it and stop asking this store.
            m_writing = false;
            useFileStore();
            co_return;
        }
        if (generation == m_generation) {
            Settings::accessToken.remove();
            Settings::secretStoreRefused.remove();
            m_writing = false;
            co_return;
        }
    }
}
