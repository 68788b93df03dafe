/*
 * Builds UserInfoView over a UserService holding a sample student and checks what the view shows
 * and does. It covers labelled fields found by object name, updates when the service's user
 * changes, an avatar address that the tests expect from the email trimmed and lower-cased, the
 * avatar request and its failures, the alert that opens the profile page, keyboard and
 * screen-reader reach, and logout. Network work goes to the fake service from ServiceFixture. URL
 * opening is redirected into m_opened by the opener installed once in initTestCase. init() drops
 * the fake's routes, recorded requests and the opened list, so each test's counts start at zero.
 */
#include "app/signin/UserInfoView.h"
#include "client/AuthManager.h"
#include "client/TokenStore.h"
#include "client/UserService.h"
#include "platform/UrlRouter.h"
#include "support/DialogButtons.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QAccessible>
#include <QtTest>

namespace {

// sha256("student@example.org")
const QByteArray StudentHash = "32f62eb343aaa24667d17cf553cc001b2ab4b561dcbcccaf197b39c0ac95c434";

// One student record for all tests; only the email varies, and the default email is the one whose
// hash StudentHash holds. grade, cls and classNum (2, 3, 15) make the tooltip checked in fields().
User student(const QString &email = QStringLiteral("student@example.org"))
{
    User user;
    user.email = email;
    user.studentId = QStringLiteral("20315");
    user.name = QStringLiteral("홍길동");
    user.joinedYear = 2023;
    user.grade = 2;
    user.cls = 3;
    user.classNum = 15;
    user.phoneNumber = QStringLiteral("010-1234-5678");
    user.sex = QStringLiteral("m");
    return user;
}

// A null QVariant becomes nullopt and anything else its string, so data rows can tell "missing"
// (QVariant()) from "empty" (QVariant("")).
std::optional<QString> optional(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
}

// Encodes a 4x4 red image as PNG in memory, a real decodable picture for the fake to serve as the
// avatar; the QBuffer writes into bytes, which holds the file once save returns.
QByteArray pngPicture()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestUserInfoView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // Every URL the view asked to open, gathered by the opener from initTestCase instead of a
    // browser.
    QList<QUrl> m_opened;
    FakeService &fake() { return m_fixture->service(); }

    // Finds a label by object name; a missing one yields "<missing name>", so QCOMPARE prints
    // which label was absent instead of dereferencing null.
    static QString shown(const UserInfoView &view, const char *name)
    {
        auto *label = view.findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        // Loads the token store once, before any view exists.
        runTask(TokenStore::instance().load());
        // Reports every open as successful and only records the URL.
        UrlRouter::shared().setBrowserOpener([this](const QUrl &url) {
            m_opened << url;
            return true;
        });
    }
    void init()
    {
        // Routes are cleared as well as requests, so no answer scripted by an earlier test carries
        // over.
        fake().clearRoutes();
        fake().clearRequests();
        m_opened.clear();
    }

