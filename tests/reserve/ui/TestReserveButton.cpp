// The seat button: what each cell shows and allows in each window state, what a click sends to the fake
// service, the context menu of the own seat, and the texts of a request's outcome.

#include "../ReserveTestData.h"
#include "ManualDelays.h"
#include "client/FetcherError.h"
#include "client/ReserveError.h"
#include "client/TransportError.h"
#include "client/ZARNClient.h"
#include "reserve/ui/ReserveButton.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QAccessible>
#include <QMenu>
#include <QTextDocument>
#include <QtTest>

#include <memory>

using namespace ReserveTestData;
using namespace std::chrono_literals;

// Checks ReserveButton against a ReserveService loaded with a fixed day and a fake HTTP service
// from ServiceFixture. Each test builds a service in one window state through makeService, then a
// button for one seat and its occupant. It then checks what the button shows (enabled, highlight,
// label, tooltip, spoken name, context menu) or what a click, key or menu action POSTs to the
// day's reservation path. init clears the fake's routes and recorded requests before each test, so
// an answer set with setAnswer holds for that test only. ManualDelays lets penalty and result
// timing move only through advance. Declaring ReserveState a metatype lets it serve as a data
// column.
Q_DECLARE_METATYPE(ReserveState)

class TestReserveButton : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // A fixed clock: every service here reads its time from this value, so window states never
    // depend on the real clock, and its date matches the 20240305 in the reservation path.
    const QDateTime m_now = QDateTime::fromString(QStringLiteral("2024-03-05T00:00:00.000Z"), Qt::ISODateWithMs);
    // The POST path for m_now's day; every request count and body check in this file looks only at
    // this path.
    const QByteArray m_reservePath = "/api/v1/reservations/20240305";

    // Valid only after initTestCase has made the fixture.
    FakeService &fake() { return m_fixture->service(); }

    // The day loaded with 홍길동 on a106 and the own student on a102, in the given window state.
    std::unique_ptr<ReserveService> makeService(ReserveState state)
    {
        // The time source captures this, so the service must not outlive the test object; it is
        // destroyed at the end of each test function.
        auto s = std::make_unique<ReserveService>(offlineRealtime(), [this] { return m_now; });
        s->setDate(m_now);
        ReserveDataResponse snapshot = snapshotRecord(5, QStringLiteral("a106=홍길동 a102=이하늘"));
        // The snapshot's streak is replaced by the change_streak of a successful answer: with the
        // limit of 10, an answer of 4 gives "6회 더 변경 가능" and an answer of 10 gives "0회".
        snapshot.changeStreak = 3;
        s->applyFetchResult(snapshot, m_now);
        s->setReserveState(state);
        return s;
    }

    // Everything sent before this has reached the fake, whichever connection carried it.
    void flushRequests() { QVERIFY(RequestSentinel::flush(fake())); }

