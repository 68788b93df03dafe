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
    m_backend = std::move(backend);
    m_loaded = false;
}

void TokenStore::useFileStore()
{
    m_secretStoreAvailable = false;
    std::fputs("zarnapp: no secret store answered; the session token is kept in the settings file "
               "(readable only by you)\n",
               stderr);
}

QCoro::Task<void> TokenStore::load()
{
    if (m_loaded)
        co_return;
    const QString fromFile = Settings::accessToken.value();
    const auto result = co_await m_backend->read();
    switch (result.outcome) {
    case SecretBackend::Outcome::Found:
        m_secretStoreAvailable = true;
        m_token = result.secret;
        if (Settings::accessToken.isStored())
            Settings::accessToken.remove();
        break;
    case SecretBackend::Outcome::NotFound:
        m_secretStoreAvailable = true;
        m_token = fromFile;
        // A token left in the file from a session without a secret store moves into the store.
        if (!fromFile.isEmpty()) {
            if (co_await m_backend->write(fromFile))
                Settings::accessToken.remove();
        }
        break;
    case SecretBackend::Outcome::Unavailable:
        useFileStore();
        m_token = fromFile;
        break;
    }
    m_loaded = true;
}

void TokenStore::setToken(const QString &token)
{
    m_token = token;
    if (!m_secretStoreAvailable) {
        Settings::accessToken.set(token);
    } else {
        const quint64 generation = ++m_generation;
        persist(token, generation);
    }
    Q_EMIT tokenChanged();
}

QCoro::Task<void> TokenStore::persist(QString token, quint64 generation)
{
    QPointer<TokenStore> self(this);
    const bool stored = co_await m_backend->write(token);
    if (!self || stored || generation != m_generation)
        co_return;
    // The secret store stopped answering: keep the token where the next start will find it.
    useFileStore();
    Settings::accessToken.set(m_token);
}
