/*
 * Exercises OutEdit, the request editor, over an OutRequestService whose HTTP answers are scripted
 * through a shared ServiceFixture. Each test loads a record with select, builds the editor over a
 * Mode whose binding the editor reads and writes, and checks the draft, the widgets, the bodies
 * sent and the mode left behind. submit posts the draft, then on success reloads the stored
 * request and the list and closes the editor by clearing the mode after a close delay. Failures
 * keep the editor open with an error message and alert. Times are shown and typed in Seoul's zone
 * and sent in UTC.
 */
#include "../OutTestData.h"
#include "client/DateFormat.h"
#include "outrequest/ui/OutEdit.h"
#include "outrequest/OutRequestDraft.h"
#include "outrequest/OutRequestService.h"
#include "support/RequestSentinel.h"
#include "support/DialogButtons.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QDateTimeEdit>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace OutTestData;

// Needed for the optional-string column holding the mode expected after cancel.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The page's edit mode, as the editor sees it.
struct Mode {
    // The editor keeps no mode of its own; it reads and writes this value through binding, and
    // nullopt here means the editor has closed.
    std::optional<QString> value;
    Binding<std::optional<QString>> binding()
    {
        // Both lambdas capture this, so a Mode must outlive any OutEdit built on its binding; each
        // test declares the Mode first, so the editor is destroyed before it.
        return {[this] { return value; }, [this](const std::optional<QString> &v) { value = v; }};
    }
};

// Builds a wall time in Seoul's zone, so seoul(4, 19, 30) is 10:30 UTC on that day.
QDateTime seoul(int day, int hour, int minute)
{
    // March 2024: the 4th is a Monday.
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute), seoulTimeZone());
}

// What a user types into a picker: its digits, read as the picker reads them.
void typeInto(QDateTimeEdit *picker, const QDateTime &wall)
{
    // Keeps the wall digits but takes the picker's own time spec, so the picker shows exactly
    // these digits whatever zone the value came in.
    picker->setDateTime(QDateTime(wall.date(), wall.time(), picker->timeSpec()));
}

// What a picker shows, as a time in Seoul.
QDateTime shownIn(const QDateTimeEdit *picker)
{
    // Reads the picker's shown date and time and labels them as Seoul time, so comparing with
    // seoul(...) checks the digits on screen rather than a converted instant.
    return QDateTime(picker->date(), picker->time(), seoulTimeZone());
}

} // namespace

class TestOutEdit : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    FakeService &fake() { return m_fixture->service(); }

    // Scripts the GET for the record's id, runs the selection to completion and then forgets the
    // recorded requests, so later counts and last() see only what the editor sent.
    void select(OutRequestService &service, const QJsonObject &record)
    {
        const QString id = record.value("requestId").toString();
        fake().setAnswer("GET", path(id), json(200, record));
        runTask(service.selectRequest(id, false));
        fake().clearRequests();
    }