    // "m" and "f" map to the two sex labels, while anything else, capital "M" or empty, shows
    // none. A phone number is shown untouched, trailing blank included, unless it is missing,
    // empty or only whitespace ("   ", "\n"), which also show none.
    void fields_data()
    {
        QTest::addColumn<QVariant>("sex");
        QTest::addColumn<QVariant>("phone");
        QTest::addColumn<QVariant>("parentPhone");
        QTest::addColumn<QString>("sexShown");
        QTest::addColumn<QString>("phoneShown");
        QTest::addColumn<QString>("parentPhoneShown");
        const QString none = QStringLiteral("(등록되지 않음)");
        QTest::newRow("m, both numbers, trailing blank kept")
            << QVariant("m") << QVariant("010-1234-5678") << QVariant("010-9876-5432 ")
            << QStringLiteral("남") << QStringLiteral("010-1234-5678") << QStringLiteral("010-9876-5432 ");
        QTest::newRow("f, numbers missing")
            << QVariant("f") << QVariant() << QVariant() << QStringLiteral("여") << none << none;
        QTest::newRow("sex missing, blank numbers")
            << QVariant() << QVariant("   ") << QVariant("\n") << none << none << none;
        QTest::newRow("capital M") << QVariant("M") << QVariant("") << QVariant() << none << none << none;
        QTest::newRow("empty sex") << QVariant("") << QVariant() << QVariant() << none << none << none;
    }
    void fields()
    {
        QFETCH(QVariant, sex);
        QFETCH(QVariant, phone);
        QFETCH(QVariant, parentPhone);
        QFETCH(QString, sexShown);
        QFETCH(QString, phoneShown);
        QFETCH(QString, parentPhoneShown);
        User user = student();
        user.sex = optional(sex);
        user.phoneNumber = optional(phone);
        user.parentPhoneNumber = optional(parentPhone);
        UserService service;
        service.setUser(user);
        // The view is built after the service holds the user, so its labels are read without
        // show().
        UserInfoView view(service);

        QCOMPARE(view.windowTitle(), QStringLiteral("사용자 정보"));
        QCOMPARE(shown(view, "headline"), QStringLiteral("20315 홍길동"));
        QCOMPARE(shown(view, "headerEmail"), QStringLiteral("student@example.org"));
        QCOMPARE(shown(view, "nameValue"), QStringLiteral("홍길동"));
        QCOMPARE(shown(view, "emailValue"), QStringLiteral("student@example.org"));
        QCOMPARE(shown(view, "studentIdValue"), QStringLiteral("20315"));
        // The tooltip is built from grade, cls and classNum: 2, 3, 15.
        QCOMPARE(view.findChild<QLabel *>("studentIdValue")->toolTip(), QStringLiteral("2학년 3반 15번"));
        QCOMPARE(shown(view, "joinedYearValue"), QStringLiteral("2023"));
        QCOMPARE(shown(view, "sexValue"), sexShown);
        QCOMPARE(view.findChild<QLabel *>("sexValue")->toolTip(),
                 QStringLiteral("자습 신청 페이지에서만 사용되는 정보입니다."));
        QCOMPARE(shown(view, "phoneValue"), phoneShown);
        QCOMPARE(shown(view, "parentPhoneValue"), parentPhoneShown);
    }

    void followsTheSession()
    {
        UserService service;
        service.setUser(student());
        UserInfoView view(service);
        // Shown first, because isVisible() is false for every widget of an unshown window.
        view.show();
        QVERIFY(view.findChild<QPushButton *>("logoutButton")->isVisible());

        User changed = student();
        changed.name = QStringLiteral("<b>김민수</b>");
        service.setUser(changed);
        QCOMPARE(shown(view, "nameValue"), QStringLiteral("<b>김민수</b>"));
        // The name carries markup; PlainText format means the tags appear as text instead of
        // styling the label.
        QCOMPARE(view.findChild<QLabel *>("nameValue")->textFormat(), Qt::PlainText);

        // No record: an empty list.
        service.setUser(std::nullopt);
        // With no user, the logout button and the value labels are hidden.
        QVERIFY(!view.findChild<QPushButton *>("logoutButton")->isVisible());
        QVERIFY(!view.findChild<QLabel *>("nameValue")->isVisible());
    }

