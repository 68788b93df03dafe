#pragma once

#include "support/FakeService.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

class MemorySecretBackend;

// The ground of a client test: a private settings folder, the HTTPS fake of the service and a build
// configuration pointing at it, installed for the process. Create it in initTestCase(), before anything
// touches a settings store.
class ServiceFixture {
public:
    // `secretStoreAvailable` chooses whether the token goes to a (memory) secret store or the file.
    explicit ServiceFixture(bool secretStoreAvailable = false);
    ~ServiceFixture();

    FakeService &service() { return *m_service; }
    QString configDir() const { return m_dir.path(); }
    QString buildConfigPath() const { return m_dir.filePath(QStringLiteral("build-config.json")); }
    MemorySecretBackend &secrets() { return *m_secrets; }

    // Writes a build configuration (extra keys override the fake's) and returns its path.
    QString writeBuildConfig(const QJsonObject &overrides = {}) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<FakeService> m_service;
    MemorySecretBackend *m_secrets = nullptr;
};
