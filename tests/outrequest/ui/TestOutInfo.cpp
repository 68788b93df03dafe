/*
 * Exercises OutInfo, the pane showing the selected request and its actions, over an
 * OutRequestService with HTTP answers scripted through a shared ServiceFixture. Host holds the
 * page state the pane reads and writes: a loading flag, the edit mode and whether the pane is
 * presented. Each test loads a record with select, builds the pane, drives its buttons and alerts,
 * and checks the requests sent, the texts shown and the state left in Host. Delete goes through a
 * confirmation alert before any request, and joining, leaving and deleting report through
 * actionFinished.
 */
#include "../OutTestData.h"
#include "client/ZARNClient.h"
#include "outrequest/ui/OutInfo.h"
#include "outrequest/OutRequestService.h"
#include "support/DialogButtons.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace OutTestData;

namespace {

// The page's state as the pane sees it.
struct Host {
    std::optional<QString> editMode;
    // Starts presented; a successful delete sets it false through the binding.
    bool presented = true;
    bool loading = false;

    std::unique_ptr<OutInfo> pane(OutRequestService &service)
    {
        // The lambdas capture this, so Host must outlive the pane; each test declares host before
        // info, so the pane is destroyed first.
        return std::make_unique<OutInfo>(
            service, [this] { return loading; },
            Binding<std::optional<QString>>{[this] { return editMode; },
                                            [this](const std::optional<QString> &v) { editMode = v; }},
            Binding<bool>{[this] { return presented; }, [this](const bool &v) { presented = v; }});
    }
};

QStringList visibleButtons(OutInfo &info)
{
    QStringList shown;
    // This order fixes the order of the result, which the expected lists follow.
    for (const char *name : {"copyButton", "duplicateButton", "modifyButton", "joinButton", "leaveButton",
                             "manageButton", "deleteButton"}) {
        // isHidden rather than isVisible: the pane is never shown, so only buttons hidden
        // explicitly count as absent.
        if (!info.findChild<QPushButton *>(name)->isHidden())
            shown << QString::fromLatin1(name);
    }
    return shown;
}

} // namespace

