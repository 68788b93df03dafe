/*
 * Tests the sign-in screen, LoginView, in two ways: with FakeAuthenticator standing in for the web
 * page, and with the real sign-in dialog loading the fixture's authorize page, token route and
 * userinfo route. The ServiceFixture is made once for the run. init() clears the fake's routes and
 * recorded requests, resets its authorize behaviour and empties both token holders, so every test
 * starts signed out. Most tests press the sign-in button and wait for loginStateChanged to return
 * to 0. They then check what the fake received, the error label, UserService and the stored token.
 * Helpers find widgets by object name and run JavaScript in the dialog's QWebEnginePage.
 */
#include "ManualScheduler.h"

#include "app/QuitForUpdateCheck.h"
#include "app/signin/LoginView.h"
#include "client/AuthManager.h"
#include "client/BuildConfig.h"
#include "client/SettingsKeys.h"
#include "client/TokenStore.h"
#include "client/UserService.h"
#include "platform/WebAuthError.h"
#include "app/WebModule.h"
#include "support/RequestSentinel.h"
#include "support/AccessibleTree.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

using namespace std::chrono_literals;

// Stands in for the web sign-in page: records what it was asked to open and answers with a callback
// address, or as a closed page. While held, the page stays open until release().
class FakeAuthenticator : public QObject, public WebAuthenticator {
    Q_OBJECT
public:
    // Every address authenticate was asked to open, in call order. A list of exactly one entry
    // shows that a second press started no second attempt.
    QList<QUrl> addresses;
    QStringList schemes;
    // When empty, authenticate throws a Cancelled WebAuthError, as a closed page would. When set,
    // this address is returned as the callback.
    std::optional<QUrl> callback;
    // While true, authenticate waits for released() before it answers, so the attempt stays at
    // state 1 until the test calls release().
    bool hold = false;

    // Resumes every authenticate call that is waiting on hold.
    void release() { Q_EMIT released(); }

    // The arguments are recorded before any waiting, so a held call already shows in addresses and
    // schemes. The parent widget is ignored.
    QCoro::Task<QUrl> authenticate(QUrl address, QString callbackScheme, QWidget *) override
    {
        addresses << address;
        schemes << callbackScheme;
        if (hold)
            co_await qCoro(this, &FakeAuthenticator::released);
        // Checked only after the hold ends, so a test may still change callback while a call is
        // held.
        if (!callback)
            throw WebAuthError(WebAuthError::Reason::Cancelled);
        co_return *callback;
    }

Q_SIGNALS:
    void released();
};

// How one web sign-in ended.
struct Outcome {
    // Set once the attempt has ended, whether by a callback or by a WebAuthError.
    bool done = false;
    std::optional<QUrl> callback;
};

// Only WebAuthError is caught; any other exception leaves done false. The caller keeps outcome
// alive, since the coroutine writes into it by reference after the call returns.
QCoro::Task<void> authenticate(WebAuthenticator &session, QUrl address, QWidget *parent, Outcome &outcome)
{
    try {
        outcome.callback = co_await session.authenticate(address, QStringLiteral("zarnapp"), parent);
    } catch (const WebAuthError &) {
    }
    outcome.done = true;
}

// Each state the button passes through, as the user sees it at that moment.
struct ButtonStep {
    // The login state number as emitted by loginStateChanged, with the button's text and enabled
    // flag read at that emission.
    int state;
    QString label;
    bool enabled;
    // The defaulted comparison lets QCOMPARE check a whole list of steps field by field.
    bool operator==(const ButtonStep &) const = default;
};

QDebug operator<<(QDebug debug, const ButtonStep &step)
{
    return debug << step.state << step.label << step.enabled;
}

// Lets a failing QCOMPARE print each step, for example as "(1, <label>, false)". QTest::toString
// allocates the returned buffer for the test library.
char *toString(const ButtonStep &step)
{
    return QTest::toString(QStringLiteral("(%1, %2, %3)").arg(step.state).arg(step.label).arg(step.enabled));
}

