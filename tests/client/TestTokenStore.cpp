#include "client/SettingsKeys.h"
#include "client/TokenStore.h"
#include "support/MemorySecretBackend.h"
#include "support/TaskRunner.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestTokenStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    MemorySecretBackend *m_secrets = nullptr;

    void useBackend(bool available, const QString &secret = {})
    {
        auto backend = std::make_unique<MemorySecretBackend>(available);
        backend->setSecret(secret);
        m_secrets = backend.get();
        TokenStore::instance().setBackend(std::move(backend));
    }

private Q_SLOTS:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8()); }
    void init() { Settings::accessToken.remove(); }

    void withoutSecretStoreTheFileHoldsTheToken()
    {
        Settings::accessToken.set(QStringLiteral("from-file"));
        useBackend(false);
        runTask(TokenStore::instance().load());
        QVERIFY(!TokenStore::instance().usesSecretStore());
        QCOMPARE(TokenStore::instance().token(), QStringLiteral("from-file"));

        TokenStore::instance().setToken(QStringLiteral("next"));
        QCOMPARE(Settings::accessToken.value(), QStringLiteral("next"));
        SettingsStore::appGroup().reload();
        QCOMPARE(Settings::accessToken.value(), QStringLiteral("next"));
    }

    void secretStoreWinsAndTheFileKeepsNoCopy()
    {
        Settings::accessToken.set(QStringLiteral("stale"));
        useBackend(true, QStringLiteral("from-keyring"));
        runTask(TokenStore::instance().load());
        QVERIFY(TokenStore::instance().usesSecretStore());
        QCOMPARE(TokenStore::instance().token(), QStringLiteral("from-keyring"));
        QVERIFY(!Settings::accessToken.isStored());
    }

    void aTokenInTheFileMovesIntoTheSecretStore()
    {
        Settings::accessToken.set(QStringLiteral("moving"));
        useBackend(true);
        runTask(TokenStore::instance().load());
        QCOMPARE(TokenStore::instance().token(), QStringLiteral("moving"));
        QCOMPARE(m_secrets->secret(), QStringLiteral("moving"));
        QVERIFY(!Settings::accessToken.isStored());
    }

    void writesGoToTheSecretStoreOnly()
    {
        useBackend(true);
        runTask(TokenStore::instance().load());
        QSignalSpy changed(&TokenStore::instance(), &TokenStore::tokenChanged);
        TokenStore::instance().setToken(QStringLiteral("t1"));
        TokenStore::instance().setToken(QString());
        QCOMPARE(changed.count(), 2);
        QTRY_COMPARE(m_secrets->writes, QStringList({"t1", ""}));
        QVERIFY(!Settings::accessToken.isStored());
    }

    void aSecretStoreThatStopsAnsweringFallsBackToTheFile()
    {
        useBackend(true);
        runTask(TokenStore::instance().load());
        m_secrets->setAvailable(false);
        TokenStore::instance().setToken(QStringLiteral("kept"));
        QTRY_COMPARE(Settings::accessToken.value(), QStringLiteral("kept"));
        QCOMPARE(TokenStore::instance().token(), QStringLiteral("kept"));
    }
};

QTEST_GUILESS_MAIN(TestTokenStore)
#include "TestTokenStore.moc"
