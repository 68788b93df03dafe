/*
 * Tests the out-request participant manager against a fake HTTP service. Each test selects a
 * request in an OutRequestService through a scripted GET and builds an OutManageUsers pane bound
 * to a Mode value. It scripts the search answers, then drives the pane by typing, key presses,
 * alert buttons or direct calls. Results are read from the pane's added and removed sets, its
 * error message and the mode binding, and from the requests the fake recorded. Routes and recorded
 * requests are cleared before every test, so each one scripts all its own answers.
 */
#include "../OutTestData.h"
#include "client/AuthManager.h"
#include "client/TokenStore.h"
#include "client/ZARNClient.h"
#include "outrequest/ui/OutManageUsers.h"
#include "outrequest/OutRequestService.h"
#include "support/DialogButtons.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace OutTestData;

namespace {

// Stands in for the edit mode the pane reads and writes through a Binding. It starts at "manage";
// a successful save sets it to nullopt, while a failed save leaves it as it was.
struct Mode {
    std::optional<QString> value{QStringLiteral("manage")};
    // Both lambdas capture this, so the Mode must outlive the pane; every test declares mode
    // before pane, so the pane is destroyed first.
    Binding<std::optional<QString>> binding()
    {
        return {[this] { return value; }, [this](const std::optional<QString> &v) { value = v; }};
    }
};

QJsonObject hit(const QString &id, const QString &name, const QString &hash = QString())
{
    return QJsonObject{{"student_id", id},
                       {"name", name},
                       {"email", id + QStringLiteral("@school.kr")},
                       {"email_hash", hash.isEmpty() ? QStringLiteral("hash") + id : hash}};
}

// A 4x4 red image encoded as PNG in memory, served as an avatar body.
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

class TestOutManageUsers : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    FakeService &fake() { return m_fixture->service(); }

    // Runs selectRequest to completion so the service holds the record before a pane is built. It
    // then drops the recorded GET, so later counts see only the pane's own traffic.
    void select(OutRequestService &service, const QJsonObject &record)
    {
        const QString id = record.value("requestId").toString();
        fake().setAnswer("GET", path(id), json(200, record));
        runTask(service.selectRequest(id, false));
        fake().clearRequests();
    }

    // Answers the participant load and searches by query.
    void answerSearches(const QHash<QString, QJsonArray> &hits)
    {
        // Each search is answered with the hits listed under its query. A query with no entry gets
        // QHash's default, an empty array, so answerSearches({}) answers every search with no
        // hits.
        fake().setHandler("GET", "/api/v1/users/search", [hits](const RecordedRequest &request) {
            // Decodes the query after its first two characters, so the keys of hits are the bare
            // search texts.
            const QString query = QUrl::fromPercentEncoding(request.query().mid(2));
            return json(200, hits.value(query));
        });
    }

    static int searches(FakeService &fake) { return fake.count("GET", "/api/v1/users/search"); }

    void search(OutManageUsers &pane, const QString &text)
    {
        // The spy is made before Return is pressed, so a searchFinished emitted during the key
        // press is still caught.
        QSignalSpy finished(&pane, &OutManageUsers::searchFinished);
        auto *field = pane.findChild<QLineEdit *>("search");
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(finished.wait());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        runTask(TokenStore::instance().load());
    }
    void init()
    {
        // Clears the previous test's routes, handlers and recorded requests.
        fake().clearRoutes();
        fake().clearRequests();
    }

    void summaryTexts_data()
    {
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("text");
        QTest::newRow("2 added, 1 expelled")
            << 2 << 1
            << "2명의 학생을 추가하고, 1명의 학생을 퇴출합니다. 추가되거나 퇴출된 학생들에게 알림이 발송됩니다. "
               "계속하시겠습니까?";
        // With no expelled students the expel clause is empty but its blank remains, leaving two
        // spaces before the notice; the row fixes that exact text.
        QTest::newRow("2 added: two blanks")
            << 2 << 0
            << "2명의 학생을 추가합니다.  추가되거나 퇴출된 학생들에게 알림이 발송됩니다. 계속하시겠습니까?";
        QTest::newRow("2 expelled") << 0 << 2
                                    << "2명의 학생을 퇴출합니다. 추가되거나 퇴출된 학생들에게 알림이 발송됩니다. "
                                       "계속하시겠습니까?";
    }

    void summaryTexts()
    {
        QFETCH(int, added);
        QFETCH(int, removed);
        QTEST(OutManageUsers::summaryText(added, removed), "text");
    }

