/*
 * Sets up a client test's ground. It points XDG_CONFIG_HOME into a temporary directory, starts the
 * fake service, and writes and installs a build configuration aimed at it. It then hands the token
 * store an in-memory secret backend, and any failure aborts the process. writeBuildConfig only
 * rewrites the same file and returns its path.
 */
#include "support/ServiceFixture.h"

#include "client/BuildConfig.h"
#include "client/TokenStore.h"
#include "support/MemorySecretBackend.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>

ServiceFixture::ServiceFixture(bool secretStoreAvailable) : m_service(std::make_unique<FakeService>())
{
    // Set first, so the settings the steps below touch live in the private directory.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    if (!m_service->start())
        qFatal("the fake service did not start");
    QString error;
    const auto config = BuildConfig::loadFile(writeBuildConfig(), &error);
    if (!config)
        qFatal("%s", qPrintable(error));
    BuildConfig::install(*config);
    auto secrets = std::make_unique<MemorySecretBackend>(secretStoreAvailable);
    // The raw pointer is taken before ownership moves to the token store, which then owns the
    // backend.
    m_secrets = secrets.get();
    TokenStore::instance().setBackend(std::move(secrets));
}

ServiceFixture::~ServiceFixture() = default;

QString ServiceFixture::writeBuildConfig(const QJsonObject &overrides) const
{
    QJsonObject o{
        {QStringLiteral("serviceHost"), m_service->host()},
        {QStringLiteral("docsHost"), QStringLiteral("docs.invalid")},
        {QStringLiteral("avatarHost"), m_service->host()},
        {QStringLiteral("oauthClientId"), QStringLiteral("testclient0000ab")},
        {QStringLiteral("oauthClientSecret"), QStringLiteral("testsecret00000000000000000")},
        {QStringLiteral("realtimeKey"), QStringLiteral("testkey")},
        {QStringLiteral("realtimeCluster"), QStringLiteral("ap3")},
        {QStringLiteral("extraCaCertificates"), m_service->caCertificatePath()},
    };
    // Overrides replace the defaults key by key; a key not among the defaults is added.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        o.insert(it.key(), it.value());
    const QString path = buildConfigPath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(QJsonDocument(o).toJson());
    return path;
}
