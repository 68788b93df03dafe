// Why a keyring write failed, read from the texts and errors that QtKeychain and libsecret give.

#include "client/KeychainFailure.h"

#include <QtTest>

using Outcome = SecretBackend::WriteOutcome;
// Registers both enums with the meta-type system so they can be column types for QFETCH and QTEST.
Q_DECLARE_METATYPE(QKeychain::Error)
Q_DECLARE_METATYPE(SecretBackend::WriteOutcome)

class TestKeychainFailure : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows fix the precedence. A lost bus connection wins first, then a missing store (libsecret's
    // service text or NoBackendAvailable), then a user denial. A missing collection is split by
    // whether a prompter was shown, and anything else is PromptFailed.
    void cause_data()
    {
        QTest::addColumn<QKeychain::Error>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("busConnected");
        QTest::addColumn<bool>("prompterShown");
        QTest::addColumn<Outcome>("expected");

        // Exact message texts as they arrive; cause() must recognise them from the text, because
        // the error code alone is OtherError.
        const QString noService =
            QStringLiteral("The name org.freedesktop.secrets was not provided by any .service files");
        const QString noCollection =
            QStringLiteral("No such secret collection at path: /org/freedesktop/secrets/aliases/default");
        QTest::newRow("no session bus") << QKeychain::OtherError
                                        << QStringLiteral("Cannot autolaunch D-Bus without X11 $DISPLAY")
                                        << false << false << Outcome::NoBus;
        // NoBus is chosen even when both the error and the text point to a missing store, and a
        // prompter was shown.
        QTest::newRow("no bus wins over any text") << QKeychain::NoBackendAvailable << noService << false
                                                   << true << Outcome::NoBus;
        QTest::newRow("no secret service on the bus (libsecret's text)")
            << QKeychain::OtherError << noService << true << false << Outcome::NoStore;
        QTest::newRow("no backend (QtKeychain's error)")
            << QKeychain::NoBackendAvailable << QStringLiteral("No keychain service available") << true
            << false << Outcome::NoStore;
        QTest::newRow("denied by the user") << QKeychain::AccessDeniedByUser
                                            << QStringLiteral("Access to keychain denied") << true << false
                                            << Outcome::Dismissed;
        // A missing collection after a prompter was shown counts as the user dismissing it.
        QTest::newRow("window shown, then the collection missing")
            << QKeychain::OtherError << noCollection << true << true << Outcome::Dismissed;
        QTest::newRow("no window came up, the collection missing")
            << QKeychain::OtherError << noCollection << true << false << Outcome::PromptFailed;
        // A locked collection with no prompter shown falls into PromptFailed, as a missing
        // collection does.
        QTest::newRow("locked, no window came up")
            << QKeychain::OtherError << QStringLiteral("Cannot create an item in a locked collection") << true
            << false << Outcome::PromptFailed;
        QTest::newRow("any other failure") << QKeychain::CouldNotDeleteEntry << QStringLiteral("Unknown error")
                                           << true << false << Outcome::PromptFailed;
    }
    void cause()
    {
        QFETCH(QKeychain::Error, error);
        QFETCH(QString, text);
        QFETCH(bool, busConnected);
        QFETCH(bool, prompterShown);
        // The brace list fills the input in the order error, text, bus connected, prompter shown.
        QTEST(KeychainFailure::cause({error, text, busConnected, prompterShown}), "expected");
    }
};

QTEST_GUILESS_MAIN(TestKeychainFailure)
#include "TestKeychainFailure.moc"