    void participantsAreFilledOnlyFromTheirOwnRecord()
    {
        OutRequestService service;
        // Both participants are looked up by searching their ids once the pane is built.
        select(service, request("r1", "합주", {"20232", "20233"}));
        // A search by id may find another student first.
        answerSearches({{"20232", QJsonArray{hit("20299", "다른 학생"), hit("20232", "김철수")}},
                        {"20233", QJsonArray{hit("20298", "또 다른 학생")}}});
        Mode mode;
        OutManageUsers pane(service, mode.binding());
        // The participant load starts in the constructor, so the pane is already loading here.
        QVERIFY(pane.loading());
        QSignalSpy loaded(&pane, &OutManageUsers::loadFinished);
        QVERIFY(loaded.wait());
        // The 20232 answer lists another student first, yet the pane takes the hit whose
        // student_id matches.
        QCOMPARE(pane.userData().value("20232").email, QStringLiteral("20232@school.kr"));
        // The 20233 answer has no matching hit, so that participant gets a placeholder name of
        // "학생" followed by the id.
        QCOMPARE(pane.userData().value("20233").name, QStringLiteral("학생20233")); // the placeholder
        QVERIFY(!pane.userData().contains("20298"));
        // No student is added or expelled yet, so there is nothing to save.
        QVERIFY(!pane.findChild<QPushButton *>("saveButton")->isEnabled());
    }

    void blankQuerySendsNothing()
    {
        OutRequestService service;
        select(service, request("r1"));
        Mode mode;
        OutManageUsers pane(service, mode.binding());
        // A request with no participants sends no lookup, so the pane is not loading and shows the
        // "noStudents" label.
        QVERIFY(!pane.loading()); // no participants to load
        QVERIFY(pane.findChild<QLabel *>("noStudents"));
        auto *field = pane.findChild<QLineEdit *>("search");
        field->setText(QStringLiteral("  \t "));
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
        // A query of only whitespace is dropped before any request is sent, and no alert opens.
        QCOMPARE(searches(fake()), 0);
        QVERIFY(!pane.openAlert());
    }

    void namesakeChoiceWithThreeHits()
    {
        OutRequestService service;
        select(service, request("r1", "합주", {"20232"}));
        answerSearches({{"20232", QJsonArray{hit("20232", "김철수")}},
                        {"김민수", QJsonArray{hit("10101", "김민수"), hit("20232", "김민수"), hit("30303", "김민수")}}});
        Mode mode;
        OutManageUsers pane(service, mode.binding());
        QSignalSpy loaded(&pane, &OutManageUsers::loadFinished);
        QVERIFY(loaded.wait());

        // The handler only knows "김민수", so the namesake alert can appear only if the surrounding
        // spaces are trimmed from the query.
        search(pane, QStringLiteral(" 김민수 "));
        QMessageBox *alert = pane.openAlert();
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("동명이인 선택"));
        // In the answer's order, then "취소", whatever the desktop.
        QCOMPARE(buttonTextsOnEveryDesktop(alert), (QStringList{"10101 김민수", "20232 김민수", "30303 김민수", "취소"}));
        QCOMPARE(alert->escapeButton()->text(), QStringLiteral("취소"));
        QVERIFY(pane.addedUsers().isEmpty());
        // The field is emptied as soon as the choice opens, before anything is picked.
        QCOMPARE(pane.findChild<QLineEdit *>("search")->text(), QString());

        // Buttons are named "namesake:" plus the student id; clicking one adds that student.
        alert->findChild<QPushButton *>("namesake:30303")->click();
        QCOMPARE(pane.addedUsers(), QSet<QString>{"30303"});