private Q_SLOTS:
    // One fixture serves every test; only its routes and recorded requests are reset per test, in
    // init.
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    void init()
    {
        // Without this, an answer scripted by an earlier test would answer this one.
        fake().clearRoutes();
        // Request counts below start from zero, so a count of 0 or 1 refers to this test alone.
        fake().clearRequests();
    }

    void matrix_data()
    {
        QTest::addColumn<QString>("seat");
        QTest::addColumn<ReserveState>("state");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("green");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tooltip");

        const QString free = QStringLiteral("a101");
        const QString taken = QStringLiteral("a106");
        const QString takenTip = QStringLiteral("a106: 20231 홍길동");
        const struct {
            const char *name;
            ReserveState state;
        } states[] = {{"none", ReserveState::none},
                      {"waiting", ReserveState::waiting},
                      {"started", ReserveState::started},
                      {"ended", ReserveState::ended}};
        for (const auto &st : states) {
            // A free seat can be clicked while waiting or started; a click while waiting starts
            // the penalty instead of sending, as clickWhileWaitingLocksOutFiveSeconds checks.
            const bool open = st.state == ReserveState::waiting || st.state == ReserveState::started;
            // Only a free seat in the started state is highlighted, and its label and tooltip are
            // the bare seat id.
            QTest::addRow("free/%s", st.name) << free << st.state << open << (st.state == ReserveState::started)
                                              << free << free;
            // An occupied seat stays enabled in every state, never highlighted, with the
            // occupant's number and name in its tooltip.
            QTest::addRow("occupied/%s", st.name) << taken << st.state << true << false << taken << takenTip;
            // "0" is a place with no seat: disabled in every state, labelled 신청 불가, tooltip "0".
            QTest::addRow("0/%s", st.name) << "0" << st.state << false << false << "신청 불가" << "0";
        }
    }

    void matrix()
    {
        QFETCH(QString, seat);
        QFETCH(ReserveState, state);
        auto s = makeService(state);
        ReserveButton button(*s, seat, s->occupant(seat), false);
        QTEST(button.isEnabled(), "enabled");
        QTEST(button.isHighlighted(), "green");
        QTEST(button.label(), "label");
        QTEST(button.toolTip(), "tooltip");
        // Every cell has the same 80×50 size, whatever it shows.
        QCOMPARE(button.size(), QSize(80, 50));
    }

    // A screen reader names each cell with its state, as the picture shows it to a sighted user.
    void spokenNameSaysTheState_data()
    {
        QTest::addColumn<QString>("seat");
        QTest::addColumn<ReserveState>("state");
        QTest::addColumn<QString>("name");
        QTest::newRow("free, open") << "a101" << ReserveState::started << "a101 빈 좌석";
        QTest::newRow("free, not yet open") << "a101" << ReserveState::waiting << "a101 신청 시간 아님";
        // Before and after the window, a free seat is read with the same words.
        QTest::newRow("free, closed") << "a101" << ReserveState::ended << "a101 신청 시간 아님";
        QTest::newRow("taken") << "a106" << ReserveState::started << "a106 사용 중: 20231 홍길동";
        QTest::newRow("taken, closed") << "a106" << ReserveState::none << "a106 사용 중: 20231 홍길동";
        QTest::newRow("own seat") << "a102" << ReserveState::started << "a102 내 좌석: 20239 이하늘";
        // The place "0" is read without any seat id.
        QTest::newRow("empty place") << "0" << ReserveState::started << "신청 불가";
    }

    void spokenNameSaysTheState()
    {
        QFETCH(QString, seat);
        QFETCH(ReserveState, state);
        auto s = makeService(state);
        ReserveButton button(*s, seat, s->occupant(seat), false);
        // The interface a screen reader queries; null would mean the button exposes nothing to it.
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(&button);
        QVERIFY(spoken);
        QTEST(spoken->text(QAccessible::Name), "name");
    }

    void tooltipShowsNamesAsTyped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("ampersand") << "A&B";
        QTest::newRow("double quote") << "O\"Neil";
        QTest::newRow("markup") << "<b>박</b>";
        QTest::newRow("an entity as typed") << "A&lt;B";
        QTest::newRow("blanks") << "김  민수";
    }

    // What QToolTip shows: the text as markup when Qt takes it for markup, else as it is.
    void tooltipShowsNamesAsTyped()
    {
        QFETCH(QString, name);
        auto s = makeService(ReserveState::started);
        // a103 is not in the loaded day, so the tooltip's name comes only from this occupant,
        // whose number is "2".
        ReserveButton button(*s, QStringLiteral("a103"), MinimalUser{"2", name, std::nullopt}, false);
        const QString tip = button.toolTip();
        QString shown = tip;
        // Mirrors QToolTip: the tip passes whether it is plain text holding the name as typed, or
        // markup that renders back to it.
        if (Qt::mightBeRichText(tip)) {
            QTextDocument document;
            document.setHtml(tip);
            shown = document.toPlainText();
        }
        QCOMPARE(shown, QStringLiteral("a103: 2 ") + name);
        // The spoken name is compared raw, with no markup step, so it must hold the name exactly
        // as typed.
        QCOMPARE(button.accessibleName(), QStringLiteral("a103 사용 중: 2 ") + name);
    }

    void clickWhileWaitingLocksOutFiveSeconds()
    {
        auto s = makeService(ReserveState::waiting);
        ManualDelays delays(*s);
        ReserveButton button(*s, QStringLiteral("a101"), std::nullopt, false);
        // An early click starts the penalty and sends nothing.
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(s->inPenalty());
        delays.advance(3000ms);
        // This click falls inside the penalty and does not restart it: the penalty still ends 3000
        // + 1999 + 1 = 5000 ms after the first click.
        QTest::mouseClick(&button, Qt::LeftButton); // a second early click 3 s later
        delays.advance(1999ms);
        QVERIFY(s->inPenalty());
        delays.advance(1ms); // 5 s after the first click
        QVERIFY(!s->inPenalty());
        QVERIFY(!s->isReserving());
        // Any stray POST has arrived before the count of zero is taken.
        flushRequests();
        QCOMPARE(fake().count("POST", m_reservePath), 0);
    }

    void clickWhileStartedSendsOneRequest()
    {
        fake().setAnswer("POST", m_reservePath,
                         [] {
                             ScriptedAnswer a = ScriptedAnswer::json(200, QJsonObject{{"changed", true}, {"change_streak", 4}});
                             // The 200 ms delay keeps the first request in flight while the next
                             // two clicks arrive.
                             a.delayMs = 200;
                             return a;
                         }());
        auto s = makeService(ReserveState::started);
        ManualDelays delays(*s);
        ReserveButton button(*s, QStringLiteral("a101"), std::nullopt, false);
        ReserveButton other(*s, QStringLiteral("a104"), std::nullopt, false);
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(s->isReserving());
        // Both clicks below come while a request is in flight and send nothing; the count of 1
        // proves it.
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&other, Qt::LeftButton); // one request at a time, whichever seat
        QTRY_VERIFY(s->isReserveSuccessed());
        QCOMPARE(fake().count("POST", m_reservePath), 1);
        // The body names only the seat that was clicked first.
        QCOMPARE(fake().last("POST", m_reservePath)->body, QByteArray(R"({"seat":"a101"})"));
        // 10 − 4 = 6 changes left.
        QCOMPARE(s->successMessage(), QStringLiteral("6회 더 변경 가능"));
        QVERIFY(!s->isReserving());
        // The result falls 1.7 s after it came, with no seat pane involved.
        delays.advance(1699ms);
        QVERIFY(s->isReserveSuccessed());
        // 1699 + 1 = 1700 ms after the answer, the success state clears.
        delays.advance(1ms);
        QVERIFY(!s->isReserveSuccessed());
    }

    void clickOnOccupiedSeatSendsNothing()
    {
        auto s = makeService(ReserveState::started);
        ReserveButton button(*s, QStringLiteral("a106"), s->occupant(QStringLiteral("a106")), false);
        // A click on another's seat in the open window sends nothing and starts no penalty.
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(!s->isReserving());
        QVERIFY(!s->inPenalty());
        flushRequests();
        QCOMPARE(fake().count("POST", m_reservePath), 0);
    }

    void contextMenu_data()
    {
        QTest::addColumn<QString>("seat");
        QTest::addColumn<ReserveState>("state");
        QTest::addColumn<QStringList>("items");
        // Only the own seat in the started state gets "신청 취소" after its header line.
        QTest::newRow("own seat, started") << "a102" << ReserveState::started
                                           << QStringList{"a102: 20239 이하늘", "신청 취소"};
        // Outside the open window the own seat shows its header line only.
        QTest::newRow("own seat, waiting") << "a102" << ReserveState::waiting << QStringList{"a102: 20239 이하늘"};
        QTest::newRow("another's seat, started") << "a106" << ReserveState::started
                                                 << QStringList{"a106: 20231 홍길동"};
        QTest::newRow("empty place") << "0" << ReserveState::started << QStringList{"신청 불가"};
    }

    void contextMenu()
    {
        QFETCH(QString, seat);
        QFETCH(ReserveState, state);
        auto s = makeService(state);
        ReserveButton button(*s, seat, s->occupant(seat), false);
        // The menu has no parent; the unique_ptr owns and deletes it.
        std::unique_ptr<QMenu> menu(button.makeContextMenu(nullptr));
        QStringList items;
        for (QAction *a : menu->actions())
            items << a->text();
        QTEST(items, "items");
    }

    void cancelFromTheMenuSendsNoSeat()
    {
        fake().setAnswer("POST", m_reservePath,
                         ScriptedAnswer::json(200, QJsonObject{{"changed", true}, {"change_streak", 10}}));
        auto s = makeService(ReserveState::started);
        ReserveButton button(*s, QStringLiteral("a102"), s->occupant(QStringLiteral("a102")), false);
        std::unique_ptr<QMenu> menu(button.makeContextMenu(nullptr));
        // The last action of the own seat's menu in the started state is "신청 취소", as
        // contextMenu_data lists.
        menu->actions().last()->trigger();
        QTRY_VERIFY(s->isReserveSuccessed());
        QCOMPARE(fake().count("POST", m_reservePath), 1);
        // A cancel sends a null seat rather than the own seat's id.
        QCOMPARE(fake().last("POST", m_reservePath)->body, QByteArray(R"({"seat":null})"));
        // An answered streak of 10 leaves 10 − 10 = 0 changes.
        QCOMPARE(s->successMessage(), QStringLiteral("0회 더 변경 가능"));
    }

    // The keyboard's way to the menu's "신청 취소": Delete or Backspace on the focused own seat.
    void cancelFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("seat");
        QTest::addColumn<ReserveState>("state");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("sends");
        QTest::newRow("own seat, Delete") << "a102" << ReserveState::started << int(Qt::Key_Delete) << true;
        QTest::newRow("own seat, Backspace") << "a102" << ReserveState::started << int(Qt::Key_Backspace) << true;
        QTest::newRow("own seat, window not open") << "a102" << ReserveState::waiting << int(Qt::Key_Delete)
                                                   << false;
        QTest::newRow("another's seat") << "a106" << ReserveState::started << int(Qt::Key_Delete) << false;
    }

    void cancelFromTheKeyboard()
    {
        QFETCH(QString, seat);
        QFETCH(ReserveState, state);
        QFETCH(int, key);
        QFETCH(bool, sends);
        fake().setAnswer("POST", m_reservePath,
                         ScriptedAnswer::json(200, QJsonObject{{"changed", true}, {"change_streak", 10}}));
        auto s = makeService(state);
        ReserveButton button(*s, seat, s->occupant(seat), false);
        QTest::keyClick(&button, Qt::Key(key));
        // A request starts at once or not at all.
        QCOMPARE(s->isReserving(), sends);
        // Flushing before counting makes a late request count as one.
        if (!sends) {
            flushRequests();
            QVERIFY(!s->isReserving());
            QCOMPARE(fake().count("POST", m_reservePath), 0);
            return;
        }
        QTRY_VERIFY(s->isReserveSuccessed());
        QCOMPARE(fake().count("POST", m_reservePath), 1);
        QCOMPARE(fake().last("POST", m_reservePath)->body, QByteArray(R"({"seat":null})"));
    }

    void errorTexts_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("text");
        // The body is an empty object, so only the status code picks the text.
        const auto status = [](int code) { return ScriptedAnswer::json(code, QJsonObject{}); };
        QTest::newRow("404") << status(404) << "존재하는 좌석이 아닙니다. 앱이 업데이트되었는지 확인하세요.";
        QTest::newRow("451") << status(451) << "이 기기에서 신청할 수 없습니다. 문서를 참고하세요.";
        QTest::newRow("406") << status(406) << "신청할 수 있는 시간이 아닙니다. 시간이 동기화되었는지 확인해 주세요.";
        QTest::newRow("409") << status(409) << "이미 신청된 좌석입니다!";
        QTest::newRow("422") << status(422) << "최대 신청 횟수 한도를 초과했습니다.";
        QTest::newRow("500") << status(500) << "서버 오류가 발생했습니다. 재시도해 주세요.";
        QTest::newRow("401") << status(401) << "세션이 만료되었습니다. 로그아웃 후 로그인하세요.";
        // A status with no text of its own falls to the generic message, which carries the code.
        QTest::newRow("418") << status(418) << "기타 오류가 발생했습니다. 오류 코드: 418";
        // A 200 whose body is not JSON: not a refusal of the service.
        QTest::newRow("unreadable answer") << ScriptedAnswer::raw(200, "<html>", "text/html")
                                           << "알 수 없는 오류가 발생했습니다.";
    }

    void errorTexts()
    {
        QFETCH(ScriptedAnswer, answer);
        fake().setAnswer("POST", m_reservePath, answer);
        auto s = makeService(ReserveState::started);
        ReserveButton button(*s, QStringLiteral("a101"), std::nullopt, false);
        button.tapSeat();
        QTRY_VERIFY(s->isReserveFailed());
        QVERIFY(!s->isReserving());
        // A missing message becomes an empty string, which no row expects.
        QTEST(s->errorMessage().value_or(QString()), "text");
    }

    void transportErrorText()
    {
        // errorText maps a thrown error straight to its text: a lost connection gets the same
        // generic text as an unreadable answer.
        QCOMPARE(ReserveButton::errorText(std::make_exception_ptr(TransportError(QNetworkReply::RemoteHostClosedError, QStringLiteral("reset")))),
                 QStringLiteral("알 수 없는 오류가 발생했습니다."));
        // An error built from status 401 gets the same text as an HTTP 401 answer in errorTexts.
        QCOMPARE(ReserveButton::errorText(std::make_exception_ptr(ReserveError::otherResponse(401))),
                 QStringLiteral("세션이 만료되었습니다. 로그아웃 후 로그인하세요."));
    }
};

// Creates the application, runs the slots in order, and feeds each test from its _data rows.
QTEST_MAIN(TestReserveButton)
#include "TestReserveButton.moc"
