/*
 * Tests the feedback form against an in-process fake service, with the browser replaced by a
 * recorder. The fixture is built once, and each test starts from cleared routes, requests and
 * opened links. A test scripts the answer to the PUT on the feedback route, builds a view, fills
 * and submits it, and waits for `sending()` to fall back to false. It then checks the request the
 * fake received and the view's error, result and field state. Data-driven cases cover the local
 * length rule, the mapping of status and message code to alert text, and which result addresses
 * may be opened.
 */
#include "app/ComboBoxAccessible.h"
#include "app/FeedbackView.h"
#include "app/KeyboardAccess.h"
#include "client/ZARNClient.h"
#include "platform/UrlRouter.h"
#include "support/AccessibleTree.h"
#include "support/DialogButtons.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QToolBar>
#include <QtTest>



namespace {

// Every scripted answer, request count and lookup in this file uses this route with the PUT
// method.
const QByteArray FeedbackPath = "/api/v1/feedbacks";
// The text the view shows when its own length check refuses the form before any request is made.
const QString TooShort = QStringLiteral("제목 또는 내용이 너무 짧습니다.");
// Counted as one character by the length rule, so UTF-16 size is not the measure: `Family + "abc"`
// is 14 units but 4 characters.
const QString Family =
    QStringLiteral("👨‍👩‍👧‍👦"); // four people joined by three ZWJ: 11 UTF-16 units

// For example, `repeated(Family, 9)` is 99 UTF-16 units but only 9 characters, which is still one
// short of the body minimum.
QString repeated(const QString &unit, int times)
{
    return unit.repeated(times);
}

} // namespace