        // A participant chosen again is not added.
        search(pane, QStringLiteral("김민수"));
        // 20232 is already a participant, so choosing that student leaves the added set unchanged.
        pane.openAlert()->findChild<QPushButton *>("namesake:20232")->click();
        QCOMPARE(pane.addedUsers(), QSet<QString>{"30303"});
    }

    void noHitAndLoadingRefusal()
    {
        OutRequestService service;
        select(service, request("r1", "합주", {"20232"}));
        ScriptedAnswer slow = json(200, QJsonArray{hit("20232", "김철수")});
        // The 300 ms delay keeps the participant load running while the search below is pressed.
        slow.delayMs = 300;
        fake().setAnswer("GET", "/api/v1/users/search", slow);
        Mode mode;
        OutManageUsers pane(service, mode.binding());
        auto *field = pane.findChild<QLineEdit *>("search");
        field->setText(QStringLiteral("김"));
        QTest::keyClick(field, Qt::Key_Return);
        // A search during the load is answered at once with this message, before loadFinished.
        QCOMPARE(*pane.errorMessage(), QStringLiteral("불러오는 중입니다."));
        QSignalSpy loaded(&pane, &OutManageUsers::loadFinished);
        QVERIFY(loaded.wait());

        fake().setAnswer("GET", "/api/v1/users/search", json(200, QJsonArray()));
        search(pane, QStringLiteral("없는 학생"));
        QCOMPARE(*pane.errorMessage(), QStringLiteral("일치하는 학생이 없습니다."));
        // The field is cleared after the empty answer, perhaps later than the message, so the
        // check retries.
        QTRY_COMPARE(field->text(), QString());
    }

    void saveSendsEveryMark()
    {
        OutRequestService service;
        select(service, request("r1", "합주", {"20232", "20233"}));
        answerSearches({{"20232", QJsonArray{hit("20232", "김철수")}},
                        {"20233", QJsonArray{hit("20233", "이영희")}},
                        {"박", QJsonArray{hit("20240", "박민지")}},
                        {"최", QJsonArray{hit("20241", "최준")}}});
        fake().setAnswer("POST", path("r1") + "/users", json(200, QJsonObject()));
        Mode mode;
        OutManageUsers pane(service, mode.binding());
        QSignalSpy loaded(&pane, &OutManageUsers::loadFinished);
        QVERIFY(loaded.wait());

        search(pane, QStringLiteral("박"));
        search(pane, QStringLiteral("최"));
        // Expelling 20232 and then restoring it leaves only 20233 in the removed set.
        pane.expelStudent(QStringLiteral("20233"));
        pane.expelStudent(QStringLiteral("20232"));
        pane.restoreStudent(QStringLiteral("20232"));
        QCOMPARE(pane.addedUsers(), (QSet<QString>{"20240", "20241"}));
        QCOMPARE(pane.removedUsers(), QSet<QString>{"20233"});

        // The row's own action: the Delete key on an added student.
        auto *row = pane.findChild<QWidget *>("row:20241");
        QVERIFY(row);
        row->setFocus();
        QTest::keyClick(row, Qt::Key_Delete);
        // Delete on the row of an added student takes that student out of the added set; the check
        // retries because the key may act later.
        QTRY_COMPARE(pane.addedUsers(), QSet<QString>{"20240"});

        auto *save = pane.findChild<QPushButton *>("saveButton");
        QVERIFY(save->isEnabled());
        save->click();
        QMessageBox *alert = pane.openAlert();
        QCOMPARE(alert->windowTitle(), QStringLiteral("변경 사항 적용"));
        QCOMPARE(buttonTextsOnEveryDesktop(alert), QStringList({"취소", "확인"}));
        // One added (20240) and one expelled (20233) give summaryText(1, 1) as the question.
        QCOMPARE(alert->text(), OutManageUsers::summaryText(1, 1));
        fake().clearRequests();
        QSignalSpy saved(&pane, &OutManageUsers::saveFinished);
        alert->findChild<QPushButton *>("confirmSave")->click();
        // Until saveFinished, the pane refuses interaction and each row's action button is
        // disabled.
        QVERIFY(!pane.allowInteraction());
        QVERIFY(!pane.findChild<QWidget *>("row:20240")->findChild<QWidget *>("rowAction")->isEnabled());
        QVERIFY(saved.wait());
        const auto post = fake().last("POST", path("r1") + "/users");
        QVERIFY(post);
        // The body sends both marks in a single POST, under "added" and "removed".
        QCOMPARE(post->json(), QJsonValue(QJsonObject{{"added", QJsonArray{"20240"}}, {"removed", QJsonArray{"20233"}}}));
        // After the save, the request is fetched once more.
        QCOMPARE(fake().count("GET", path("r1")), 1);
        // A successful save clears the mode.
        QCOMPARE(mode.value, std::nullopt);
    }

    // The selection moves to another request while the pane is up: its marks, made on the participants it
    // shows, go to no other request; they stay for the user.
    void changesGoOnlyToTheRequestShown()
    {
        OutRequestService service;
        select(service, request("r1", "합주", {"20232"}));
        answerSearches({});
        fake().setAnswer("POST", path("r1") + "/users", json(200, QJsonObject()));
        fake().setAnswer("POST", path("r2") + "/users", json(200, QJsonObject()));
        Mode mode;
        OutManageUsers pane(service, mode.binding());
        QSignalSpy loaded(&pane, &OutManageUsers::loadFinished);
        QVERIFY(loaded.wait());
        pane.expelStudent(QStringLiteral("20232"));

        // The GET for r2 is held, so the selection change to r2 is still under way when the pane
        // saves.
        fake().setAnswer("GET", path("r2"), ScriptedAnswer::held(json(200, request("r2", "다른 신청", {"20233"}))));
        service.selectRequest(QStringLiteral("r2"), false);
        // Waits until the held GET has reached the fake, so the change has started before the
        // save.
        WAIT_COMPARE(fake().heldCount(), 1);
        runTask(pane.saveChanges());
        // The save fails with this message and keeps the mark and the mode, so the user can try
        // again.
        QCOMPARE(pane.errorMessage(), std::optional<QString>("요청 ID를 찾을 수 없습니다."));
        QCOMPARE(pane.removedUsers(), QSet<QString>{"20232"});
        QCOMPARE(mode.value, std::optional<QString>("manage"));

        // Flushes the fake before counting; no POST has reached r1 or r2.
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(fake().count("POST", path("r2") + "/users"), 0);
        QCOMPARE(fake().count("POST", path("r1") + "/users"), 0);
        QSignalSpy published(&service, &OutRequestService::selectedOutRequestChanged);
        // Releasing the held answer lets the selection of r2 finish and emit its signal, so
        // nothing is left held when the test ends.
        fake().releaseHeld();
        QVERIFY(published.wait());
    }

    void saveFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // A 400 with a known code maps to its own sentence, while an unknown code is shown after
        // the generic prefix.
        QTest::newRow("cannot_modify_requester") << 400 << "cannot_modify_requester"
                                                 << "신청자를 추가하거나 삭제할 수 없습니다.";
        QTest::newRow("unknown code") << 400 << "nope" << "알 수 없는 오류: nope";
        // An empty code still gets the prefix, with nothing after it.
        QTest::newRow("empty code") << 400 << "" << "알 수 없는 오류: ";
        // For 500 and 403 the message in the body is not used; each status has its own fixed text.
        QTest::newRow("500") << 500 << "" << "서버 오류가 발생했습니다.";
        QTest::newRow("403") << 403 << "" << "알 수 없는 오류가 발생했습니다.";
    }

    void saveFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        OutRequestService service;
        select(service, request("r1", "합주", {"20232"}));
        answerSearches({});
        fake().setAnswer("POST", path("r1") + "/users", json(status, QJsonObject{{"message", message}}));
        Mode mode;
        OutManageUsers pane(service, mode.binding());
        QSignalSpy loaded(&pane, &OutManageUsers::loadFinished);
        QVERIFY(loaded.wait());
        pane.expelStudent(QStringLiteral("20232"));
        runTask(pane.saveChanges());
        // A failed save keeps the expel mark and the mode, and gives interaction back.
        QTEST(pane.errorMessage().value_or(QString()), "text");
        QCOMPARE(pane.removedUsers(), QSet<QString>{"20232"});
        QCOMPARE(mode.value, std::optional<QString>("manage"));
        QVERIFY(pane.allowInteraction());
    }

    void avatarRequestsCarryNoCredentials()
    {
        // A token is set so that requests which do carry it can be told apart from avatar
        // requests.
        AuthManager::shared().setAccessToken(QStringLiteral("secret-token"));
        OutRequestService service;
        select(service, request("r1", "합주", {"20232"}));
        answerSearches({{"20232", QJsonArray{hit("20232", "김철수", "abc123")}}});
        fake().setAnswer("GET", "/avatar/abc123", ScriptedAnswer::raw(200, pngPicture(), "image/png"));
        Mode mode;
        OutManageUsers pane(service, mode.binding());
        // The avatar is fetched from /avatar/ followed by the participant's email_hash, here
        // "abc123".
        QTRY_COMPARE(fake().count("GET", "/avatar/abc123"), 1);
        const auto avatar = fake().last("GET", "/avatar/abc123");
        // The query asks for d=retro and f=n.
        QCOMPARE(avatar->target, QByteArray("/avatar/abc123?d=retro&f=n"));
        QVERIFY(!avatar->hasHeader("Authorization"));
        QVERIFY(!avatar->hasHeader("Device-Id"));
        QVERIFY(!avatar->hasHeader("Client-Version"));
        QVERIFY(!avatar->hasHeader("Cookie"));
        // The service's own requests do carry the token.
        QVERIFY(fake().last("GET", "/api/v1/users/search")->hasHeader("Authorization"));
        // The token is cleared again here, so tests that run later start without it.
        AuthManager::shared().setAccessToken(std::nullopt);
    }
};

// Builds the application and runs each private slot in turn, calling init before every test.
QTEST_MAIN(TestOutManageUsers)
#include "TestOutManageUsers.moc"
