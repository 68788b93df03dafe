#include "client/TokenStore.h"

#include "client/KeychainBackend.h"
#include "client/SettingsKeys.h"
#include "platform/Scheduler.h"

#include <QPointer>
#include <cstdio>

namespace {

const QString keptInFile = QStringLiteral("the session token is kept in the settings file (readable only by you)");
// Whether the store is asked again, said after where the token is kept.
const QString notAskedAgain = QStringLiteral(", and the store is not asked again");
const QString askedAgain = QStringLiteral(" until the store is asked again at the next start");

// Why a write did not land in the secret store, as the console says it.
QString whyNotStored(SecretBackend::WriteOutcome outcome)
{
    switch (outcome) {
    case SecretBackend::WriteOutcome::Dismissed:
        return QStringLiteral("the secret store's window was dismissed");
    case SecretBackend::WriteOutcome::NoBus:
        return QStringLiteral("no session bus to find a secret store on");
    case SecretBackend::WriteOutcome::NoStore:
        return QStringLiteral("no secret store on the session bus");
    case SecretBackend::WriteOutcome::PromptFailed:
        return QStringLiteral("the secret store could not show its window (none appeared)");
    case SecretBackend::WriteOutcome::Stored:
        break;
    }
    return {};
}

} // namespace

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

void TokenStore::useFileStore(const QString &why, const QString &whetherAskedAgain)
{
    if (!m_secretStoreAvailable && m_loaded)
        return;
    m_secretStoreAvailable = false;
    writeLine(QStringLiteral("zarnapp: ") + why + QStringLiteral("; ") + keptInFile + whetherAskedAgain);
}

void TokenStore::writeLine(const QString &line) const
{
    if (m_console) {
        m_console(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

QCoro::Task<void> TokenStore::load()
{
    if (m_loaded)
        co_return;
    const quint64 run = m_run;
    if (Settings::accessToken.isStored()) {
        // The file holds a write the secret store has not confirmed: it is the newest, so it answers at once.
        m_token = Settings::accessToken.value();
        if (Settings::secretStoreDismissed.value()) {
            useFileStore(QStringLiteral("the secret store's window was dismissed at an earlier start"),
                         notAskedAgain);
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
        useFileStore(QStringLiteral("no secret store answered"));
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
    bool late = false;
    for (;;) {
        const quint64 generation = m_generation;
        const QString token = m_token;
        // Until the store answers, the file keeps the token; should the app end first, nothing is marked and
        // the next start asks again.
        auto *waiting = new QObject(this);
        Scheduler::current().after(answerWait, waiting, [this, &late] {
            late = true;
            writeLine(QStringLiteral("zarnapp: the secret store has not answered yet; the session token stays in "
                                     "the settings file (readable only by you) until it does, and the store is "
                                     "asked again at the next start"));
        });
        const SecretBackend::WriteOutcome outcome = co_await m_backend->write(token);
        if (!self)
            co_return;
        delete waiting;
        if (run != m_run)
            co_return;
        if (outcome != SecretBackend::WriteOutcome::Stored) {
            // The file already holds the newest token; keep using it for this run. Only the user's own "no"
            // is remembered: a store that was missing or could not show its window may well work next time,
            // and asking it then costs the start nothing (the file answers at once).
            const bool dismissed = outcome == SecretBackend::WriteOutcome::Dismissed;
            if (dismissed)
                Settings::secretStoreDismissed.set(true);
            m_writing = false;
            useFileStore(whyNotStored(outcome), dismissed ? notAskedAgain : askedAgain);
            co_return;
        }
        if (generation == m_generation) {
            Settings::accessToken.remove();
            Settings::secretStoreDismissed.remove();
            m_writing = false;
            if (late)
                writeLine(QStringLiteral("zarnapp: the secret store has answered; it keeps the session token now"));
            co_return;
        }
    }
}