class TestFeedbackView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // The opener set in `initTestCase` appends every address the view routes out to this list, so
    // tests can see what would have reached a browser.
    QList<QUrl> m_opened;
    // Valid only after `initTestCase` has created the fixture.
    FakeService &fake() { return m_fixture->service(); }

    // Scripts a 200 JSON answer carrying only the given `url` field.
    void answerUrl(const QString &url)
    {
        fake().setAnswer("PUT", FeedbackPath, ScriptedAnswer::json(200, QJsonObject{{"url", url}}));
    }

    // A form that passes the length rule.
    static void fill(FeedbackView &view, int category)
    {
        // The title is 9 characters and the body well over 10, so both clear the minimums of 5 and
        // 10.
        view.setCategory(category);
        view.setTitleText(QStringLiteral("로그인이 안 돼요"));
        view.setBodyText(QStringLiteral("버튼을 눌러도 아무 일도 일어나지 않습니다."));
    }

    static void submitAndWait(FeedbackView &view)
    {
        view.submit();
        QVERIFY(view.sending());
        QTRY_VERIFY(!view.sending());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        // Returning true reports every open as successful, so any refusal seen in `openResult`
        // comes from the view's own check of the address.
        UrlRouter::shared().setBrowserOpener([this](const QUrl &url) {
            m_opened << url;
            return true;
        });
    }
    void init()
    {
        // Without this reset, one test's scripted answer, request count or opened link would carry
        // over into the next.
        fake().clearRoutes();
        fake().clearRequests();
        m_opened.clear();
    }

    // Characters are what a reader counts: grapheme clusters, spaces and line breaks included.
    void lengthRule_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("sends");

        // Exactly 10 syllables, the smallest body that passes; the rows show that the title needs
        // at least 5.
        const QString ten = QStringLiteral("가나다라마바사아자차");
        QTest::newRow("4 syllables") << QStringLiteral("가나다라") << ten << false;
        QTest::newRow("5 syllables, 10 syllables") << QStringLiteral("가나다라마") << ten << true;
        QTest::newRow("body of 9") << QStringLiteral("충분히 긴 제목입니다") << ten.left(9) << false;
        QTest::newRow("empty") << QString() << QString() << false;
        // Family plus `abc` is 1 + 3 = 4 characters, one short of the title minimum.
        QTest::newRow("family emoji is one, 4 in all") << Family + QStringLiteral("abc") << ten << false;
        QTest::newRow("family emoji is one, 5 in all") << Family + QStringLiteral("abcd") << ten << true;
        QTest::newRow("9 family emoji body") << ten << repeated(Family, 9) << false;
        QTest::newRow("10 family emoji body") << ten << repeated(Family, 10) << true;
        // Each flag is a pair of regional indicators that reads as one character, so this title is
        // 4 characters although it holds 8 code points.
        QTest::newRow("4 flags") << repeated(QStringLiteral("🇰🇷"), 4) << ten << false;
        // Each thumb with its skin-tone modifier is one character, and the `!` makes 5.
        QTest::newRow("4 skin-toned thumbs and one")
            << repeated(QStringLiteral("👍🏽"), 4) + QStringLiteral("!") << ten << true;
        // Conjoining jamo: each initial + medial pair is one syllable on screen.
        QTest::newRow("4 jamo syllables") << repeated(QStringLiteral("\u1100\u1161"), 4) << ten << false;
        QTest::newRow("5 jamo syllables") << repeated(QStringLiteral("\u1100\u1161"), 5) << ten << true;
        // Whitespace counts and is not trimmed: five spaces pass as a title and ten as a body.
        QTest::newRow("five spaces, ten spaces")
            << QStringLiteral("     ") << QStringLiteral("          ") << true;
        QTest::newRow("line breaks count")
            << QStringLiteral("a\nb\nc") << QStringLiteral("\n\n\n\n\n\n\n\n\n\n") << true;
        QTest::newRow("nine line breaks")
            << QStringLiteral("제목입니다") << QStringLiteral("\n\n\n\n\n\n\n\n\n") << false;
    }
    void lengthRule()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(bool, sends);
        // Scripted for every row so that the rows that do send get a 200.
        answerUrl(QStringLiteral("https://github.com/zarn/feedback/issues/1"));
        FeedbackView view;
        view.setTitleText(title);
        view.setBodyText(body);

        view.submit();
        // The length check runs inside `submit()`, so a refused form never enters the sending
        // state.
        QCOMPARE(view.sending(), sends);
        if (sends) {
            QTRY_VERIFY(!view.sending());
            QCOMPARE(fake().count("PUT", FeedbackPath), 1);
            QVERIFY(!view.presentError());
        } else {
            QVERIFY(view.presentError());
            QCOMPARE(view.errorMessage(), TooShort);
            QCOMPARE(view.titleText(), title); // nothing trimmed or cleared
            QVERIFY(RequestSentinel::flush(fake()));
            QCOMPARE(fake().count("PUT", FeedbackPath), 0);
        }
    }

    void bodySentAndFormCleared()
    {
        // A known version makes the first line of the device block checkable as "앱 버전: 9.8.7".
        ZARNClient::setAppVersion(QStringLiteral("9.8.7"));
        answerUrl(QStringLiteral("https://github.com/zarn/feedback/issues/7"));
        FeedbackView view;
        view.show(); // builds the device block
        fill(view, 2);
        // Captured before submitting because a successful send clears the field.
        const QString body = view.bodyText();
        QAction *send = view.findChild<QAction *>(QStringLiteral("sendAction"));
        QVERIFY(send);

        view.submit();
        // The send action stays disabled while the request is in flight and is enabled again once
        // it ends.
        QVERIFY(!send->isEnabled());
        QCOMPARE(view.titleText(), QStringLiteral("로그인이 안 돼요")); // the prefix never shows in the field
        QTRY_VERIFY(!view.sending());
        QVERIFY(send->isEnabled());

        const auto request = fake().last("PUT", FeedbackPath);
        QVERIFY(request);
        const QJsonObject sent = request->json().toObject();
        // Exactly three fields are sent: the category as a number, the prefixed title and the
        // content.
        QCOMPARE(sent.size(), 3);
        QVERIFY(sent.value("category").isDouble());
        QCOMPARE(sent.value("category").toInteger(), 2);
        // The platform prefix is added only to the title that is sent.
        QCOMPARE(sent.value("title").toString(), QStringLiteral("[iOS/macOS] 로그인이 안 돼요"));
        const QString content = sent.value("content").toString();
        QVERIFY(content.startsWith(body + QStringLiteral("\n\n**기기 정보**\n")));
        // After the body and the header, the block has four lines. The model line is checked only
        // by its prefix because its value depends on the machine running the test.
        const QStringList block =
            content.mid(body.size() + QStringLiteral("\n\n**기기 정보**\n").size()).split('\n');
        QCOMPARE(block.size(), 4);
        QCOMPARE(block[0], QStringLiteral("앱 버전: 9.8.7"));
        QCOMPARE(block[1], QStringLiteral("OS: macOS"));
        QCOMPARE(block[2], QStringLiteral("OS 버전: ") + QSysInfo::prettyProductName());
        QVERIFY(block[3].startsWith(QStringLiteral("모델: ")));

        // Success: the address, the alert, and a fresh form on "버그".
        QCOMPARE(view.resultUrl(), QStringLiteral("https://github.com/zarn/feedback/issues/7"));
        QVERIFY(view.presentResult());
        QCOMPARE(view.titleText(), QString());
        QCOMPARE(view.bodyText(), QString());
        QCOMPARE(view.category(), 0);
        QVERIFY(!view.presentError());
    }

    // Keyboard only, as the window sets it up: Tab from the form reaches the send button, and Return
    // presses it as Space does.
    void sendFromTheKeyboard()
    {
        answerUrl(QStringLiteral("https://github.com/zarn/feedback/issues/8"));
        FeedbackView view;
        KeyboardAccess::install(&view);
        view.show();
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowActive(&view));
        fill(view, 2);
        // The toolbar's widget for `sendAction` is the button that can take focus. The loop caps
        // Tab presses at 10, so a focus chain that never reaches the button fails at the compare
        // instead of looping forever.
        QWidget *send = view.findChild<QToolBar *>()->widgetForAction(
            view.findChild<QAction *>(QStringLiteral("sendAction")));
        QVERIFY(send);
        view.findChild<QPlainTextEdit *>()->setFocus();
        for (int tabs = 0; tabs < 10 && QApplication::focusWidget() != send; ++tabs)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), send);

        // Return is sent to the focused toolbar button itself, not to the form.
        QTest::keyClick(send, Qt::Key_Return);
        QVERIFY(view.sending());
        QTRY_VERIFY(!view.sending());
        QCOMPARE(fake().count("PUT", FeedbackPath), 1);
    }

    // The category picker reads as its label with its choice; the fields by their labels.
    void screenReaderNamesEachField()
    {
        ComboBoxAccessible::install(); // as the window does
        FeedbackView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(accessibleOfRole(&view, QStringLiteral("ComboBox")), QStringList{QStringLiteral("항목 = 버그")});
        // Only the first editable text, the title field, is checked by name.
        QCOMPARE(accessibleOfRole(&view, QStringLiteral("EditableText")).mid(0, 1), QStringList{QStringLiteral("제목")});
    }

    void deviceBlock_data()
    {
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<QVariant>("model");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all known") << QVariant(QStringLiteral("2.2.0"))
                                   << QVariant(QStringLiteral("ThinkPad X1"))
                                   << QStringLiteral(
                                          "앱 버전: 2.2.0\nOS: macOS\nOS 버전: Debian 12\n모델: ThinkPad X1");
        // A missing version reads "불명", while a missing model leaves nothing after "모델: ".
        QTest::newRow("no version") << QVariant() << QVariant(QStringLiteral("ThinkPad X1"))
                                    << QStringLiteral(
                                           "앱 버전: 불명\nOS: macOS\nOS 버전: Debian 12\n모델: ThinkPad X1");
        QTest::newRow("no model") << QVariant(QStringLiteral("2.2.0")) << QVariant()
                                  << QStringLiteral("앱 버전: 2.2.0\nOS: macOS\nOS 버전: Debian 12\n모델: ");
    }
    void deviceBlock()
    {
        QFETCH(QVariant, version);
        QFETCH(QVariant, model);
        QFETCH(QString, expected);
        // A null QVariant in the data table stands for an absent value and becomes `nullopt`.
        const auto optional = [](const QVariant &v) {
            return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
        };
        QCOMPARE(
            FeedbackView::deviceInfoText(optional(version), QStringLiteral("Debian 12"), optional(model)),
            expected);
    }

    void versionAbsentReadsUnknown()
    {
        // The version is cleared and the block is collected directly, without showing the view.
        ZARNClient::setAppVersion(std::nullopt);
        FeedbackView view;
        view.collectDeviceInfo();
        QVERIFY(view.deviceInfo().startsWith(QStringLiteral("앱 버전: 불명\n")));
    }

    void errorTable_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("expected");
        // Builds a JSON body whose `message` may be any JSON value, not only a string.
        const auto code = [](int status, const QJsonValue &message) {
            return ScriptedAnswer::json(status, QJsonObject{{"message", message}});
        };
        QTest::newRow("400 invalid_request")
            << code(400, "invalid_request") << QStringLiteral("제목이 필요합니다.");
        QTest::newRow("400 invalid_category")
            << code(400, "invalid_category") << QStringLiteral("유효하지 않은 항목입니다.");
        QTest::newRow("400 too_long") << code(400, "too_long") << QStringLiteral("요청이 너무 깁니다.");
        QTest::newRow("400 too_short") << code(400, "too_short") << QStringLiteral("요청이 너무 짧습니다.");
        QTest::newRow("400 other code") << code(400, "spam") << QStringLiteral("알 수 없는 오류 코드: spam");
        // Codes are matched case-sensitively, so the upper-case form is unknown.
        QTest::newRow("400 case differs")
            << code(400, "TOO_SHORT") << QStringLiteral("알 수 없는 오류 코드: TOO_SHORT");
        // A non-string message is printed as its JSON text, for example `42` or `true`.
        QTest::newRow("400 number") << code(400, 42) << QStringLiteral("알 수 없는 오류 코드: 42");
        QTest::newRow("400 flag") << code(400, true) << QStringLiteral("알 수 없는 오류 코드: true");
        // A missing message, or a body that is not JSON, leaves nothing after the colon.
        QTest::newRow("400 no message")
            << ScriptedAnswer::json(400, QJsonObject{}) << QStringLiteral("알 수 없는 오류 코드: ");
        QTest::newRow("400 not JSON") << ScriptedAnswer::raw(400, "Bad Request", "text/plain")
                                      << QStringLiteral("알 수 없는 오류 코드: ");
        QTest::newRow("500 server_error") << code(500, "server_error") << QStringLiteral("서버 오류입니다.");
        QTest::newRow("500 github_error")
            << code(500, "github_error")
            << QStringLiteral("GitHub에 피드백을 등록하지 못했습니다. 관리자에게 문의하세요.");
        QTest::newRow("500 other code")
            << code(500, "db_down") << QStringLiteral("알 수 없는 서버 오류 코드: db_down");
        // On 500, anything other than a known string code falls back to the generic server error,
        // unlike on 400 where unknown codes are echoed.
        QTest::newRow("500 without body") << ScriptedAnswer::empty(500) << QStringLiteral("서버 오류입니다.");
        QTest::newRow("500 number") << code(500, 7) << QStringLiteral("서버 오류입니다.");
        QTest::newRow("500 no message")
            << ScriptedAnswer::json(500, QJsonObject{{"error", "x"}}) << QStringLiteral("서버 오류입니다.");
        // Statuses other than 400 and 500 give the generic message. So does a 200 without JSON, or
        // a connection dropped without an answer.
        QTest::newRow("401") << code(401, "unauthorized")
                             << QStringLiteral("알 수 없는 오류가 발생했습니다.");
        QTest::newRow("201") << ScriptedAnswer::json(201, QJsonObject{{"url", "https://github.com/x"}})
                             << QStringLiteral("알 수 없는 오류가 발생했습니다.");
        QTest::newRow("200 not JSON") << ScriptedAnswer::raw(200, "ok", "text/plain")
                                      << QStringLiteral("알 수 없는 오류가 발생했습니다.");
        QTest::newRow("connection reset after the request")
            << ScriptedAnswer::resetUnanswered() << QStringLiteral("알 수 없는 오류가 발생했습니다.");
    }
    void errorTable()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, expected);
        fake().setAnswer("PUT", FeedbackPath, answer);
        FeedbackView view;
        // Category 1 is not the reset value of 0, so the check below shows the form was kept
        // rather than cleared.
        fill(view, 1);

        submitAndWait(view);
        QVERIFY(view.presentError());
        QCOMPARE(view.errorMessage(), expected);
        QVERIFY(!view.presentResult());
        // The failure is reported after the last copy the client would send: the service got one.
        QCOMPARE(fake().count("PUT", FeedbackPath), 1);
        // Kept for a corrected second try.
        QCOMPARE(view.category(), 1);
        QCOMPARE(view.titleText(), QStringLiteral("로그인이 안 돼요"));
        QVERIFY(!view.bodyText().isEmpty());
    }

    // Only web addresses leave the app; anything else the service sends is refused with the alert.
    void openResult_data()
    {
        QTest::addColumn<QJsonValue>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << QJsonValue("https://github.com/zarn/feedback/issues/3") << true;
        QTest::newRow("http") << QJsonValue("http://github.com/zarn/feedback/issues/3") << true;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("does not parse") << QJsonValue("https://git hub.com/x") << false;
        QTest::newRow("javascript") << QJsonValue("javascript:alert(1)") << false;
        QTest::newRow("file") << QJsonValue("file:///etc/passwd") << false;
        QTest::newRow("app link") << QJsonValue("zarnapp://open/setting") << false;
    }
    void openResult()
    {
        QFETCH(QJsonValue, url);
        QFETCH(bool, opens);
        QJsonObject answer;
        // An undefined value means the field is left out of the answer. `url.toString()` is then
        // empty, and that is what `resultUrl()` is compared with.
        if (!url.isUndefined())
            answer.insert("url", url);
        fake().setAnswer("PUT", FeedbackPath, ScriptedAnswer::json(200, answer));
        FeedbackView view;
        fill(view, 0);
        submitAndWait(view);
        // The raw string is stored even for addresses that will be refused; the scheme is checked
        // only when the user asks to open it.
        QCOMPARE(view.resultUrl(), url.toString());

        auto *alert = view.findChild<QMessageBox *>(QStringLiteral("resultAlert"));
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("피드백을 제출했습니다."));
        // The alert says what the service's answer is for; it does not print the address.
        QVERIFY(alert->informativeText().isEmpty());
        // Plain text keeps an address or markup from the service from being rendered as a link in
        // the alert.
        for (QLabel *label : alert->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QPushButton *show = nullptr;
        QStringList labels;
        for (QAbstractButton *button : alert->buttons()) {
            labels << button->text();
            if (button->text() == QStringLiteral("피드백 보기"))
                show = qobject_cast<QPushButton *>(button);
        }
        QCOMPARE(buttonTextsOnEveryDesktop(alert), QStringList({QStringLiteral("확인"), QStringLiteral("피드백 보기")}));
        // Escape maps to "확인", so dismissing the alert never opens the address.
        QCOMPARE(alert->escapeButton()->text(), QStringLiteral("확인"));

        // Pressing "피드백 보기" closes the result alert in every case. The view then either routes the
        // address out or raises the "링크를 열 수 없습니다." error.
        show->click();
        QVERIFY(!view.presentResult());
        if (opens) {
            // Exactly one address, the one from the answer, reaches the opener.
            QCOMPARE(m_opened, QList<QUrl>{QUrl(url.toString())});
            QVERIFY(!view.presentError());
        } else {
            QVERIFY(m_opened.isEmpty());
            QVERIFY(view.presentError());
            QCOMPARE(view.errorMessage(), QStringLiteral("링크를 열 수 없습니다."));
        }
    }
};

QTEST_MAIN(TestFeedbackView)
#include "TestFeedbackView.moc"
