/*
 * Checks that a web library that is missing, not a library, or only the first seven bytes of an
 * ELF file fails to load. The meal page then shows one plain-text line instead of a web view. The
 * sign-in screen shows the same text and keeps its button enabled. Given an authenticator that
 * needs no web library, the same screen then exchanges the code for a token and loads the user.
 * initTestCase installs a build configuration for the fake service and loads the token store; init
 * clears recorded requests and both tokens, so each row starts signed out.
 */
#include "app/PageFactory.h"
#include "app/WebModule.h"
#include "app/signin/LoginView.h"
#include "campus/ui/MealView.h"
#include "client/AuthManager.h"
#include "client/BuildConfig.h"
#include "client/TokenStore.h"
#include "client/UserService.h"
#include "platform/WebAuthenticator.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Stands in for the web sign-in page: answers at once with the service's callback.
class CallbackAuthenticator : public WebAuthenticator {
public:
    // Counts calls to authenticate so the test can check that the sign-in page was asked exactly
    // once.
    int calls = 0;
    QCoro::Task<QUrl> authenticate(QUrl, QString, QWidget *) override
    {
        ++calls;
        // Returns the callback at once, without any window; the token request must then carry
        // code-1.
        co_return QUrl(QStringLiteral("zarnapp://auth?code=code-1"));
    }
};

// A missing or broken web library: the page that needed it says so in one line, and the rest of the
// app (here the service calls of the sign-in screen) goes on working.
class TestWebUnavailable : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // Holds the library file each row writes, at the same path for every row.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        QString error;
        const auto config = BuildConfig::loadFile(m_fixture->writeBuildConfig({}), &error);
        QVERIFY2(config, qPrintable(error));
        BuildConfig::install(*config);
        runTask(TokenStore::instance().load());
    }

    void init()
    {
        m_fixture->service().clearRequests();
        AuthManager::shared().setAccessToken(std::nullopt);
        TokenStore::instance().setToken(QString());
    }

    void unavailable_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: no file at all
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a library") << QByteArray("garbage\n");
        QTest::newRow("another plugin's bytes") << QByteArray("\x7f" "ELF" "\x02\x01\x01", 7);
    }

    void unavailable()
    {
        QFETCH(QByteArray, contents);
        const QString file = m_dir.filePath(QStringLiteral("libzarnapp_web.so"));
        // Removes the previous row's file, so a row with empty contents leaves no file at all.
        QFile::remove(file);
        if (!contents.isEmpty()) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(contents);
        }
        // Set before any page is built, so showing the meal view tries this file and no other.
        WebModule::setLibraryFileForTesting(file);

        MealView meal(PageFactory::webViewFactory());
        meal.show();
        auto *line = meal.findChild<QLabel *>(QStringLiteral("webUnavailable"));
        QVERIFY(line);
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("웹 페이지를 표시하는 구성 요소를 불러오지 못했습니다. 앱을 다시 설치해 주세요."));
        QCOMPARE(line->textFormat(), Qt::PlainText);
        QVERIFY(!WebModule::isLoaded());
        QVERIFY(!WebModule::loadError().isEmpty());

        // The sign-in screen shows the same line and stays usable.
        UserService service;
        LoginView view(service);
        view.show();
        view.findChild<QPushButton *>(QStringLiteral("signInButton"))->click();
        auto *error = view.findChild<QLabel *>(QStringLiteral("errorLabel"));
        QTRY_COMPARE(error->text(), WebModule::unavailableText());
        QTRY_VERIFY(view.findChild<QPushButton *>(QStringLiteral("signInButton"))->isEnabled());
        // After the refused attempt, loginState is the same value the test expects after a
        // successful sign-in.
        QCOMPARE(view.loginState(), 0);

        // The same screen, given a sign-in page that needs no web library, exchanges the code and loads
        // the user from the service.
        FakeService &fake = m_fixture->service();
        fake.setAnswer("POST", "/api/v1/token", ScriptedAnswer::json(200, QJsonObject{{"access_token", "tok-1"}}));
        fake.setAnswer("GET", "/api/v1/userinfo", ScriptedAnswer::json(200, QJsonObject{{"name", "홍길동"}}));
        CallbackAuthenticator page;
        view.setAuthenticator(&page);
        view.findChild<QPushButton *>(QStringLiteral("signInButton"))->click();
        QTRY_VERIFY(service.loggedIn());
        QCOMPARE(page.calls, 1);
        QStringList sent;
        // The requests must be exactly these two, in this order: the token exchange, then the user
        // lookup with its bearer token.
        for (const RecordedRequest &request : fake.requests())
            sent << QString::fromLatin1(request.method + ' ' + request.target);
        QCOMPARE(sent, QStringList({"POST /api/v1/token", "GET /api/v1/userinfo"}));
        QVERIFY(fake.last("POST", "/api/v1/token")
                    ->formItems()
                    .contains(QPair<QString, QString>(QStringLiteral("code"), QStringLiteral("code-1"))));
        QCOMPARE(fake.last("GET", "/api/v1/userinfo")->header("Authorization"), QByteArray("Bearer tok-1"));
        QVERIFY(service.user());
        QCOMPARE(service.user()->name, QStringLiteral("홍길동"));
        QTRY_COMPARE(view.loginState(), 0);
        // A successful sign-in leaves no error line visible from the earlier failed attempt.
        QVERIFY(!error->isVisibleTo(&view));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestWebUnavailable test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestWebUnavailable.moc"