class TestOutInfo : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    FakeService &fake() { return m_fixture->service(); }

    // Loads the record as the selection through a scripted GET, then clears the recorded requests
    // so only the pane's own traffic is counted.
    void select(OutRequestService &service, const QJsonObject &record)
    {
        const QString id = record.value("requestId").toString();
        fake().setAnswer("GET", path(id), json(200, record));
        runTask(service.selectRequest(id, false));
        fake().clearRequests();
    }

    void confirmDelete(OutInfo &info)
    {
        info.findChild<QPushButton *>("deleteButton")->click();
        QMessageBox *alert = info.openAlert();
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("삭제 확인"));
        QCOMPARE(buttonTextsOnEveryDesktop(alert), QStringList({"삭제", "취소"}));
        QCOMPARE(alert->escapeButton()->text(), QStringLiteral("취소"));
        QSignalSpy finished(&info, &OutInfo::actionFinished);
        alert->findChild<QPushButton *>("confirmDelete")->click();
        // The pane locks interaction as soon as delete is confirmed, before the DELETE is
        // answered.
        QVERIFY(!info.allowInteraction()); // at once, before the request
        QVERIFY(finished.wait());
    }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    void init()
    {
        fake().clearRoutes();
        fake().clearRequests();
    }

    void buttonsByActions_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("buttons");
        // Copy and duplicate always show; each action word adds its own button.
        QTest::newRow("none") << QStringList() << QStringList{"copyButton", "duplicateButton"};
        // transit and forceescape together show a single manage button.
        QTest::newRow("transit and forceescape: one manager button")
            << QStringList{"transit", "forceescape"} << QStringList{"copyButton", "duplicateButton", "manageButton"};
        // Unknown words and the upper-case MODIFY add nothing, so matching is exact.
        QTest::newRow("every word, unknown ones ignored")
            << QStringList{"modify", "fly", "participate", "escape", "delete", "MODIFY"}
            << QStringList{"copyButton", "duplicateButton", "modifyButton", "joinButton", "leaveButton",
                           "deleteButton"};
    }

    void buttonsByActions()
    {
        QFETCH(QStringList, actions);
        OutRequestService service;
        select(service, request("r1", "병원", {}, actions));
        Host host;
        auto info = host.pane(service);
        QTEST(visibleButtons(*info), "buttons");
    }

    void loadingAndMissingRecord()
    {
        OutRequestService service;
        Host host;
        auto info = host.pane(service);
        // With nothing selected the pane shows its internal-error label; isVisibleTo works even
        // though the pane is not shown.
        QVERIFY(info->findChild<QLabel *>("internalError")->isVisibleTo(info.get()));
        host.loading = true;
        // The loading flag is read through the callback, so the pane only reflects it after
        // refresh.
        info->refresh();
        QVERIFY(info->findChild<QWidget *>("loadingPlaceholder")->isVisibleTo(info.get()));
    }

    void deleteQuestion()
    {
        OutRequestService service;
        Host host;
        auto info = host.pane(service);
        // With nothing selected the question quotes a placeholder instead of a reason, and each
        // question ends in a space.
        QCOMPARE(info->deleteQuestion(), QStringLiteral("외출 신청 \"(오류)\"을(를) 정말 삭제하겠습니까? "));
        select(service, request("r1", "병원 진료"));
        QCOMPARE(info->deleteQuestion(), QStringLiteral("외출 신청 \"병원 진료\"을(를) 정말 삭제하겠습니까? "));
        select(service, request("r2", "<b>합주</b>", {"20232"}));
        // A request with participants adds the warning that they are removed and notified; markup
        // in the reason stays as typed.
        QCOMPARE(info->deleteQuestion(), QStringLiteral("외출 신청 \"<b>합주</b>\"을(를) 정말 삭제하겠습니까? 모든 "
                                                        "참여자가 퇴출되고 알림이 전송됩니다."));
        info->findChild<QPushButton *>("deleteButton")->click();
        // The alert uses plain text, so quoted tags show literally rather than rendered.
        QCOMPARE(info->openAlert()->textFormat(), Qt::PlainText);
        // A reason too long to quote whole is cut.
        select(service, request("r3", QString(3000, QLatin1Char('x'))));
        // A 3000-character reason is cut to its first 120 characters plus an ellipsis.
        QCOMPARE(info->deleteQuestion(), QStringLiteral("외출 신청 \"") + QString(120, QLatin1Char('x')) +
                                             QStringLiteral("…\"을(를) 정말 삭제하겠습니까? "));
    }

    void duplicateWithParticipantsAsks()
    {
        OutRequestService service;
        select(service, request("r1", "합주", {"20232"}));
        Host host;
        auto info = host.pane(service);
        info->findChild<QPushButton *>("duplicateButton")->click();
        QMessageBox *alert = info->openAlert();
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("신청 복제"));
        // A request with a participant asks how to duplicate; the plain choice sets the mode to
        // duplicate, checked by polling.
        QCOMPARE(buttonTextsOnEveryDesktop(alert), QStringList({"복제 및 참여자 자동 추가", "복제"}));
        alert->findChild<QPushButton *>("duplicatePlain")->click();
        QTRY_COMPARE(host.editMode, std::optional<QString>("duplicate"));
    }

    void shareLinkOnTheClipboard_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("plain") << "r1" << "r1";
        // The characters &, = and # in the id are percent-encoded so they cannot break the link's
        // query.
        QTest::newRow("query characters") << "a&b=c#d" << "a%26b%3Dc%23d";
    }

    void shareLinkOnTheClipboard()
    {
        QFETCH(QString, id);
        QFETCH(QString, encoded);
        OutRequestService service;
        select(service, request(id));
        Host host;
        auto info = host.pane(service);
        QPushButton *copy = info->findChild<QPushButton *>("copyButton");
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("https://%1/out?id=%2&from=share").arg(fake().host(), encoded));
        // The button reads as copied until the selection changes, then returns to its link label.
        QCOMPARE(copy->text(), QStringLiteral("복사됨"));
        select(service, request("other"));
        QCOMPARE(copy->text(), QStringLiteral("링크 복사"));
    }

    void deleteFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("403") << 403 << "삭제 권한이 없습니다.";
        QTest::newRow("404") << 404 << "외출 신청이 존재하지 않거나 이미 삭제되었습니다.";
        QTest::newRow("500") << 500 << "서버 오류가 발생했습니다. 다시 시도해 보세요.";
        // A status without its own text, such as 409, gets the generic delete failure.
        QTest::newRow("409") << 409 << "삭제 중 알 수 없는 오류가 발생했습니다.";
    }

    void deleteFailures()
    {
        QFETCH(int, status);
        OutRequestService service;
        select(service, request("r1", "병원", {}, {"delete"}));
        fake().setAnswer("DELETE", path("r1"), json(status, QJsonObject{{"message", "no"}}));
        Host host;
        auto info = host.pane(service);
        confirmDelete(*info);
        QCOMPARE(fake().count("DELETE", path("r1")), 1);
        QTEST(info->errorMessage().value_or(QString()), "text");
        QCOMPARE(info->openAlert()->windowTitle(), QStringLiteral("오류"));
        // After a failed delete the pane is usable again and stays presented.
        QVERIFY(info->allowInteraction());
        QVERIFY(host.presented);
    }

    void successfulDeleteClosesTheInspector()
    {
        OutRequestService service;
        select(service, request("r1", "병원", {}, {"delete"}));
        fake().setAnswer("DELETE", path("r1"), json(200, QJsonObject{{"ok", true}}));
        Host host;
        auto info = host.pane(service);
        confirmDelete(*info);
        QCOMPARE(fake().count("DELETE", path("r1")), 1);
        // A successful DELETE closes the inspector by clearing presented, with no error.
        QVERIFY(!host.presented);
        QVERIFY(!info->errorMessage());
    }

    void doubleClickOnJoinSendsOnePut()
    {
        OutRequestService service;
        select(service, request("r1", "병원", {}, {"participate"}));
        fake().setAnswer("PUT", path("r1") + "/users", json(200, QJsonObject()));
        fake().setAnswer("GET", "/api/v1/outrequests", json(200, QJsonArray{listRow("r1")}));
        Host host;
        auto info = host.pane(service);
        QSignalSpy finished(info.get(), &OutInfo::actionFinished);
        QPushButton *join = info->findChild<QPushButton *>("joinButton");
        join->click();
        // The second click comes while the first join is in flight and sends nothing.
        join->click();
        QVERIFY(finished.wait());
        QCOMPARE(fake().count("PUT", path("r1") + "/users"), 1);
        // Joining sends an empty object, then reloads the request and the list once each.
        QCOMPARE(fake().last("PUT", path("r1") + "/users")->json(), QJsonValue(QJsonObject()));
        QCOMPARE(fake().count("GET", path("r1")), 1);
        QCOMPARE(fake().count("GET", "/api/v1/outrequests"), 1);
        QVERIFY(info->allowInteraction());
    }

    void membershipFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("403") << 403 << "권한이 없습니다.";
        QTest::newRow("404") << 404 << "외출 신청이 존재하지 않거나 삭제되었습니다.";
        QTest::newRow("500") << 500 << "알 수 없는 오류가 발생했습니다.";
    }

    void membershipFailures()
    {
        QFETCH(int, status);
        OutRequestService service;
        select(service, request("r1", "병원", {"20231"}, {"escape"}));
        // Leaving sends DELETE on the users path, and each failure status maps to its own text.
        fake().setAnswer("DELETE", path("r1") + "/users", json(status, QJsonObject()));
        Host host;
        auto info = host.pane(service);
        QSignalSpy finished(info.get(), &OutInfo::actionFinished);
        info->findChild<QPushButton *>("leaveButton")->click();
        QVERIFY(finished.wait());
        QTEST(info->errorMessage().value_or(QString()), "text");
    }

    // The pane still shows r1 while r2 loads: deleting must not hit r2 with r1's question.
    void actionsOnAnotherSelectionSendNothing()
    {
        OutRequestService service;
        select(service, request("r1", "병원", {}, {"delete"}));
        ScriptedAnswer slow = json(200, request("r2", "다른 신청", {}, {"delete"}));
        // The 200 ms delay keeps r2's load pending while the buttons below are used.
        slow.delayMs = 200;
        fake().setAnswer("GET", path("r2"), slow);
        fake().setAnswer("GET", "/api/v1/outrequests", json(200, QJsonArray{listRow("r2")}));
        Host host;
        auto info = host.pane(service);
        info->findChild<QPushButton *>("deleteButton")->click();
        // The task is held but not awaited, so the selection is changing during the clicks.
        auto loading = service.selectRequest(QStringLiteral("r2"), false);
        // Nor is r1's link shared as the selected request's.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        info->findChild<QPushButton *>("copyButton")->click();
        // The clipboard keeps its earlier text, so copy wrote nothing.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QSignalSpy finished(info.get(), &OutInfo::actionFinished);
        info->openAlert()->findChild<QPushButton *>("confirmDelete")->click();
        // Confirming still finishes the action but sends no DELETE for either request, and the
        // pane stays presented.
        QVERIFY(finished.wait());
        QCOMPARE(fake().count("DELETE", path("r1")), 0);
        QCOMPARE(fake().count("DELETE", path("r2")), 0);
        QVERIFY(host.presented);
        QCOMPARE(service.selectedOutRequest()->requestId, QStringLiteral("r2"));
    }
};

QTEST_MAIN(TestOutInfo)
#include "TestOutInfo.moc"
