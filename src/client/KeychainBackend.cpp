#include "client/KeychainBackend.h"

#include "client/BuildConfig.h"
#include "client/KeychainFailure.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <qt6keychain/keychain.h>

namespace {
const QString kService = QStringLiteral("zarnapp");
// gnome-keyring shows its unlock and new-keyring windows through this program, which takes the name on the
// session bus only once it can show them (without a display it ends before that).
const QString systemPrompter = QStringLiteral("org.gnome.keyring.SystemPrompter");

// One entry per service, so that a build pointed at another service (the demo) never replaces the
// student's real session.
QString entryKey()
{
    const QString host = BuildConfig::isInstalled() ? BuildConfig::current().serviceHost : QString();
    return host.isEmpty() ? QStringLiteral("accessToken") : QStringLiteral("accessToken@") + host;
}
} // namespace

KeychainBackend::KeychainBackend(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
}

QCoro::Task<SecretBackend::ReadResult> KeychainBackend::read()
{
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setAutoDelete(false);
    job->setKey(entryKey());
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, m_timeout);
    ReadResult result;
    if (!finished) {
        result.outcome = Outcome::Unavailable;
        // The job may still finish later; let it delete itself then.
        job->setAutoDelete(true);
        co_return result;
    }
    switch (job->error()) {
    case QKeychain::NoError:
        result.outcome = Outcome::Found;
        result.secret = job->textData();
        break;
    case QKeychain::EntryNotFound:
        result.outcome = Outcome::NotFound;
        break;
    default:
        result.outcome = Outcome::Unavailable;
        break;
    }
    job->deleteLater();
    co_return result;
}

QCoro::Task<SecretBackend::WriteOutcome> KeychainBackend::write(QString secret)
{
    QKeychain::Job *job = nullptr;
    if (secret.isEmpty()) {
        auto *remove = new QKeychain::DeletePasswordJob(kService);
        remove->setKey(entryKey());
        job = remove;
    } else {
        auto *store = new QKeychain::WritePasswordJob(kService);
        store->setKey(entryKey());
        store->setTextData(secret);
        job = store;
    }
    job->setAutoDelete(false);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    bool prompterCameUp = false;
    QDBusServiceWatcher prompter(systemPrompter, bus, QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&prompter, &QDBusServiceWatcher::serviceRegistered,
                     [&prompterCameUp] { prompterCameUp = true; });
    job->start();
    // No time limit: the keyring may hold the write behind its own window until the user answers it, and
    // that late answer is still the answer. Nobody waits on it but the token store's background move.
    QPointer<QKeychain::Job> guard(job);
    co_await qCoro(job, &QKeychain::Job::finished);
    if (!guard)
        co_return WriteOutcome::PromptFailed;
    const QKeychain::Error error = job->error();
    const QString why = job->errorString();
    job->deleteLater();
    if (error == QKeychain::NoError || (secret.isEmpty() && error == QKeychain::EntryNotFound))
        co_return WriteOutcome::Stored;
    KeychainFailure::Seen seen{error, why, bus.isConnected(), prompterCameUp};
    // The prompter may have come up before the watch began: the bus knows whether it is up now.
    if (seen.busConnected && !seen.prompterShown)
        seen.prompterShown = bus.interface()->isServiceRegistered(systemPrompter).value();
    co_return KeychainFailure::cause(seen);
}