private Q_SLOTS:
    // One fixture serves the whole test case; init clears its routes and recorded requests so
    // answers scripted in one test never reach the next.
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    void init()
    {
        fake().clearRoutes();
        fake().clearRequests();
    }

    void saveLabelAndCancelByMode_data()
    {
        QTest::addColumn<QString>("requestId");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("label");
        QTest::addColumn<std::optional<QString>>("afterCancel");
        const std::optional<QString> none;
        // Cancelling a new request sets the mode to "close"; every other mode is cleared to
        // nullopt.
        QTest::newRow("new request") << "new" << "modify" << "새로 만들기" << std::optional<QString>("close");
        QTest::newRow("modify") << "r1" << "modify" << "저장" << none;
        QTest::newRow("copy") << "r1" << "duplicate" << "복제" << none;
        QTest::newRow("copy with participants")
            << "r1" << "duplicate_with_users" << "복제 및 참여자 자동 추가" << none;
    }

    void saveLabelAndCancelByMode()
    {
        QFETCH(QString, requestId);
        QFETCH(QString, mode);
        OutRequestService service;
        // "new" loads newRequest(); the other rows load r1 with one participant.
        select(service, requestId == "new" ? newRequest() : request(requestId, "병원", {"20232"}));
        Mode editMode{mode};
        OutEdit edit(service, editMode.binding());
        QTEST(edit.saveButtonLabel(), "label");
        // The button must show the same label the editor reports.
        QCOMPARE(edit.findChild<QPushButton *>("saveButton")->text(), edit.saveButtonLabel());
        edit.findChild<QPushButton *>("cancelButton")->click();
        QTEST(editMode.value, "afterCancel");
    }

    // With no selected request the editor keeps its blank draft: no id or category, share and
    // status 0, yet both dates are set.
    void withoutASelectionTheBlankDraftStays()
    {
        OutRequestService service;
        Mode editMode{QStringLiteral("modify")};
        OutEdit edit(service, editMode.binding());
        QCOMPARE(edit.draft().requestId(), QString());
        QCOMPARE(edit.draft().category(), QString());
        QCOMPARE(edit.draft().share(), 0);
        QVERIFY(edit.draft().startDate() && edit.draft().endDate());
        QCOMPARE(edit.draft().status(), 0);
    }

    // Today in Seoul, whatever this computer's zone: 00:10 there is still the day before in UTC.
    void requestWithoutDatesStartsTonight_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("today");
        // Seoul is nine hours ahead of UTC: 03:00 UTC is noon there, 14:50 is 23:50 the same day,
        // and 15:10 is 00:10 the next day, which is the day the defaults must use.
        const auto utc = [](int hour, int minute) { return QDateTime(QDate(2024, 3, 4), QTime(hour, minute), Qt::UTC); };
        QTest::newRow("noon") << utc(3, 0) << QDate(2024, 3, 4);
        QTest::newRow("23:50 in Seoul") << utc(14, 50) << QDate(2024, 3, 4);
        QTest::newRow("00:10 in Seoul") << utc(15, 10) << QDate(2024, 3, 5);
    }
    void requestWithoutDatesStartsTonight()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDate, today);
        // The service takes its clock as a function, pinned here to the row's instant.
        OutRequestService service([now] { return now; });
        select(service, newRequest());
        Mode editMode{QStringLiteral("modify")};
        OutEdit edit(service, editMode.binding());
        // A request without dates gets 19:30 to 23:30 on Seoul's current day, and the start picker
        // shows the same.
        QCOMPARE(*edit.draft().startDate(), QDateTime(today, QTime(19, 30), seoulTimeZone()));
        QCOMPARE(*edit.draft().endDate(), QDateTime(today, QTime(23, 30), seoulTimeZone()));
        QCOMPARE(shownIn(edit.findChild<QDateTimeEdit *>("start")), QDateTime(today, QTime(19, 30), seoulTimeZone()));
    }

    void placeAndReasonSplit_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("specialReason");
        // The reason splits at the first opening parenthesis, and only when the last character
        // closes it: "A(B)(C)" gives place A and reason "B)(C", while "A(B)x" and a reason with no
        // place are not split.
        QTest::newRow("place(reason)") << "화학기기분석실(실험 준비)" << "화학기기분석실" << "실험 준비";
        QTest::newRow("shortest place, longest reason") << "A(B)(C)" << "A" << "B)(C";
        QTest::newRow("empty reason") << "음악실()" << "음악실" << "";
        QTest::newRow("no place: fields keep their values") << "(합주)" << "" << "";
        QTest::newRow("text after the parenthesis") << "A(B)x" << "" << "";
        QTest::newRow("no parentheses") << "음악실" << "" << "";
    }

    void placeAndReasonSplit()
    {
        QFETCH(QString, reason);
        OutRequestService service;
        QJsonObject record = request("r1", reason);
        // The split applies to records of this category, set here over the plain request.
        record["category"] = "특별실 신청";
        select(service, record);
        Mode editMode{QStringLiteral("modify")};
        OutEdit edit(service, editMode.binding());
        QTEST(edit.draft().specialRoom(), "place");
        QTEST(edit.draft().specialReason(), "specialReason");
        // The combined reason is kept unchanged beside the split fields.
        QCOMPARE(edit.draft().reason(), reason);
    }

    void endFollowsTheStart_data()
    {
        QTest::addColumn<QDateTime>("oldStart");
        QTest::addColumn<QDateTime>("newStart");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QDateTime>("expected");
        // The rows show the rule: the end moves by the calendar days the start moved and keeps its
        // own time, but only when the new start passes the end and the old start was not already
        // after it. Mon 20:00 to Tue 19:00 is under a day yet moves the end from Mon 23:30 to Tue
        // 23:30.
        QTest::newRow("Mon to Wed") << seoul(4, 19, 30) << seoul(6, 19, 30) << seoul(4, 23, 30) << seoul(6, 23, 30);
        QTest::newRow("Mon 20:00 to Tue 19:00, less than a day")
            << seoul(4, 20, 0) << seoul(5, 19, 0) << seoul(4, 23, 30) << seoul(5, 23, 30);
        QTest::newRow("Mon to Thu, end keeps its time")
            << seoul(4, 8, 0) << seoul(7, 9, 0) << seoul(4, 23, 59) << seoul(7, 23, 59);
        // A new start still before the end, an earlier start, an end already later and an old
        // start already past the end all leave the end as it was.
        QTest::newRow("later on the end's day") << seoul(4, 19, 30) << seoul(4, 22, 0) << seoul(4, 23, 30)
                                                << seoul(4, 23, 30);
        QTest::newRow("earlier day") << seoul(4, 19, 30) << seoul(3, 19, 30) << seoul(4, 23, 30)
                                     << seoul(4, 23, 30);
        QTest::newRow("end already later") << seoul(4, 19, 30) << seoul(5, 19, 30) << seoul(6, 9, 0)
                                           << seoul(6, 9, 0);
        QTest::newRow("old start already after the end") << seoul(5, 19, 30) << seoul(6, 19, 30)
                                                         << seoul(4, 23, 30) << seoul(4, 23, 30);
    }

    void endFollowsTheStart()
    {
        QFETCH(QDateTime, oldStart);
        QFETCH(QDateTime, newStart);
        QFETCH(QDateTime, end);
        QFETCH(QDateTime, expected);
        // The static rule is checked alone first, then the same case is driven through the
        // widgets.
        QCOMPARE(OutEdit::endFollowingStart(oldStart, newStart, end), expected);

        // The same through the start picker.
        OutRequestService service;
        Mode editMode{QStringLiteral("modify")};
        OutEdit edit(service, editMode.binding());
        // Both dates are set on the draft directly; only the change typed into the start picker
        // below is checked against the rule.
        edit.draft().setEndDate(end);
        edit.draft().setStartDate(oldStart);
        typeInto(edit.findChild<QDateTimeEdit *>("start"), newStart);
        QCOMPARE(*edit.draft().startDate(), newStart);
        QCOMPARE(*edit.draft().endDate(), expected);
        // The end picker must show the moved end, not just the draft hold it.
        QCOMPARE(shownIn(edit.findChild<QDateTimeEdit *>("end")), expected);
    }

    // The pickers show and take Seoul's time, as the list and the detail do, in every zone of the computer.
    void pickersShowAndTakeSeoulTime()
    {
        OutRequestService service;
        QJsonObject record = request("r1");
        // 10:30Z and 14:30Z are 19:30 and 23:30 in Seoul, which the pickers must show.
        record["date_from"] = "2024-03-04T10:30:00.000Z";
        record["date_to"] = "2024-03-04T14:30:00.000Z";
        select(service, record);
        Mode editMode{QStringLiteral("modify")};
        OutEdit edit(service, editMode.binding());
        auto *start = edit.findChild<QDateTimeEdit *>("start");
        auto *end = edit.findChild<QDateTimeEdit *>("end");
        QCOMPARE(start->time(), QTime(19, 30));
        QCOMPARE(start->date(), QDate(2024, 3, 4));
        // Checks the rendered text as well as the value, so the display itself ends in the Seoul
        // time.
        QVERIFY2(start->text().endsWith(QStringLiteral("19:30")), qPrintable(start->text()));
        QCOMPARE(end->time(), QTime(23, 30));

        // Typing 20:00 Seoul on the next day moves the end one day at 23:30; sent back, these are
        // 11:00Z and 14:30Z on that day.
        typeInto(start, seoul(5, 20, 0));
        QCOMPARE(end->date(), QDate(2024, 3, 5));
        QCOMPARE(end->time(), QTime(23, 30));
        // Scripts the save and the list reload after it, so submit can finish.
        fake().setAnswer("POST", path("r1"), json(200, QJsonObject{{"requestId", "r1"}}));
        fake().setAnswer("GET", "/api/v1/outrequests", json(200, QJsonArray{listRow("r1")}));
        // With no close delay the editor closes at once after the save.
        edit.setCloseDelay(std::chrono::milliseconds(0));
        runTask(edit.submit(false));
        const auto post = fake().last("POST", path("r1"));
        QVERIFY(post);
        QCOMPARE(post->json()["date_from"].toString(), QStringLiteral("2024-03-05T11:00:00.000Z"));
        QCOMPARE(post->json()["date_to"].toString(), QStringLiteral("2024-03-05T14:30:00.000Z"));
    }

    void saveFailures_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ignorable");
        // Builds a 400 refusal whose message is the code; force_available is added only when
        // given, since the default QJsonValue() is null.
        auto refusal = [](const QString &code, QJsonValue force = QJsonValue()) {
            QJsonObject body{{"message", code}};
            if (!force.isNull())
                body["force_available"] = force;
            return json(400, body);
        };
        // In these rows only a JSON true in force_available makes the error ignorable: the string
        // "true" below does not, while an unknown code with true still does, shown after the
        // unknown-error prefix.
        QTest::newRow("same_request_exists, may force")
            << refusal("same_request_exists", true)
            << "동일한 내용의 신청이 존재합니다. 링크를 받아 해당 신청에 참여하는 것을 권장합니다. 무시하고 신청하면 "
               "신청이 거부 처리될 수 있습니다. 확실합니까?"
            << true;
        QTest::newRow("invalid_date_from") << refusal("invalid_date_from") << "시작 시각이 현재 시각보다 빠릅니다."
                                           << false;
        QTest::newRow("share_change_warning, \"true\" is no offer")
            << refusal("share_change_warning", "true")
            << "공유 설정을 변경하려고 합니다. 기존 참여자들이 모두 퇴출되고, 알림이 전송됩니다. 확실합니까?" << false;
        QTest::newRow("original_deleted") << refusal("original_deleted")
                                          << "원본 요청이 삭제됐기 때문에 참여자를 자동 추가할 수 없습니다." << false;
        QTest::newRow("unknown code") << refusal("too_many_requests", true) << "알 수 없는 오류: too_many_requests"
                                      << true;
        // An empty code still gets the unknown-error prefix, followed by nothing.
        QTest::newRow("empty code") << refusal("") << "알 수 없는 오류: " << false;
        // Without a code, the status alone picks the text, and 403, 404, 500 and 502 each have
        // their own.
        QTest::newRow("403") << json(403, QJsonObject()) << "수정 권한이 없습니다." << false;
        QTest::newRow("404") << json(404, QJsonObject()) << "신청이 존재하지 않거나 삭제되었습니다." << false;
        QTest::newRow("500") << json(500, QJsonObject()) << "서버 오류가 발생했습니다." << false;
        QTest::newRow("502") << json(502, QJsonObject())
                             << "서버와 연결에 실패했거나 알 수 없는 오류가 발생했습니다." << false;
        // The service may have stored it, but the editor cannot know: it stays as typed, for a retry.
        const ScriptedAnswer stored = json(200, QJsonObject{{"requestId", "r9"}});
        // A body cut short and closed and a reset before any of it both give the
        // connection-failure text.
        QTest::newRow("cut off") << ScriptedAnswer::cutOff(stored, 6, ScriptedAnswer::Ending::Close)
                                 << "서버와 연결에 실패했거나 알 수 없는 오류가 발생했습니다." << false;
        QTest::newRow("reset") << ScriptedAnswer::cutOff(stored, 0, ScriptedAnswer::Ending::Reset)
                               << "서버와 연결에 실패했거나 알 수 없는 오류가 발생했습니다." << false;
    }

    void saveFailures()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, ignorable);
        OutRequestService service;
        select(service, newRequest());
        fake().setAnswer("POST", path("new"), answer);
        Mode editMode{QStringLiteral("modify")};
        OutEdit edit(service, editMode.binding());
        auto *reason = edit.findChild<QLineEdit *>("reason");
        QVERIFY(reason);
        // Korean comes through the input method.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("치과 진료"));
        // The event reaches the line edit as committed text, the path typed Korean takes, and must
        // end up in the draft.
        QCoreApplication::sendEvent(reason, &typed);
        runTask(edit.submit(false));
        // The posted reason proves the typed text reached the draft before submit read it.
        QCOMPARE(fake().last("POST", path("new"))->json()["reason"].toString(), QStringLiteral("치과 진료"));
        QTEST(edit.errorMessage().value_or(QString()), "text");
        QCOMPARE(edit.ignorableError(), ignorable);
        // Interaction is enabled again once the failure is shown.
        QVERIFY(edit.allowInteraction());
        QMessageBox *alert = edit.errorAlert();
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("오류"));
        QTEST(alert->text(), "text");
        // The force button exists only for ignorable errors; then the alert offers force and
        // cancel, with Escape on cancel.
        QCOMPARE(alert->findChild<QPushButton *>("forceButton") != nullptr, ignorable);
        if (ignorable) {
            QCOMPARE(buttonTextsOnEveryDesktop(alert), QStringList({"무시하고 신청", "취소"}));
            QCOMPARE(alert->escapeButton()->text(), QStringLiteral("취소"));
        }
        QCOMPARE(editMode.value, std::optional<QString>("modify")); // stays open
        // What the student typed is still there, and a retry sends it again as a new request.
        QCOMPARE(reason->text(), QStringLiteral("치과 진료"));
        QCOMPARE(edit.draft().reason(), QStringLiteral("치과 진료"));
        // Both the draft id and the service selection stay "new", which is how the retry reaches
        // path("new").
        QCOMPARE(edit.draft().requestId(), QStringLiteral("new"));
        QCOMPARE(service.selectedId(), std::optional<QString>("new"));
    }

    void localChecksSendNothing()
    {
        OutRequestService service;
        QJsonObject record = request("r1", "음악실(합주)");
        record["category"] = "특별실 신청";
        select(service, record);
        Mode editMode{QStringLiteral("modify")};
        OutEdit edit(service, editMode.binding());
        edit.draft().setSpecialRoom(QStringLiteral("음악(실)"));
        runTask(edit.submit(false));
        // A place containing parentheses is refused locally with its own message.
        QCOMPARE(*edit.errorMessage(), QStringLiteral("장소는 괄호를 포함할 수 없습니다."));
        edit.draft().setSpecialRoom(QString());
        runTask(edit.submit(false));
        // An empty place gives the missing-field message, and neither local error can be forced.
        QCOMPARE(*edit.errorMessage(), QStringLiteral("장소와 사유를 입력하세요."));
        QVERIFY(!edit.ignorableError());
        // A flush, then a zero count beside probes, confirms that neither submit reached the
        // service.
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(RequestSentinel::countBesideProbes(fake()), 0);
    }

    void forceResendsTheSameBody()
    {
        OutRequestService service;
        select(service, newRequest());
        fake().setAnswer("POST", path("new"),
                         json(400, QJsonObject{{"message", "same_request_exists"}, {"force_available", true}}));
        Mode editMode{QStringLiteral("modify")};
        OutEdit edit(service, editMode.binding());
        edit.draft().setReason(QStringLiteral("병원 진료"));
        runTask(edit.submit(false));
        // The same_request_exists refusal with force_available true leaves a force button on the
        // error alert.
        QPushButton *force = edit.errorAlert()->findChild<QPushButton *>("forceButton");
        QVERIFY(force);
        QCOMPARE(force->text(), QStringLiteral("무시하고 신청"));

        // The id comes back as a number; the editor still selects it as the string "41".
        fake().setAnswer("POST", path("new"), json(200, QJsonObject{{"requestId", 41}}));
        fake().setAnswer("GET", path("41"), json(200, request("41", "병원 진료")));
        fake().setAnswer("GET", "/api/v1/outrequests", json(200, QJsonArray{listRow("41")}));
        QSignalSpy finished(&edit, &OutEdit::submitFinished);
        // Clicking force sends the save again, and the spy waits for that second submit to finish.
        force->click();
        QVERIFY(finished.wait());

        const QList<RecordedRequest> posts = [&] {
            QList<RecordedRequest> list;
            for (const RecordedRequest &r : fake().requests())
                if (r.method == "POST")
                    list << r;
            return list;
        }();
        // Exactly two POSTs: the refused one and the forced one.
        QCOMPARE(posts.size(), 2);
        QJsonObject first = posts.at(0).json().toObject();
        QJsonObject second = posts.at(1).json().toObject();
        QCOMPARE(first.value("force"), QJsonValue(false));
        QCOMPARE(second.value("force"), QJsonValue(true));
        first.remove("force");
        second.remove("force");
        // Apart from force going from false to true, the second body is the first resent
        // unchanged.
        QCOMPARE(second, first);
        QCOMPARE(service.selectedId(), std::optional<QString>("41"));
        // After saving, the list is reloaded with the query type=notended.
        QCOMPARE(fake().last("GET", "/api/v1/outrequests")->query(), QByteArray("type=notended"));
        // The default close delay is kept here, so the check polls until the mode is cleared.
        QTRY_COMPARE(editMode.value, std::nullopt); // closes after the short delay
    }

    void postBodies_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QJsonValue>("copyUsersFrom");
        // copy_users_from is JSON null except when copying with participants, where it names the
        // source request.
        QTest::newRow("new") << "modify" << QJsonValue();
        QTest::newRow("copy") << "duplicate" << QJsonValue();
        QTest::newRow("copy with participants") << "duplicate_with_users" << QJsonValue("r1");
    }

    void postBodies()
    {
        QFETCH(QString, mode);
        QFETCH(QJsonValue, copyUsersFrom);
        OutRequestService service;
        // A new request loads newRequest(); the copies start from r1 with one participant, and
        // every mode posts to path("new").
        QJsonObject record = mode == "modify" ? newRequest() : request("r1", "병원 진료", {"20232"});
        const QDateTime start(QDate(2024, 3, 4), QTime(10, 30), Qt::UTC);
        record["date_from"] = iso(start);
        record["date_to"] = iso(start.addSecs(3600));
        record["share"] = 2;
        record["reason"] = "병원 진료";
        select(service, record);
        fake().setAnswer("POST", path("new"), json(200, QJsonObject{{"requestId", "r9"}}));
        fake().setAnswer("GET", path("r9"), json(200, request("r9")));
        fake().setAnswer("GET", "/api/v1/outrequests", json(200, QJsonArray{listRow("r9")}));
        Mode editMode{mode};
        OutEdit edit(service, editMode.binding());
        edit.setCloseDelay(std::chrono::milliseconds(0));
        runTask(edit.submit(false));
        QVERIFY(!edit.errorMessage());

        const auto post = fake().last("POST", path("new"));
        QVERIFY(post);
        // Even a copy posts with requestId "new"; the dates go out in UTC with milliseconds and a
        // Z suffix.
        const QJsonObject expected{{"requestId", "new"},
                                   {"category", "일반외출"},
                                   {"reason", "병원 진료"},
                                   {"date_from", "2024-03-04T10:30:00.000Z"},
                                   {"date_to", "2024-03-04T11:30:00.000Z"},
                                   {"share", 2},
                                   {"copy_users_from", copyUsersFrom},
                                   {"force", false}};
        QCOMPARE(post->json().toObject(), expected);
        // After the save the returned id is loaded exactly once.
        QCOMPARE(fake().count("GET", path("r9")), 1);
        QTRY_COMPARE(editMode.value, std::nullopt);
    }

    // The copy was stored; only the reload failed. Saving again changes that copy.
    void retryAfterAFailedReloadModifiesTheStoredRequest()
    {
        OutRequestService service;
        select(service, request("r1", "병원 진료", {"20232"}));
        fake().setAnswer("POST", path("new"), json(200, QJsonObject{{"requestId", "77"}}));
        fake().setAnswer("GET", path("77"), json(500, QJsonObject()));
        Mode editMode{QStringLiteral("duplicate_with_users")};
        OutEdit edit(service, editMode.binding());
        runTask(edit.submit(false));
        // The POST stored the copy as 77, but its reload failed with 500, which is reported as a
        // connection failure.
        QCOMPARE(*edit.errorMessage(), QStringLiteral("서버와 연결에 실패했거나 알 수 없는 오류가 발생했습니다."));
        // The draft takes the stored id and the mode becomes modify, so the button now reads as a
        // plain save.
        QCOMPARE(edit.draft().requestId(), QStringLiteral("77"));
        QCOMPARE(editMode.value, std::optional<QString>("modify"));
        QCOMPARE(edit.saveButtonLabel(), QStringLiteral("저장"));

        fake().setAnswer("POST", path("77"), json(200, QJsonObject{{"requestId", "77"}}));
        fake().setAnswer("GET", path("77"), json(200, request("77")));
        fake().setAnswer("GET", "/api/v1/outrequests", json(200, QJsonArray{listRow("77")}));
        runTask(edit.submit(false));
        // The retry posts to 77 itself, never to new again, and no longer copies participants.
        QCOMPARE(fake().count("POST", path("new")), 1);
        const auto retry = fake().last("POST", path("77"));
        QVERIFY(retry);
        QCOMPARE(retry->json().toObject().value("requestId"), QJsonValue("77"));
        QCOMPARE(retry->json().toObject().value("copy_users_from"), QJsonValue());
    }
};

QTEST_MAIN(TestOutEdit)
#include "TestOutEdit.moc"
