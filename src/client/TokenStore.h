#pragma once

#include "client/SecretBackend.h"

#include <QCoroTask>
#include <QObject>
#include <memory>

// The stored copy of the access token ("accessToken"). Kept in the desktop's secret store; where none
// answers, in the app-group settings file (mode 0600). load() must finish before anyone reads token().
class TokenStore : public QObject {
    Q_OBJECT
public:
    static TokenStore &instance();

    // Replaces the secret store (tests); the token is loaded again from the new one.
    void setBackend(std::unique_ptr<SecretBackend> backend);

    QCoro::Task<void> load();
    bool isLoaded() const { return m_loaded; }
    bool usesSecretStore() const { return m_secretStoreAvailable; }

    QString token() const { return m_token; }
    // Takes effect in memory at once; the secret store is written in the background, in order.
    void setToken(const QString &token);

Q_SIGNALS:
    void tokenChanged();

private:
    TokenStore();
    QCoro::Task<void> persist(QString token, quint64 generation);
    void useFileStore();

    std::unique_ptr<SecretBackend> m_backend;
    QString m_token;
    bool m_loaded = false;
    bool m_secretStoreAvailable = false;
    quint64 m_generation = 0;
};