    // Emails that differ only by surrounding whitespace or letter case map to the same hash. An
    // empty or whitespace-only email gives no address at all.
    void avatarAddress_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("hash");
        QTest::newRow("as is") << QStringLiteral("student@example.org") << QString::fromLatin1(StudentHash);
        QTest::newRow("blanks and capitals")
            << QStringLiteral(" Student@Example.ORG ") << QString::fromLatin1(StudentHash);
        QTest::newRow("tab and line break")
            << QStringLiteral("\tSTUDENT@EXAMPLE.ORG\n") << QString::fromLatin1(StudentHash);
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blanks only") << QStringLiteral("  \n ") << QString();
    }
    void avatarAddress()
    {
        QFETCH(QString, email);
        QFETCH(QString, hash);
        UserService service;
        service.setUser(student(email));
        UserInfoView view(service);
        QVERIFY(!view.avatarURL()); // worked out when the page comes into view
        view.show();
        // No hash expected: neither an address nor a picture, even after show().
        if (hash.isEmpty()) {
            QVERIFY(!view.avatarURL());
            QVERIFY(!view.hasAvatarPicture());
            return;
        }
        QVERIFY(view.avatarURL());
        QCOMPARE(view.avatarURL()->toString(QUrl::FullyEncoded), QStringLiteral("https://") + fake().host() +
                                                                     QStringLiteral("/avatar/") + hash +
                                                                     QStringLiteral("?d=retro&f=n"));
    }

    void avatarRequestCarriesNoToken()
    {
        // A token is set so its absence from the avatar request means something; it is cleared at
        // the end for the tests that follow.
        AuthManager::shared().setAccessToken(QStringLiteral("t"));
        const QByteArray path = "/avatar/" + StudentHash;
        fake().setAnswer("GET", path, ScriptedAnswer::raw(200, pngPicture(), "image/png"));
        UserService service;
        // The untrimmed, mixed-case email still reaches /avatar/ + StudentHash.
        service.setUser(student(QStringLiteral(" Student@Example.ORG ")));
        UserInfoView view(service);
        QSignalSpy finished(&view, &UserInfoView::avatarFinished);
        view.show();
        // avatarFinished arrives when the picture request ends, on success here and on failure in
        // failedPictureKeepsTheIndicator.
        QVERIFY(finished.wait());
        QVERIFY(view.hasAvatarPicture());

        const auto request = fake().last("GET", path);
        QVERIFY(request);
        QCOMPARE(request->target, path + "?d=retro&f=n");
        // The picture request carries neither the session's Authorization nor its Device-Id
        // header.
        QVERIFY(!request->hasHeader("Authorization"));
        QVERIFY(!request->hasHeader("Device-Id"));
        AuthManager::shared().setAccessToken(std::nullopt);
    }

    void failedPictureKeepsTheIndicator_data()
    {
        using Ending = ScriptedAnswer::Ending;
        // Three failures: a 404 with a JSON body, half the PNG then close, and a reset after 8
        // bytes.
        QTest::addColumn<ScriptedAnswer>("answer");
        const ScriptedAnswer picture = ScriptedAnswer::raw(200, pngPicture(), "image/png");
        QTest::newRow("not found") << ScriptedAnswer::json(404, QJsonObject{{"message", "not_found"}});
        QTest::newRow("cut off") << ScriptedAnswer::cutOff(picture, picture.body.size() / 2, Ending::Close);
        QTest::newRow("reset") << ScriptedAnswer::cutOff(picture, 8, Ending::Reset);
    }
    void failedPictureKeepsTheIndicator()
    {
        QFETCH(ScriptedAnswer, answer);
        fake().setAnswer("GET", "/avatar/" + StudentHash, answer);
        UserService service;
        service.setUser(student());
        UserInfoView view(service);
        QSignalSpy finished(&view, &UserInfoView::avatarFinished);
        view.show();
        QVERIFY(finished.wait());
        QVERIFY(!view.hasAvatarPicture());
        // One request only: a failed picture is not asked for again.
        QCOMPARE(fake().count("GET", "/avatar/" + StudentHash), 1);
    }

    // A refresh of the record that breaks off leaves the page showing the record it had.
    void failedRefreshKeepsTheRecord_data()
    {
        using Ending = ScriptedAnswer::Ending;
        // The other record would change every field, so any partial apply would show. Rows: 25
        // bytes then close, a reset before any byte, and a 500.
        QTest::addColumn<ScriptedAnswer>("answer");
        QJsonObject other{{"email", "other@example.org"}, {"student_id", "20316"}, {"name", "김민수"}};
        QTest::newRow("cut off") << ScriptedAnswer::cutOff(ScriptedAnswer::json(200, other), 25, Ending::Close);
        QTest::newRow("reset") << ScriptedAnswer::cutOff(ScriptedAnswer::json(200, other), 0, Ending::Reset);
        QTest::newRow("server error") << ScriptedAnswer::json(500, QJsonObject{});
    }
    void failedRefreshKeepsTheRecord()
    {
        QFETCH(ScriptedAnswer, answer);
        fake().setAnswer("GET", "/api/v1/userinfo", answer);
        UserService service;
        service.setUser(student());
        UserInfoView view(service);
        view.show();
        // refreshUser must throw a std::exception for each row and leave the view on the old
        // student.
        QVERIFY_THROWS_EXCEPTION(std::exception, runTask(service.refreshUser()));
        QCOMPARE(fake().count("GET", "/api/v1/userinfo"), 1);
        // The refreshing flag returns to false even when the refresh failed.
        QVERIFY(!service.isRefreshing());
        QCOMPARE(shown(view, "headline"), QStringLiteral("20315 홍길동"));
        QCOMPARE(shown(view, "emailValue"), QStringLiteral("student@example.org"));
        QCOMPARE(shown(view, "phoneValue"), QStringLiteral("010-1234-5678"));
        QVERIFY(view.findChild<QLabel *>("nameValue")->isVisible());
        QVERIFY(view.findChild<QPushButton *>("logoutButton")->isVisible());
    }

    void avatarClickOffersTheProfilePage()
    {
        UserService service;
        service.setUser(student(QStringLiteral(" Student@Example.ORG ")));
        UserInfoView view(service);
        view.show();
        // The click goes to the widget named "avatar"; the alert is then looked up among the
        // view's children by object name.
        QTest::mouseClick(view.findChild<QWidget *>("avatar"), Qt::LeftButton);
        auto *alert = view.findChild<QMessageBox *>("gravatarAlert");
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("프로필 사진 변경"));
        // The address as stored, not normalised.
        QCOMPARE(alert->text(),
                 QStringLiteral(
                     "프로필 사진을 변경하려면 아래의 '확인' 링크를 누르고 이메일 칸에  Student@Example.ORG "
                     "을(를) 입력합니다.\n다른 학생이 프로필 사진을 확인할 수 있으니 주의하세요."));
        // PlainText, so an email holding markup is printed, not rendered.
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        // In this order whatever the desktop; "취소" is the cancel button, "확인" the default.
        QCOMPARE(buttonTextsOnEveryDesktop(alert), QStringList({"확인", "취소"}));
        QCOMPARE(alert->escapeButton()->text(), QStringLiteral("취소"));
        QCOMPARE(alert->defaultButton()->text(), QStringLiteral("확인"));
        // The confirm button is found by its text among all buttons and clicked; the view must
        // then open the service host's /profile page.
        QAbstractButton *confirm = nullptr;
        for (QAbstractButton *button : alert->buttons()) {
            if (button->text() == QStringLiteral("확인"))
                confirm = button;
        }
        QVERIFY(confirm);
        confirm->click();
        QCOMPARE(m_opened,
                 QList<QUrl>{QUrl(QStringLiteral("https://") + fake().host() + QStringLiteral("/profile"))});
    }

    // Without a mouse: Tab reaches the picture, Return or Space offers the profile page, and a screen
    // reader says what the picture does.
    void avatarFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void avatarFromTheKeyboard()
    {
        QFETCH(int, key);
        UserService service;
        service.setUser(student());
        UserInfoView view(service);
        view.show();
        view.activateWindow();
        // Keyboard focus needs the window to be active; otherwise Tab presses would not move
        // focus.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto *avatar = view.findChild<QWidget *>("avatar");
        QVERIFY(avatar);
        QWidget *reached = nullptr;
        // Presses Tab at most ten times from whatever has focus, or from the view when nothing
        // has, until focus lands on the avatar; if ten presses never reach it, the QCOMPARE below
        // fails.
        for (int i = 0; i < 10 && reached != avatar; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Tab);
            reached = QApplication::focusWidget();
        }
        QCOMPARE(reached, avatar);

        // The accessible interface must present the avatar as a button named with the alert's
        // title.
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(avatar);
        QVERIFY(spoken);
        QCOMPARE(spoken->role(), QAccessible::Button);
        QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("프로필 사진 변경"));

        QTest::keyClick(avatar, Qt::Key(key));
        // QTRY_VERIFY polls up to 5 s, since the alert may appear after the key event returns.
        QTRY_VERIFY(view.findChild<QMessageBox *>("gravatarAlert"));
        QCOMPARE(view.findChild<QMessageBox *>("gravatarAlert")->windowTitle(), QStringLiteral("프로필 사진 변경"));
    }

    void logoutSignsOutAtOnce()
    {
        UserService service;
        // A signed-in state is set up in both the service and AuthManager, with loading finished,
        // so each effect of the click can be seen: loading on again, logged out, and the token
        // empty in both.
        service.setAccessToken(QStringLiteral("abc"));
        AuthManager::shared().setAccessToken(QStringLiteral("abc"));
        service.setIsLoading(false);
        service.setUser(student());
        UserInfoView view(service);
        view.findChild<QPushButton *>("logoutButton")->click();
        QVERIFY(service.isLoading());
        QVERIFY(!service.loggedIn());
        QCOMPARE(service.accessToken(), QString());
        QVERIFY(!AuthManager::shared().accessToken());
    }
};

QTEST_MAIN(TestUserInfoView)
#include "TestUserInfoView.moc"