class TestLoginView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // Made fresh in init() and dropped in cleanup(). appearance() moves it by hand.
    std::unique_ptr<ManualScheduler> m_clock;
    FakeService &fake() { return m_fixture->service(); }

    // Found by object name. The tests dereference the result, so the view must carry a button
    // named signInButton.
    static QPushButton *button(const LoginView &view)
    {
        return view.findChild<QPushButton *>("signInButton");
    }
    static QLabel *errorLabel(const LoginView &view) { return view.findChild<QLabel *>("errorLabel"); }
    // isVisibleTo(&view) judges visibility relative to the view. It therefore works in tests that
    // never show the view.
    static bool showsError(const LoginView &view) { return errorLabel(view)->isVisibleTo(&view); }

    // Reads the first "code" form item of the latest token POST, or returns an empty string when
    // it has none. last() is dereferenced unchecked, so call this only after a token POST was
    // recorded.
    QString sentCode()
    {
        for (const auto &[key, value] : fake().last("POST", "/api/v1/token")->formItems()) {
            if (key == QStringLiteral("code"))
                return value;
        }
        return QString();
    }

    // Scripts the success path: the token answer carries "new-token" and the userinfo answer
    // carries a name.
    void answerSignIn()
    {
        fake().setAnswer("POST", "/api/v1/token",
                         ScriptedAnswer::json(200, QJsonObject{{"access_token", "new-token"}}));
        fake().setAnswer("GET", "/api/v1/userinfo",
                         ScriptedAnswer::json(200, QJsonObject{{"name", "홍길동"}}));
    }

    // Returns null while no dialog is open, or while the dialog holds no web view.
    static QWebEnginePage *signInPage(const LoginView &view)
    {
        auto *dialog = view.findChild<QDialog *>();
        auto *web = dialog ? dialog->findChild<QWebEngineView *>() : nullptr;
        return web ? web->page() : nullptr;
    }

    // Runs `script` on the sign-in page once its document is there, as the student's own input.
    static void runOnThePage(const LoginView &view, const QString &script)
    {
        // Waits up to 60 s for the page to carry the sign-in title, then for a complete document.
        // Only then do the script's getElementById calls find the form.
        QTRY_VERIFY_WITH_TIMEOUT(signInPage(view) && signInPage(view)->title() == QStringLiteral("로그인"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(signInPage(view), QStringLiteral("document.readyState")) ==
                                     QStringLiteral("complete"),
                                 30000);
        // Fire and forget; callers watch the fake or the login state for the effect.
        signInPage(view)->runJavaScript(script);
    }

    // The result lives in a shared_ptr, so a callback that arrives after the 5 s wait writes into
    // live storage. The QPointer ends the wait early if the page is destroyed. Either way the
    // result is an empty string.
    static QString evaluate(QWebEnginePage *page, const QString &expression)
    {
        QPointer<QWebEnginePage> guard(page);
        auto state = std::make_shared<std::optional<QString>>();
        page->runJavaScript(expression, [state](const QVariant &value) { *state = value.toString(); });
        QTest::qWaitFor([&] { return state->has_value() || !guard; }, 5000);
        return state->value_or(QString());
    }

    // True when the page's #error element holds the fake's wrong-password message. A missing
    // element yields an empty string, which never matches.
    static bool pageHasError(QWebEnginePage *page)
    {
        return evaluate(page, QStringLiteral("document.getElementById('error') ? "
                                             "document.getElementById('error').textContent : ''")) ==
               QStringLiteral("학번 또는 비밀번호가 올바르지 않습니다.");
    }

    // Waits for the attempt started by a press to end (the button back at idle).
    static bool attemptEnded(const QSignalSpy &states)
    {
        // Needs a start and an end emission. For example, states 1, 2, 3, 0 give true, while a
        // lone 1 gives false.
        return states.size() >= 2 && states.last().first().toInt() == 0;
    }

private Q_SLOTS:
    // One fixture and one token load for the whole run. runTask blocks until the load finishes.
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        runTask(TokenStore::instance().load());
    }

    // The authorize page shows its form (not instant) and hands out "test-code". Redirect-only
    // tests switch instant on themselves.
    void init()
    {
        m_clock = std::make_unique<ManualScheduler>();
        fake().clearRoutes();
        fake().clearRequests();
        fake().setAuthorizeCode("test-code");
        fake().setAuthorizeInstant(false);
        // Both token holders are emptied, because tests later compare each of them.
        AuthManager::shared().setAccessToken(std::nullopt);
        TokenStore::instance().setToken(QString());
    }

    void cleanup() { m_clock.reset(); }

    void labels()
    {
        // Label 0 is the service host in upper case. The next check ties it to the fake's
        // "localhost:port", so the build config points at the fake.
        QCOMPARE(LoginView::loginMessage(0), BuildConfig::current().serviceHost.toUpper() + "으로 로그인");
        QCOMPARE(LoginView::loginMessage(0), "LOCALHOST:" + QString::number(fake().port()) + "으로 로그인");
        QCOMPARE(LoginView::loginMessage(1), QStringLiteral("로그인 중..."));
        QCOMPARE(LoginView::loginMessage(2), QStringLiteral("인증 중..."));
        QCOMPARE(LoginView::loginMessage(3), QStringLiteral("사용자 정보 가져오는 중..."));
    }

    void authorizationAddress_data()
    {
        // Without a version, the query still ends in "version=" with an empty value.
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<QString>("query");
        QTest::newRow("version") << std::optional<QString>("2.2.0")
                                 << "client_id=testclient0000ab&redirect_uri=zarnapp://auth&version=2.2.0";
        QTest::newRow("no version") << std::optional<QString>()
                                    << "client_id=testclient0000ab&redirect_uri=zarnapp://auth&version=";
    }

    void authorizationAddress()
    {
        QFETCH(std::optional<QString>, version);
        QFETCH(QString, query);
        QCOMPARE(LoginView::authorizationAddress(version),
                 "https://" + fake().host() + "/authorize?" + query);
    }

    // The rows show that the first code item wins and is percent-decoded, with '+' kept as is. An
    // empty value gives "", not nullopt. A bare "code" key with no '=' gives nullopt even though a
    // later "code=b" follows. A code in the fragment is ignored.
    void codeFromCallback_data()
    {
        QTest::addColumn<QUrl>("callback");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::newRow("code") << QUrl("zarnapp://auth?code=abc") << std::optional<QString>("abc");
        QTest::newRow("two codes") << QUrl("zarnapp://auth?code=a&code=b") << std::optional<QString>("a");
        QTest::newRow("after another item")
            << QUrl("zarnapp://auth?state=x&code=z") << std::optional<QString>("z");
        QTest::newRow("encoded, plus kept")
            << QUrl("zarnapp://auth?code=a%2Fb+c") << std::optional<QString>("a/b+c");
        QTest::newRow("empty value") << QUrl("zarnapp://auth?code=") << std::optional<QString>("");
        QTest::newRow("no code") << QUrl("zarnapp://auth?state=x") << std::optional<QString>();
        QTest::newRow("no value") << QUrl("zarnapp://auth?code&code=b") << std::optional<QString>();
        QTest::newRow("no query") << QUrl("zarnapp://auth") << std::optional<QString>();
        QTest::newRow("in the fragment") << QUrl("zarnapp://auth#code=f") << std::optional<QString>();
    }

    void codeFromCallback()
    {
        QFETCH(QUrl, callback);
        QFETCH(std::optional<QString>, code);
        QCOMPARE(LoginView::codeFrom(callback), code);
    }

    // Each state change is captured together with the button as it looks at that moment.
    void buttonFollowsTheSignIn()
    {
        answerSignIn();
        FakeAuthenticator page;
        page.callback = QUrl("zarnapp://auth?code=the-code");
        UserService service;
        LoginView view(service);
        view.setAuthenticator(&page);
        QList<ButtonStep> steps;
        // Connected with the test object as context. The lambda reads the button at each emission
        // and captures view and steps by reference, both living until the test's end.
        connect(&view, &LoginView::loginStateChanged, this, [&](int state) {
            steps << ButtonStep{state, button(view)->text(), button(view)->isEnabled()};
        });
        QCOMPARE(button(view)->text(), LoginView::loginMessage(0));

        button(view)->click();
        // Four steps: states 1, 2 and 3 disabled with their progress labels, then 0 enabled with
        // the host label.
        QTRY_COMPARE(steps.size(), 4);
        QCOMPARE(steps, (QList<ButtonStep>{{1, "로그인 중...", false},
                                           {2, "인증 중...", false},
                                           {3, "사용자 정보 가져오는 중...", false},
                                           {0, LoginView::loginMessage(0), true}}));
        // authenticate ran exactly once, with the address built from the compiled-in version and
        // the "zarnapp" scheme.
        QCOMPARE(page.addresses,
                 QList<QUrl>{QUrl(LoginView::authorizationAddress(QStringLiteral(ZARNAPP_VERSION)))});
        QCOMPARE(page.schemes, QStringList{"zarnapp"});
        QCOMPARE(sentCode(), QStringLiteral("the-code"));
        QVERIFY(service.loggedIn());
        QCOMPARE(AuthManager::shared().accessToken(), std::optional<QString>("new-token"));
        QCOMPARE(TokenStore::instance().token(), QStringLiteral("new-token"));
        QVERIFY(!showsError(view));
    }

    // A screen reader finds the screen's texts, not its button alone: the school's name, and the error
    // when there is one.
    void screenReaderReadsTheTexts()
    {
        UserService service;
        LoginView view(service);
        // A fixed size keeps the position check below stable.
        view.resize(1000, 680);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(accessibleOfRole(&view, QStringLiteral("StaticText")), QStringList{QStringLiteral("자른고등학교")});
        QCOMPARE(accessibleOfRole(&view, QStringLiteral("Button")), QStringList{LoginView::loginMessage(0)});
        view.setErrorMessage(QStringLiteral("로그인 중 오류가 발생했습니다."));
        QCOMPARE(accessibleOfRole(&view, QStringLiteral("StaticText")),
                 (QStringList{"자른고등학교", "로그인 중 오류가 발생했습니다."}));
        // Where the name is painted: right of the centre line, on the logo's line.
        auto *name = QAccessible::queryAccessibleInterface(view.findChild<QLabel *>(QStringLiteral("schoolName")));
        // The accessible rect is in global coordinates and is mapped back into the view. At
        // 1000x680 the check needs left > 480, top < 340 and bottom > 260.
        const QRect at(view.mapFromGlobal(name->rect().topLeft()), name->rect().size());
        QVERIFY2(at.left() > view.width() / 2 - 20 && at.right() < view.width() && !at.isEmpty() &&
                     at.top() < view.height() / 2 && at.bottom() > view.height() / 2 - 80,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())));
    }

    void pressingClearsThePreviousErrorAndRefusesASecondStart()
    {
        FakeAuthenticator page;
        page.hold = true;
        UserService service;
        LoginView view(service);
        view.setAuthenticator(&page);
        // Set before the spy exists, so this edit is not counted.
        view.setErrorMessage(QStringLiteral("서버 오류가 발생했습니다."));
        QSignalSpy edits(&view, &LoginView::errorMessageEdited);
        QVERIFY(showsError(view));

        // The press clears the error before any turn of the event loop. Only then are the label
        // hidden, one errorMessageEdited sent with nullopt, and state 1 reached.
        button(view)->click();
        QVERIFY(!showsError(view));
        QCOMPARE(edits.size(), 1);
        QCOMPARE(view.errorMessage(), std::nullopt);
        QCOMPARE(view.loginState(), 1);
        // A second start while the held attempt runs must not reach the authenticator again.
        view.startOAuthLogin();
        QCOMPARE(page.addresses.size(), 1);

        // The user closes the page.
        page.release();
        // callback is unset, so release() makes authenticate throw Cancelled. The state returns to
        // 0 and the generic error is shown.
        QTRY_COMPARE(view.loginState(), 0);
        QVERIFY(showsError(view));
        QCOMPARE(errorLabel(view)->text(), QStringLiteral("로그인 중 오류가 발생했습니다."));
        QCOMPARE(edits.last().first().value<std::optional<QString>>(),
                 std::optional<QString>("로그인 중 오류가 발생했습니다."));
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(fake().count("POST", "/api/v1/token"), 0);
    }

    // The real sign-in dialog against the fake's authorize page.
    void signInThroughTheAuthorizePage_data()
    {
        // An empty redirect keeps the fake's default redirect carrying "test-code". An empty code
        // means no token POST is expected. An empty storedToken means neither holder keeps a
        // token.
        QTest::addColumn<QByteArray>("redirect");
        QTest::addColumn<ScriptedAnswer>("tokenAnswer");
        QTest::addColumn<ScriptedAnswer>("userAnswer");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("storedToken");

        const ScriptedAnswer token = ScriptedAnswer::json(200, QJsonObject{{"access_token", "new-token"}});
        const ScriptedAnswer user = ScriptedAnswer::json(200, QJsonObject{{"name", "홍길동"}});
        QTest::newRow("success") << QByteArray() << token << user << "test-code" << QString() << true
                                 << "new-token";
        QTest::newRow("no code") << QByteArray("zarnapp://auth?state=x") << token << user << QString()
                                 << QString() << false << QString();
        QTest::newRow("two codes") << QByteArray("zarnapp://auth?code=a&code=b") << token << user << "a"
                                   << QString() << true << "new-token";
        // The error label shows the server's message field as is.
        QTest::newRow("invalid grant")
            << QByteArray() << ScriptedAnswer::json(400, QJsonObject{{"message", "invalid_grant"}}) << user
            << "test-code"
            << "invalid_grant" << false << QString();
        // The token is kept in both holders even though fetching the user fails and the user is
        // not signed in.
        QTest::newRow("user fetch 500 without body")
            << QByteArray() << token << ScriptedAnswer::empty(500) << "test-code"
            << "사용자 정보를 불러오는 중 오류가 발생했습니다(코드: 500)" << false << "new-token";
    }

    void signInThroughTheAuthorizePage()
    {
        QFETCH(QByteArray, redirect);
        QFETCH(ScriptedAnswer, tokenAnswer);
        QFETCH(ScriptedAnswer, userAnswer);
        QFETCH(QString, code);
        QFETCH(QString, error);
        QFETCH(bool, signedIn);
        QFETCH(QString, storedToken);
        // Instant authorize answers with the redirect at once, so the real dialog finishes without
        // any script on the page.
        fake().setAuthorizeInstant(true);
        if (!redirect.isEmpty())
            fake().setAuthorizeRedirect(redirect);
        fake().setAnswer("POST", "/api/v1/token", tokenAnswer);
        fake().setAnswer("GET", "/api/v1/userinfo", userAnswer);

        UserService service;
        LoginView view(service);
        view.resize(800, 600);
        view.show();
        QSignalSpy states(&view, &LoginView::loginStateChanged);
        button(view)->click();
        QTRY_VERIFY_WITH_TIMEOUT(attemptEnded(states), 60000);

        // ZARNAPP_VERSION is joined by string-literal concatenation, so it must expand to a string
        // literal.
        QCOMPARE(
            fake().last("GET", "/authorize")->target,
            "/authorize?client_id=testclient0000ab&redirect_uri=zarnapp://auth&version=" ZARNAPP_VERSION);
        // A row without a code must send no token request at all.
        QCOMPARE(fake().count("POST", "/api/v1/token"), code.isEmpty() ? 0 : 1);
        if (!code.isEmpty())
            QCOMPARE(sentCode(), code);
        QCOMPARE(showsError(view), !error.isEmpty());
        QCOMPARE(errorLabel(view)->text(), error);
        QCOMPARE(service.loggedIn(), signedIn);
        QCOMPARE(TokenStore::instance().token(), storedToken);
        QCOMPARE(AuthManager::shared().accessToken(),
                 storedToken.isEmpty() ? std::nullopt : std::optional<QString>(storedToken));
        // Waits, rather than checking once, for the dialog to leave the view's children.
        QTRY_VERIFY(!view.findChild<QDialog *>());
    }

    // However the page reaches the callback, the attempt takes it: the student's way through the
    // service's sign-in form, a link, a script, a refresh, the instant redirect of a student still signed
    // in to the service, and a redirect that brings no code.
    void signInThroughTheSignInPage_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("instant");
        QTest::addColumn<QByteArray>("redirect");
        QTest::addColumn<QString>("code");

        // Fills both fields and presses submit, as a student would on the service's form.
        const QString submit = QStringLiteral(
            "document.getElementById('student_id').value = 'test-student';"
            "document.getElementById('password').value = 'test-password';"
            "document.getElementById('submit').click();");
        QTest::newRow("form POST answered by the redirect")
            << QByteArray() << submit << false << QByteArray() << "test-code";
        QTest::newRow("form POST, redirect without code")
            << QByteArray() << submit << false << QByteArray("zarnapp://auth?state=x") << QString();
        QTest::newRow("instant 302") << QByteArray() << QString() << true << QByteArray() << "test-code";
        QTest::newRow("instant 302 without code")
            << QByteArray() << QString() << true << QByteArray("zarnapp://auth") << QString();
        // Custom pages keep the sign-in title, because runOnThePage waits for it before running
        // the click.
        QTest::newRow("link") << QByteArray("<!doctype html><meta charset=utf-8><title>로그인</title>"
                                            "<a id=back href=\"zarnapp://auth?code=link-code\">앱으로 돌아가기</a>")
                              << QStringLiteral("document.getElementById('back').click();") << false
                              << QByteArray() << "link-code";
        // No script runs here. The page navigates itself after 50 ms.
        QTest::newRow("script navigation")
            << QByteArray("<!doctype html><meta charset=utf-8><title>로그인</title>"
                          "<script>setTimeout(function () {"
                          " location.href = 'zarnapp://auth?code=script-code'; }, 50);</script>")
            << QString() << false << QByteArray() << "script-code";
        QTest::newRow("meta refresh")
            << QByteArray("<!doctype html><meta charset=utf-8><title>로그인</title>"
                          "<meta http-equiv=refresh content=\"0;url=zarnapp://auth?code=meta-code\">")
            << QString() << false << QByteArray() << "meta-code";
    }

    void signInThroughTheSignInPage()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, script);
        QFETCH(bool, instant);
        QFETCH(QByteArray, redirect);
        QFETCH(QString, code);
        answerSignIn();
        fake().setAuthorizeInstant(instant);
        if (!redirect.isEmpty())
            fake().setAuthorizeRedirect(redirect);
        if (!page.isEmpty())
            fake().setAnswer("GET", "/authorize", ScriptedAnswer::raw(200, page, "text/html; charset=utf-8"));

        UserService service;
        LoginView view(service);
        view.resize(800, 600);
        view.show();
        QSignalSpy states(&view, &LoginView::loginStateChanged);
        button(view)->click();
        if (!script.isEmpty())
            runOnThePage(view, script);
        QTRY_VERIFY_WITH_TIMEOUT(attemptEnded(states), 60000);

        // Every row, including those without a code, ends quietly: no error is shown and the
        // button is back at its idle label.
        QVERIFY(!showsError(view));
        QCOMPARE(button(view)->text(), LoginView::loginMessage(0));
        QTRY_VERIFY(!view.findChild<QDialog *>());
        // Without a code, no token request is sent, the user stays signed out and no token is
        // stored.
        if (code.isEmpty()) {
            QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(fake().count("POST", "/api/v1/token"), 0);
            QVERIFY(!service.loggedIn());
            QCOMPARE(TokenStore::instance().token(), QString());
            return;
        }
        QCOMPARE(fake().count("POST", "/api/v1/token"), 1);
        QCOMPARE(sentCode(), code);
        // The userinfo request carries the token from the token answer as a Bearer header.
        QCOMPARE(fake().last("GET", "/api/v1/userinfo")->header("Authorization"), QByteArray("Bearer new-token"));
        QVERIFY(service.loggedIn());
        QCOMPARE(TokenStore::instance().token(), QStringLiteral("new-token"));
    }

    void wrongPasswordKeepsTheFormOpen()
    {
        answerSignIn();
        UserService service;
        LoginView view(service);
        view.show();
        QSignalSpy states(&view, &LoginView::loginStateChanged);
        button(view)->click();
        runOnThePage(view, QStringLiteral("document.getElementById('student_id').value = 'test-student';"
                                          "document.getElementById('password').value = 'wrong';"
                                          "document.getElementById('submit').click();"));
        // Waits for the fake to see the form POST first, so pageHasError reads the re-rendered
        // form and not the first one.
        QTRY_COMPARE_WITH_TIMEOUT(fake().count("POST", "/authorize"), 1, 30000);
        // The service shows its form again with the error; the attempt goes on.
        QWebEnginePage *page = signInPage(view);
        QTRY_VERIFY_WITH_TIMEOUT(pageHasError(page), 30000);
        // The failed password does not end the attempt: the state stays 1 and the dialog stays
        // visible for a second try.
        QCOMPARE(view.loginState(), 1);
        QVERIFY(view.findChild<QDialog *>()->isVisible());

        runOnThePage(view, QStringLiteral("document.getElementById('student_id').value = 'test-student';"
                                          "document.getElementById('password').value = 'test-password';"
                                          "document.getElementById('submit').click();"));
        QTRY_VERIFY_WITH_TIMEOUT(attemptEnded(states), 60000);
        QCOMPARE(sentCode(), QStringLiteral("test-code"));
        QVERIFY(service.loggedIn());
    }

    // Closing the page's window, or Escape while the page has the keyboard, cancels the attempt.
    void leavingTheSignInPageCancels_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("window closed") << false;
        QTest::newRow("Escape on the page") << true;
    }

    void leavingTheSignInPageCancels()
    {
        QFETCH(bool, byEscape);
        // A page that stays open. A frame inside it tries the callback, which cannot answer for the page;
        // once it has tried, the same frame goes on to a page of the fake's, so the fake seeing that
        // second page means the callback was tried and refused.
        fake().setAnswer("GET", "/authorize",
                         ScriptedAnswer::raw(200,
                                             "<!doctype html><title>로그인</title><p>학번과 비밀번호"
                                             "<iframe src=\"/frame\"></iframe>",
                                             "text/html; charset=utf-8"));
        fake().setAnswer("GET", "/frame",
                         ScriptedAnswer::raw(200,
                                             "<!doctype html><script>"
                                             "location.href = 'zarnapp://auth?code=from-a-frame';"
                                             "setTimeout(function () { location.href = '/frame-after'; }, 0);"
                                             "</script>",
                                             "text/html; charset=utf-8"));
        fake().setAnswer("GET", "/frame-after",
                         ScriptedAnswer::raw(200, "<!doctype html><p>frame", "text/html; charset=utf-8"));
        UserService service;
        LoginView view(service);
        view.show();
        QSignalSpy states(&view, &LoginView::loginStateChanged);
        button(view)->click();
        // Exactly one authorize load, with the dialog present, before the test looks further.
        QTRY_VERIFY_WITH_TIMEOUT(view.findChild<QDialog *>() && fake().count("GET", "/authorize") == 1,
                                 60000);
        auto *dialog = view.findChild<QDialog *>();
        QVERIFY(dialog->isVisible());
        // The dialog blocks only its parent window.
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->windowTitle(), QStringLiteral("로그인"), 30000);
        // Either the frame's callback was tried and refused, or the attempt ended early. The next
        // line fails the latter case.
        QTRY_VERIFY_WITH_TIMEOUT(fake().count("GET", "/frame-after") == 1 || attemptEnded(states), 60000);
        QCOMPARE(view.loginState(), 1);

        if (byEscape) {
            QWebEngineView *web = dialog->findChild<QWebEngineView *>();
            // Escape needs the keyboard. The dialog is made active and the web view focused. The
            // key goes to the actual focus widget, which may be a child of the web view.
            QApplication::setActiveWindow(dialog);
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            web->setFocus();
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused && (focused == web || web->isAncestorOf(focused)));
            QTest::keyClick(focused, Qt::Key_Escape);
        } else {
            // Stands in for closing the dialog's window.
            dialog->reject();
        }
        QTRY_VERIFY(attemptEnded(states));
        // Both ways of leaving end alike: the generic error, an idle enabled button and no token
        // request.
        QCOMPARE(errorLabel(view)->text(), QStringLiteral("로그인 중 오류가 발생했습니다."));
        QCOMPARE(button(view)->text(), LoginView::loginMessage(0));
        QVERIFY(button(view)->isEnabled());
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(fake().count("POST", "/api/v1/token"), 0);
    }

    void serverOutsideTheTrustedAuthoritiesIsRefused()
    {
        // A sign-in server whose certificate comes from an authority nobody trusts: its page never
        // loads, though the session trusts the test CA. The session comes from the web library, loaded
        // late as in the app.
        FakeService stranger;
        // A second fake whose certificate comes from an unknown CA, while the session trusts only
        // the test CA.
        stranger.setIdentity(TestCertificates::Identity::UnknownCa);
        QVERIFY(stranger.start());
        const std::unique_ptr<WebAuthenticator> session =
            WebModule::makeAuthenticator({TestCertificates::caCertificate()});
        QWidget window;
        window.show();
        Outcome outcome;
        // Not awaited. The call returns at the coroutine's first suspension, and the test expects
        // the dialog to exist by then.
        authenticate(*session, QUrl("https://" + stranger.host() + "/authorize"), &window, outcome);
        auto *dialog = window.findChild<QDialog *>();
        QVERIFY(dialog);
        const QList<QWidget *> widgets = dialog->findChildren<QWidget *>();
        // Matched by class name through the meta-object rather than by a cast.
        const auto view = std::find_if(widgets.begin(), widgets.end(),
                                       [](QWidget *w) { return w->inherits("QWebEngineView"); });
        QVERIFY(view != widgets.end());
        QSignalSpy loads(*view, SIGNAL(loadFinished(bool)));
        QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty(), 60000);
        // The load failed and the stranger never received the authorize request.
        QCOMPARE(loads.first().first().toBool(), false);
        QCOMPARE(stranger.count("GET", "/authorize"), 0);

        // Rejecting ends the attempt with an error: done is set and no callback was returned.
        dialog->reject();
        QTRY_VERIFY(outcome.done);
        QCOMPARE(outcome.callback, std::nullopt);
    }

    void quitButtonWithTheStartupError_data()
    {
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("shown");
        // The quit button appears only when there is an error and the app-store offer is switched
        // on.
        QTest::newRow("error, offered")
            << std::optional<QString>("서버 오류가 발생했습니다.") << true << true;
        QTest::newRow("error, not offered")
            << std::optional<QString>("서버 오류가 발생했습니다.") << false << false;
        QTest::newRow("no error") << std::optional<QString>() << true << false;
    }

    void quitButtonWithTheStartupError()
    {
        QFETCH(std::optional<QString>, error);
        QFETCH(bool, offered);
        QFETCH(bool, shown);
        UserService service;
        LoginView view(service);
        view.setShowAppStoreLinkOnError(offered);
        view.setErrorMessage(error);
        auto *quit = view.findChild<QPushButton *>("quitButton");
        QCOMPARE(quit->isVisibleTo(&view), shown);
        // The label is checked even while the button is hidden.
        QCOMPARE(quit->text(), QStringLiteral("지금 종료(재실행해서 업데이트 확인)"));
        if (!shown)
            return;

        // Stored first, so its absence afterwards shows the click removed it.
        Settings::updaterLastCheckTime.set(QStringLiteral("2024-01-01T00:00:00Z"));
        std::optional<int> exitStatus;
        // The exit hook records the status instead of quitting, and is reset to empty straight
        // after the click.
        setQuitForUpdateCheckExit([&](int status) { exitStatus = status; });
        quit->click();
        setQuitForUpdateCheckExit({});
        QCOMPARE(exitStatus, std::optional<int>(0));
        QVERIFY(!Settings::updaterLastCheckTime.isStored());
    }

    void appearance()
    {
        UserService service;
        LoginView view(service);
        // Before the clock moves, the view sits at offset 0 with the button transparent.
        QCOMPARE(view.yOffset(), 0.0);
        QCOMPARE(view.buttonOpacity(), 0.0);
        // After 800 ms on the manual clock, the view has moved to -40 and the button is fully
        // opaque.
        m_clock->advance(800ms);
        QCOMPARE(view.yOffset(), -40.0);
        QCOMPARE(view.buttonOpacity(), 1.0);
    }
};

int main(int argc, char *argv[])
{
    // A full QApplication, since the views and the web engine need widgets.
    // QTEST_SET_MAIN_SOURCE_PATH lets test data be found next to this source.
    QApplication app(argc, argv);
    TestLoginView test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestLoginView.moc"
