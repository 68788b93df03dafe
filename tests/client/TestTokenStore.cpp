#include "client/SettingsKeys.h"
#include "client/TokenStore.h"
#include "app/ManualScheduler.h"
#include "support/MemorySecretBackend.h"
#include "support/TaskRunner.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(SecretBackend::WriteOutcome)

// Each "run" is a start of the app: a new secret-store connection and a fresh load from both stores.
class TestTokenStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    MemorySecretBackend *m_secrets = nullptr;
    QString m_keyring; // what the desktop's keyring holds between runs
    QStringList m_console; // what the token store said on the console

    void startRun(bool available, bool holdWrites = false)
    {
        if (m_secrets)
            m_keyring = m_secrets->secret();
        auto backend = std::make_unique<MemorySecretBackend>(available);
        backend->setSecret(m_keyring);
        backend->holdWrites(holdWrites);
        m_secrets = backend.get();
        SettingsStore::appGroup().reload();
        SettingsStore::standard().reload();
        TokenStore::instance().setBackend(std::move(backend));
        runTask(TokenStore::instance().load());
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
        TokenStore::instance().setConsoleWriter([this](const QString &line) { m_console << line; });
    }
    void init()
    {
        m_console.clear();
        Settings::accessToken.remove();
        Settings::secretStoreDismissed.remove();
        m_secrets = nullptr;
        m_keyring.clear();
    }

    void withoutSecretStoreTheFileHoldsTheToken()
    {
        Settings::accessToken.set(QStringLiteral("from-file"));
        startRun(false);
        QVERIFY(!TokenStore::instance().usesSecretStore());
        QCOMPARE(TokenStore::instance().token(), QStringLiteral("from-file"));

        TokenStore::instance().setToken(QStringLiteral("next"));
        SettingsStore::appGroup().reload();
        QCOMPARE(Settings::accessToken.value(), QStringLiteral("next"));
    }

    void aTokenInTheFileMovesIntoTheSecretStore()
    {
        Settings::accessToken.set(QStringLiteral("moving"));
        startRun(true);
        QCOMPARE(TokenStore::instance().token(), QStringLiteral("moving"));
        QCOMPARE(m_secrets->secret(), QStringLiteral("moving"));
        QVERIFY(!Settings::accessToken.isStored());
        QVERIFY(!Settings::secretStoreDismissed.isStored());
    }

    void writesEndInTheSecretStoreOnly()
    {
        startRun(true);
        QSignalSpy changed(&TokenStore::instance(), &TokenStore::tokenChanged);
        TokenStore::instance().setToken(QStringLiteral("t1"));
        TokenStore::instance().setToken(QString());
        QCOMPARE(changed.count(), 2);
        QCOMPARE(m_secrets->writes, QStringList({"t1", ""}));
        QVERIFY(!Settings::accessToken.isStored());
    }

    void aSecretStoreThatStopsAnsweringFallsBackToTheFile()
    {
        startRun(true);
        m_secrets->setAvailable(false);
        TokenStore::instance().setToken(QStringLiteral("kept"));
        QVERIFY(!TokenStore::instance().usesSecretStore());
        QCOMPARE(TokenStore::instance().token(), QStringLiteral("kept"));
        SettingsStore::appGroup().reload();
        QCOMPARE(Settings::accessToken.value(), QStringLiteral("kept"));
    }

    // Steps say how the keyring behaves in that run: "on", "off" (does not answer at all), "held" (answers
    // reads, holds every write until the app ends) or "refuses" (answers reads; the user dismisses its window
    // for every write); then optionally ":<token>" or ":logout", the write made in that run. `expected` is
    // the token each run starts with.
    void newestWriteWins_data()
    {
        QTest::addColumn<QString>("keyringBefore");
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("logout offline, keyring back")
            << "A" << QStringList{"off:logout", "on"} << QStringList{"", ""};
        QTest::newRow("sign-in as B offline, keyring back")
            << "A" << QStringList{"off:B", "on"} << QStringList{"", "B"};
        QTest::newRow("logout with keyring, then offline")
            << "" << QStringList{"on:A", "on:logout", "off", "on"} << QStringList{"", "A", "", ""};
        QTest::newRow("sign-in as B offline, logout with keyring, offline, keyring back")
            << "A" << QStringList{"off:B", "on:logout", "off", "on"} << QStringList{"", "B", "", ""};
        QTest::newRow("logout offline, sign-in as B with keyring")
            << "A" << QStringList{"off:logout", "on:B", "on", "off"} << QStringList{"", "", "B", ""};
        QTest::newRow("sign-in as B with keyring, logout offline")
            << "A" << QStringList{"on:B", "off:logout", "on"} << QStringList{"A", "", ""};
        QTest::newRow("keyring gone between two writes")
            << "" << QStringList{"on:A", "off:B", "on:logout", "on"} << QStringList{"", "", "B", ""};
        QTest::newRow("sign-in as B, keyring holds the write")
            << "A" << QStringList{"held:B", "on"} << QStringList{"A", "B"};
        QTest::newRow("logout, keyring holds the write")
            << "A" << QStringList{"held:logout", "on"} << QStringList{"A", ""};
        QTest::newRow("sign-in as B, keyring refuses the write")
            << "A" << QStringList{"refuses:B", "on"} << QStringList{"A", "B"};
        QTest::newRow("logout, keyring refuses the write, then offline")
            << "A" << QStringList{"refuses:logout", "off", "on"} << QStringList{"A", "", ""};
    }

    void newestWriteWins()
    {
        QFETCH(QString, keyringBefore);
        QFETCH(QStringList, runs);
        QFETCH(QStringList, expected);
        m_keyring = keyringBefore;
        for (qsizetype i = 0; i < runs.size(); ++i) {
            const QStringList step = runs[i].split(u':');
            startRun(step[0] != u"off", step[0] == u"held");
            if (step[0] == u"refuses")
                m_secrets->failWritesWith(SecretBackend::WriteOutcome::Dismissed);
            QCOMPARE(TokenStore::instance().token(), expected[i]);
            if (step.size() > 1)
                TokenStore::instance().setToken(step[1] == u"logout" ? QString() : step[1]);
        }
    }

    // A keyring without a default collection answers a read with nothing and holds every write behind
    // its own password window. Not answering is no refusal: the next start asks again, and once the keyring
    // holds the token the file's copy goes.
    void aMoveNotAnsweredInTimeIsAskedAgainAtTheNextStart()
    {
        ManualScheduler scheduler;
        Settings::accessToken.set(QStringLiteral("from-file"));
        startRun(true, /*holdWrites=*/true);
        QCOMPARE(TokenStore::instance().token(), QStringLiteral("from-file"));
        QCOMPARE(m_secrets->heldWrites(), 1);
        scheduler.advance(TokenStore::answerWait);
        QCOMPARE(m_console.size(), 1);
        QVERIFY2(m_console.constFirst().contains(QStringLiteral("has not answered yet")), qPrintable(m_console.join('\n')));
        // A sign-in while the move is still held is on disk at once.
        TokenStore::instance().setToken(QStringLiteral("B"));
        SettingsStore::appGroup().reload();
        QCOMPARE(Settings::accessToken.value(), QStringLiteral("B"));
        QVERIFY(!Settings::secretStoreDismissed.value());

        // The app ended with the keyring's window still open; next time the keyring is unlocked.
        m_console.clear();
        startRun(true);
        QCOMPARE(TokenStore::instance().token(), QStringLiteral("B"));
        QCOMPARE(m_secrets->writes, QStringList({"B"}));
        QCOMPARE(m_secrets->secret(), QStringLiteral("B"));
        QVERIFY(TokenStore::instance().usesSecretStore());
        SettingsStore::appGroup().reload();
        QVERIFY(!Settings::accessToken.isStored());
        QVERIFY(!Settings::secretStoreDismissed.isStored());
        QCOMPARE(m_console, QStringList());
    }

    // Why a write did not land decides whether later starts ask the store again: only a window the user
    // dismissed is remembered. The file keeps the token either way, and the console says which it was.
    void aFailedWriteIsSaidAndKeptByItsCause_data()
    {
        QTest::addColumn<SecretBackend::WriteOutcome>("cause");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("askedAgain");
        const QString kept =
            QStringLiteral("; the session token is kept in the settings file (readable only by you)");
        const QString untilNext = QStringLiteral(" until the store is asked again at the next start");
        QTest::newRow("window dismissed") << SecretBackend::WriteOutcome::Dismissed
                                          << "zarnapp: the secret store's window was dismissed" + kept +
                                                 ", and the store is not asked again"
                                          << false;
        QTest::newRow("no session bus")
            << SecretBackend::WriteOutcome::NoBus
            << "zarnapp: no session bus to find a secret store on" + kept + untilNext << true;
        QTest::newRow("no store on the bus")
            << SecretBackend::WriteOutcome::NoStore
            << "zarnapp: no secret store on the session bus" + kept + untilNext << true;
        QTest::newRow("window could not be shown")
            << SecretBackend::WriteOutcome::PromptFailed
            << "zarnapp: the secret store could not show its window (none appeared)" + kept + untilNext
            << true;
    }

    void aFailedWriteIsSaidAndKeptByItsCause()
    {
        QFETCH(SecretBackend::WriteOutcome, cause);
        QFETCH(QString, said);
        QFETCH(bool, askedAgain);
        Settings::accessToken.set(QStringLiteral("from-file"));
        startRun(true, /*holdWrites=*/true);
        m_secrets->failWritesWith(cause);
        m_secrets->releaseHeldWrites(cause != SecretBackend::WriteOutcome::Dismissed);
        QCOMPARE(m_secrets->writes, QStringList({"from-file"}));
        QVERIFY(!TokenStore::instance().usesSecretStore());
        QCOMPARE(m_console, QStringList({said}));
        SettingsStore::appGroup().reload();
        QCOMPARE(Settings::accessToken.value(), QStringLiteral("from-file"));

        // The next start: the file answers at once, whatever the store does with a write.
        m_console.clear();
        startRun(true, /*holdWrites=*/true);
        QCOMPARE(TokenStore::instance().token(), QStringLiteral("from-file"));
        QCOMPARE(m_secrets->reads, 0);
        QCOMPARE(m_secrets->writes, askedAgain ? QStringList({"from-file"}) : QStringList());
        QCOMPARE(TokenStore::instance().usesSecretStore(), askedAgain);
        if (askedAgain) {
            QCOMPARE(m_console, QStringList());
            m_secrets->releaseHeldWrites();
            QCOMPARE(m_secrets->secret(), QStringLiteral("from-file"));
            SettingsStore::appGroup().reload();
            QVERIFY(!Settings::accessToken.isStored());
        } else {
            QCOMPARE(m_console,
                     QStringList({"zarnapp: the secret store's window was dismissed at an earlier start"
                                  "; the session token is kept in the settings file (readable only by "
                                  "you), and the store is not asked again"}));
            // Nor later in that run.
            TokenStore::instance().setToken(QString());
            QVERIFY(m_secrets->writes.isEmpty());
            SettingsStore::appGroup().reload();
            QVERIFY(Settings::accessToken.isStored());
            QCOMPARE(Settings::accessToken.value(), QString());
        }
    }

    void aMoveAnsweredLateStillEmptiesTheFile()
    {
        Settings::accessToken.set(QStringLiteral("from-file"));
        startRun(true, /*holdWrites=*/true);
        TokenStore::instance().setToken(QStringLiteral("B"));
        m_secrets->holdWrites(false);
        m_secrets->releaseHeldWrites();
        // The newer write follows the answered move.
        QCOMPARE(m_secrets->writes, QStringList({"from-file", "B"}));
        QCOMPARE(m_secrets->secret(), QStringLiteral("B"));
        QVERIFY(!Settings::accessToken.isStored());
        QVERIFY(!Settings::secretStoreDismissed.isStored());
    }
};

QTEST_GUILESS_MAIN(TestTokenStore)
#include "TestTokenStore.moc"
