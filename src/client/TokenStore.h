#pragma once

#include "client/SecretBackend.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

// The stored copy of the access token ("accessToken"). Kept in the desktop's secret store; where none
// answers, in the app-group settings file (mode 0600). load() must finish before anyone reads token().
//
// The newest write wins, whichever store holds it: every write lands in the file first and leaves it only
// once the secret store has taken that same write. A token found in the file is therefore never older than
// the secret store's, and a logout ("") or a sign-in made while the secret store did not answer survives
// the next start. Start-up never waits on a secret-store write (a keyring without a default collection
// holds a write behind its own password window): the file answers at once and the move runs in the
// background, however long the store takes to answer. Only a store whose window the user dismissed is
// remembered, so later starts do not ask it again; no session bus, no store on it, a window that could not
// be shown, or no answer by the time the app ends: the store is asked again at the next start.
class TokenStore : public QObject {
    Q_OBJECT
public:
    static TokenStore &instance();

    // Replaces the secret store (tests: a new run); the token is loaded again from the new one.
    void setBackend(std::unique_ptr<SecretBackend> backend);

    QCoro::Task<void> load();
    bool isLoaded() const { return m_loaded; }
    bool usesSecretStore() const { return m_secretStoreAvailable; }

    QString token() const { return m_token; }
    // Takes effect in memory and in the file at once; the secret store is written in the background, in order.
    void setToken(const QString &token);

    // Where the lines about the secret store go; standard error unless a test catches them.
    using ConsoleWriter = std::function<void(const QString &line)>;
    void setConsoleWriter(ConsoleWriter writer) { m_console = std::move(writer); }

    // How long a secret-store write may go unanswered before the console says so.
    static constexpr std::chrono::milliseconds answerWait{5000};

Q_SIGNALS:
    void tokenChanged();

private:
    TokenStore();
    void scheduleSecretStoreWrite();
    QCoro::Task<void> writeToSecretStore(quint64 run);
    // Says on the console why the file keeps the token, and whether the store is asked again.
    void useFileStore(const QString &why, const QString &whetherAskedAgain = {});
    void writeLine(const QString &line) const;

    std::unique_ptr<SecretBackend> m_backend;
    QString m_token;
    bool m_loaded = false;
    bool m_secretStoreAvailable = false;
    bool m_writing = false;
    quint64 m_generation = 0;
    // Bumped by setBackend, so a write still out at the old store changes nothing afterwards.
    quint64 m_run = 0;
    ConsoleWriter m_console;
};
