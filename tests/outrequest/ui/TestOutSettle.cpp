#include "../OutTestData.h"
#include "OutPage.h"
#include "client/WriteFailures.h"
#include "outrequest/OutRequestService.h"
#include "outrequest/ui/OutEdit.h"
#include "outrequest/ui/OutInfo.h"
#include "outrequest/ui/OutManageUsers.h"
#include "outrequest/ui/OutView.h"
#include "outrequest/ui/WrappingText.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <map>

using namespace OutTestData;

namespace {

const QByteArray listPath = "/api/v1/outrequests";

// The service's own store: every answer tells what it held when the request came, so an answer held
// back is what it held before the writes that came after it. The student is 20240.
class OutStore {
public:
    struct Stored {
        QString reason;
        bool ended = false;
        QStringList users;
    };

    explicit OutStore(FakeService &fake)
        : m_fake(fake)
    {
    }

    void serve()
    {
        m_fake.setHandler("GET", listPath, [this](const RecordedRequest &sent) {
            const bool ended = sent.query() == "type=ended";
            QJsonArray rows;
            for (const auto &[id, stored] : m_requests)
                if (stored.ended == ended)
                    rows.append(listRow(id, stored.reason, int(stored.users.size())));
            return json(200, rows);
        });
        m_fake.setAnswer("GET", path("new"), json(200, newRequest()));
        m_fake.setHandler("POST", path("new"), [this](const RecordedRequest &sent) {
            const QString id = QStringLiteral("r3");
            m_requests[id] = Stored{sent.json()["reason"].toString(), false, {}};
            return json(200, QJsonObject{{"requestId", id}});
        });
        m_fake.setAnswer("GET", "/api/v1/users/search", json(200, QJsonArray()));
        for (const QString id : {"r1", "r2", "r3", "e1", "e2"}) {
            m_fake.setHandler("GET", path(id), [this, id](const RecordedRequest &) {
                const auto found = m_requests.find(id);
                if (found == m_requests.end())
                    return json(404, QJsonObject{{"message", "not_found"}});
                return json(200, request(id, found->second.reason, found->second.users,
                                         {"modify", "delete", "participate", "escape", "transit"}));
            });
            m_fake.setHandler("POST", path(id), [this, id](const RecordedRequest &sent) {
                m_requests[id].reason = sent.json()["reason"].toString();
                return json(200, QJsonObject{{"requestId", id}});
            });
            m_fake.setHandler("DELETE", path(id), [this, id](const RecordedRequest &) {
                if (!m_requests.erase(id))
                    return notFound();
                return json(200, QJsonObject());
            });
            m_fake.setHandler("PUT", path(id) + "/users", [this, id](const RecordedRequest &) {
                const auto found = m_requests.find(id);
                if (found == m_requests.end())
                    return notFound();
                if (!found->second.users.contains(QStringLiteral("20240")))
                    found->second.users.append(QStringLiteral("20240"));
                return json(200, QJsonObject());
            });
            m_fake.setHandler("DELETE", path(id) + "/users", [this, id](const RecordedRequest &) {
                const auto found = m_requests.find(id);
                if (found == m_requests.end())
                    return notFound();
                found->second.users.removeAll(QStringLiteral("20240"));
                return json(200, QJsonObject());
            });
            m_fake.setHandler("POST", path(id) + "/users", [this, id](const RecordedRequest &sent) {
                for (const QJsonValue added : sent.json()["added"].toArray())
                    m_requests[id].users.append(added.toString());
                for (const QJsonValue removed : sent.json()["removed"].toArray())
                    m_requests[id].users.removeAll(removed.toString());
                return json(200, QJsonObject());
            });
        }
    }

    const Stored *find(const QString &id) const
    {
        const auto found = m_requests.find(id);
        return found == m_requests.end() ? nullptr : &found->second;
    }

    // Another student deleted it.
    void remove(const QString &id) { m_requests.erase(id); }

private:
    static ScriptedAnswer notFound() { return json(404, QJsonObject{{"message", "not_found"}}); }

    FakeService &m_fake;
    std::map<QString, Stored> m_requests{
        {QStringLiteral("r1"), {QStringLiteral("병원 진료"), false, {}}},
        {QStringLiteral("r2"), {QStringLiteral("합주"), false, {QStringLiteral("20232"), QStringLiteral("20240")}}},
        {QStringLiteral("e1"), {QStringLiteral("지난 외출"), true, {}}},
        {QStringLiteral("e2"), {QStringLiteral("지난 외박"), true, {}}},
    };
};

// One write the student makes through the page.
struct Write {
    QString selection; // the request it is made on; empty for a new request
    QByteArray method;
    QByteArray path;
    ScriptedAnswer refusal; // the service's refusal of this write
};

Write writeNamed(const QString &name)
{
    if (name == QStringLiteral("new"))
        return {QString(), "POST", path("new"), json(400, QJsonObject{{"message", "invalid_date"}})};
    if (name == QStringLiteral("edit"))
        return {QStringLiteral("r1"), "POST", path("r1"), json(400, QJsonObject{{"message", "invalid_date"}})};
    if (name == QStringLiteral("delete"))
        return {QStringLiteral("r2"), "DELETE", path("r2"), json(403, QJsonObject{{"message", "no_permission"}})};
    if (name == QStringLiteral("join"))
        return {QStringLiteral("r1"), "PUT", path("r1") + "/users", json(403, QJsonObject())};
    if (name == QStringLiteral("leave"))
        return {QStringLiteral("r2"), "DELETE", path("r2") + "/users", json(403, QJsonObject())};
    return {QStringLiteral("r2"), "POST", path("r2") + "/users",
            json(400, QJsonObject{{"message", "cannot_modify_requester"}})};
}

// The list the page shows once `write` has ended (taken or not), written out: id|reason|requester.
// "notended" comes in the service's order, "ended" reversed.
QStringList listedAfter(const QString &write, bool taken, const QString &type)
{
    if (type == QStringLiteral("ended"))
        return {"e2|지난 외박|홍길동", "e1|지난 외출|홍길동"};
    if (!taken)
        return {"r1|병원 진료|홍길동", "r2|합주|홍길동 +2"};
    if (write == QStringLiteral("new"))
        return {"r1|병원 진료|홍길동", "r2|합주|홍길동 +2", "r3|새 외출|홍길동"};
    if (write == QStringLiteral("edit"))
        return {"r1|병원 진료 V2|홍길동", "r2|합주|홍길동 +2"};
    if (write == QStringLiteral("delete"))
        return {"r1|병원 진료|홍길동"};
    if (write == QStringLiteral("join"))
        return {"r1|병원 진료|홍길동 +1", "r2|합주|홍길동 +2"};
    return {"r1|병원 진료|홍길동", "r2|합주|홍길동 +1"}; // leave; participants (20232 expelled)
}

} // namespace

class TestOutSettle : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    FakeService &fake() { return m_fixture->service(); }

    using Page = OutPage;

    static QStringList listed(OutView &view)
    {
        QStringList rows;
        QAbstractItemModel *model = view.listView()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            rows << index.data(Qt::UserRole + 1).toString() + QLatin1Char('|') + index.data().toString()
                    + QLatin1Char('|') + index.data(Qt::UserRole + 4).toString();
        }
        return rows;
    }

    // Nothing is on its way and the page waits for nothing.
    bool settled(OutView &view)
    {
        return view.runningTasks() == 0 && !view.isListLoading() && !view.isSelectionLoading()
            && fake().unansweredRequests().isEmpty();
    }

    static QPushButton *button(OutView &view, const char *name)
    {
        return view.inspectorContent() ? view.inspectorContent()->findChild<QPushButton *>(name) : nullptr;
    }

    // The pane a write is made in, until its task has ended. The pane may go first: the write's request
    // found gone by a reload, or the inspector closed.
    struct Made {
        QPointer<QObject> pane;
        std::unique_ptr<QSignalSpy> finished;
        bool ended() const { return !pane || finished->count() > 0; }
    };

    static Made made(QObject *pane, std::unique_ptr<QSignalSpy> finished) { return {pane, std::move(finished)}; }

    // Opens what the write needs and makes it, up to its last click.
    static std::optional<Made> makeWrite(OutView &view, const QString &name)
    {
        if (name == QStringLiteral("new")) {
            view.findChild<QAction *>("newAction")->trigger();
            if (!waitUntil([&] { return view.inspectorKind() == OutView::InspectorKind::Edit; }))
                return std::nullopt;
        } else if (!waitUntil([&] { return view.inspectorKind() == OutView::InspectorKind::Info; })) {
            return std::nullopt;
        }
        if (name == QStringLiteral("new") || name == QStringLiteral("edit")) {
            if (name == QStringLiteral("edit"))
                button(view, "modifyButton")->click();
            auto *edit = qobject_cast<OutEdit *>(view.inspectorContent());
            if (!edit)
                return std::nullopt;
            auto *reason = edit->findChild<QLineEdit *>("reason");
            reason->end(false);
            typeInto(reason, name == QStringLiteral("new") ? QStringLiteral("새 외출") : QStringLiteral(" V2"));
            auto spy = std::make_unique<QSignalSpy>(edit, &OutEdit::submitFinished);
            edit->findChild<QPushButton *>("saveButton")->click();
            return made(edit, std::move(spy));
        }
        if (name == QStringLiteral("participants")) {
            button(view, "manageButton")->click();
            auto *manager = qobject_cast<OutManageUsers *>(view.inspectorContent());
            if (!manager || !waitUntil([&] { return !manager->loading(); }))
                return std::nullopt;
            manager->expelStudent(QStringLiteral("20232"));
            auto spy = std::make_unique<QSignalSpy>(manager, &OutManageUsers::saveFinished);
            manager->findChild<QPushButton *>("saveButton")->click();
            manager->openAlert()->findChild<QPushButton *>("confirmSave")->click();
            return made(manager, std::move(spy));
        }
        auto *info = qobject_cast<OutInfo *>(view.inspectorContent());
        auto spy = std::make_unique<QSignalSpy>(info, &OutInfo::actionFinished);
        if (name == QStringLiteral("delete")) {
            button(view, "deleteButton")->click();
            info->openAlert()->findChild<QPushButton *>("confirmDelete")->click();
        } else {
            button(view, name == QStringLiteral("join") ? "joinButton" : "leaveButton")->click();
        }
        return made(info, std::move(spy));
    }

    // The page lists `expected` and its loading has ended.
    static void verifyListed(OutView &view, const QStringList &expected)
    {
        QCOMPARE(listed(view), expected);
        QCOMPARE(view.findChild<QStackedWidget *>()->currentWidget()->objectName(),
                 expected.isEmpty() ? QStringLiteral("emptyState") : QStringLiteral("outList"));
        QVERIFY(!view.displayLoading());
        QVERIFY(view.findChild<QToolButton *>("optionsButton")->isEnabled());
    }

    // The texts of the alerts open over the page.
    static QStringList openAlerts(OutView &view)
    {
        QStringList texts;
        for (QMessageBox *alert : view.findChildren<QMessageBox *>())
            if (alert->isVisible())
                texts << alert->text();
        return texts;
    }

    // Waits until nothing is on its way (a request the client has not sent yet included).
    void waitSettled(OutView &view)
    {
        WAIT_VERIFY(settled(view));
        QVERIFY(RequestSentinel::flush(fake()));
        WAIT_VERIFY(settled(view));
    }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    void init()
    {
        fake().clearRoutes();
        fake().clearRequests();
    }

    // Every write ends on what the service holds, whatever its ending and whatever load was on its way:
    // one answer is held (the write's own list reload, or the list or request that a refresh, the tick, a
    // type change or the first load asked for before the write) and released while the write is on its
    // way or after it has ended. Own reload has one timing: it is the write's. The tick holds the request
    // it reloads (the list where nothing is selected); the others hold the list. Or the student leaves the
    // page while the write is on its way and opens it again: the new page's first list is answered while
    // the write is still on its way (released "after": the write is let go after it) or held until the
    // write has been let go ("during"). The ending is told: in the pane that made the write, or, with the
    // pane gone, to the session.
    void everyWriteEndsOnWhatTheServiceHolds_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("onTheWay");
        QTest::addColumn<bool>("releaseDuring");
        QTest::addColumn<QString>("told");
        // What each write's pane tells for a refusal, a 500 and a reset.
        const QHash<QString, QStringList> failures{
            {"new", {"올바르지 않은 날짜입니다.", "서버 오류가 발생했습니다.",
                     "서버와 연결에 실패했거나 알 수 없는 오류가 발생했습니다."}},
            {"edit", {"올바르지 않은 날짜입니다.", "서버 오류가 발생했습니다.",
                      "서버와 연결에 실패했거나 알 수 없는 오류가 발생했습니다."}},
            {"delete", {"삭제 권한이 없습니다.", "서버 오류가 발생했습니다. 다시 시도해 보세요.",
                        "삭제 중 알 수 없는 오류가 발생했습니다."}},
            {"join", {"권한이 없습니다.", "알 수 없는 오류가 발생했습니다.", "알 수 없는 오류가 발생했습니다."}},
            {"leave", {"권한이 없습니다.", "알 수 없는 오류가 발생했습니다.", "알 수 없는 오류가 발생했습니다."}},
            {"participants", {"신청자를 추가하거나 삭제할 수 없습니다.", "서버 오류가 발생했습니다.",
                              "알 수 없는 오류가 발생했습니다."}},
        };
        const QStringList endings{"200", "refusal", "500", "reset"};
        for (const char *write : {"new", "edit", "delete", "join", "leave", "participants"})
            for (int e = 0; e < endings.size(); ++e) {
                const QString ending = endings.at(e);
                const QString told = e == 0 ? QString() : failures.value(write).at(e - 1);
                QTest::addRow("%s, %s, own reload", write, qPrintable(ending))
                    << write << ending << "own reload" << false << told;
                for (const char *onTheWay :
                     {"refresh", "tick", "type change", "first load", "page left and opened again"})
                    for (const bool during : {true, false})
                        QTest::addRow("%s, %s, %s, released %s", write, qPrintable(ending), onTheWay,
                                      during ? "during" : "after")
                            << write << ending << onTheWay << during << told;
            }
    }

    void everyWriteEndsOnWhatTheServiceHolds()
    {
        QFETCH(QString, write);
        QFETCH(QString, ending);
        QFETCH(QString, onTheWay);
        QFETCH(bool, releaseDuring);
        QFETCH(QString, told);
        OutStore store(fake());
        store.serve();
        const Write made = writeNamed(write);
        const std::optional<QString> selection =
            made.selection.isEmpty() ? std::nullopt : std::optional<QString>(made.selection);
        const bool pageLeft = onTheWay == QStringLiteral("page left and opened again");
        const QStringList before = listedAfter(write, false, QStringLiteral("notended"));

        if (onTheWay == QStringLiteral("first load"))
            fake().holdNext("GET", listPath);
        Page page(selection);
        OutView &first = *page.view;
        if (onTheWay == QStringLiteral("first load")) {
            WAIT_COMPARE(fake().heldCount(), 1);
            WAIT_VERIFY(!first.displayLoading());
        } else {
            waitSettled(first);
            if (QTest::currentTestFailed())
                return;
        }
        if (onTheWay == QStringLiteral("refresh")) {
            fake().holdNext("GET", listPath);
            first.findChild<QAction *>("refreshAction")->trigger();
        } else if (onTheWay == QStringLiteral("tick")) {
            fake().holdNext("GET", selection ? path(*selection) : listPath);
            first.timerTick();
        } else if (onTheWay == QStringLiteral("type change")) {
            fake().holdNext("GET", listPath);
            first.setTypeSelection(QStringLiteral("ended"));
        }
        const bool heldBefore = onTheWay == QStringLiteral("refresh") || onTheWay == QStringLiteral("tick")
            || onTheWay == QStringLiteral("type change");
        if (heldBefore)
            WAIT_COMPARE(fake().heldCount(), 1);

        const ScriptedAnswer failure = ending == QStringLiteral("refusal") ? made.refusal
            : ending == QStringLiteral("500")                          ? json(500, QJsonObject())
                                                                       : ScriptedAnswer::resetUnanswered();
        if (ending != QStringLiteral("200"))
            fake().answerNextWith(made.method, made.path, failure);
        // A page left while the write is on its way: the service has not seen it yet.
        if (pageLeft)
            fake().holdRequestNext(made.method, made.path);
        else if (releaseDuring)
            fake().holdNext(made.method, made.path);
        // With nothing else on its way, the next list asked for is the one the write asks for when it ends.
        if (onTheWay == QStringLiteral("own reload"))
            fake().holdNext("GET", listPath);
        QSignalSpy toldSession(&page.service->failures(), &WriteFailures::told);
        const std::optional<Made> finished = makeWrite(first, write);
        QVERIFY2(finished, "the write could not be made");
        // The page the student has open at the end.
        OutView *shown = &first;
        std::unique_ptr<Page> again;
        if (onTheWay == QStringLiteral("own reload")) {
            WAIT_COMPARE(fake().heldCount(), 1);
            fake().releaseHeld();
        } else if (pageLeft) {
            WAIT_COMPARE(fake().heldCount(), 1);
            first.deactivate();
            page.view.reset();
            if (releaseDuring)
                fake().holdNext("GET", listPath);
            again = std::make_unique<Page>(std::nullopt, page.service);
            shown = again->view.get();
            if (releaseDuring) {
                // The new page waits for its list while the write ends and asks for it again.
                WAIT_COMPARE(fake().heldCount(), 2);
                QVERIFY(shown->isListLoading());
                fake().releaseHeld(made.method, made.path);
                WAIT_VERIFY(!shown->isListLoading());
                QCOMPARE(fake().heldCount(), 1);
                fake().releaseHeld();
            } else {
                // The new page shows the list from before the write, then the write ends.
                WAIT_VERIFY(!shown->isListLoading());
                QCOMPARE(listed(*shown), before);
                fake().releaseHeld();
            }
        } else if (releaseDuring) {
            WAIT_COMPARE(fake().heldCount(), 2);
            const bool requestHeld = onTheWay == QStringLiteral("tick") && selection;
            QSignalSpy published(&first.service(), &OutRequestService::selectedOutRequestChanged);
            // What was on its way was asked before the write: it is dropped while the write waits for its
            // answer. The page shows what it showed and still waits.
            fake().releaseHeld("GET");
            QVERIFY(RequestSentinel::flush(fake()));
            QCOMPARE(fake().heldCount(), 1);
            QVERIFY(!finished->ended());
            QCOMPARE(listed(first), onTheWay == QStringLiteral("first load") ? QStringList() : before);
            if (requestHeld)
                QCOMPARE(published.count(), 0);
            else
                QVERIFY(first.isListLoading());
            fake().releaseHeld();
        } else {
            WAIT_VERIFY(finished->ended());
            fake().releaseHeld();
        }
        WAIT_VERIFY(finished->ended());
        OutView &view = *shown;
        waitSettled(view);
        if (QTest::currentTestFailed())
            return;
        // The list is the service's while the pane stays open (no tick runs under an editor).
        const bool taken = ending == QStringLiteral("200");
        const QStringList expected = listedAfter(write, taken, view.typeSelection());
        verifyListed(view, expected);
        if (QTest::currentTestFailed())
            return;

        // The ending is told once: by the pane that made the write, or, that pane gone, to the session.
        QCOMPARE(openAlerts(view), told.isEmpty() || pageLeft ? QStringList() : QStringList{told});
        QCOMPARE(toldSession.count(), told.isEmpty() || !pageLeft ? 0 : 1);
        if (!toldSession.isEmpty())
            QCOMPARE(toldSession.first().first().toString(), told);

        // The student closes the alert and the pane the write was made in.
        for (QMessageBox *alert : view.findChildren<QMessageBox *>())
            if (alert->isVisible())
                alert->close();
        if (QPushButton *cancel = button(view, "cancelButton"))
            cancel->click();
        waitSettled(view);
        if (QTest::currentTestFailed())
            return;

        verifyListed(view, expected);
        if (QTest::currentTestFailed())
            return;

        // The open request is the service's; with none open, the first row is chosen.
        if (!view.isPresented() || !view.service().selectedId()) {
            QVERIFY(!expected.isEmpty());
            view.listView()->setCurrentIndex(view.listView()->model()->index(0, 0));
            waitSettled(view);
            if (QTest::currentTestFailed())
                return;
        }
        const QString open = *view.service().selectedId();
        const OutStore::Stored *stored = store.find(open);
        if (!stored) {
            QCOMPARE(view.inspectorKind(), OutView::InspectorKind::Error);
            return;
        }
        QCOMPARE(view.inspectorKind(), OutView::InspectorKind::Info);
        QCOMPARE(view.inspectorContent()->findChild<WrappingText *>("reasonValue")->text(), stored->reason);
        QStringList users;
        for (const MinimalUser &user : view.service().selectedOutRequest()->users)
            users << user.studentId;
        QCOMPARE(users, stored->users);

        // An untouched save sends what is shown.
        const QString reason = stored->reason;
        button(view, "modifyButton")->click();
        auto *edit = qobject_cast<OutEdit *>(view.inspectorContent());
        QVERIFY(edit);
        QSignalSpy saved(edit, &OutEdit::submitFinished);
        edit->findChild<QPushButton *>("saveButton")->click();
        QVERIFY(saved.count() || saved.wait());
        QCOMPARE(fake().last("POST", path(open))->json()["reason"].toString(), reason);
    }

    // Another student deleted the request; this one deletes, joins or leaves it: the service refuses
    // (404) and the write's reload finds it gone. The pane tells that refusal first; after 확인 the
    // inspector closes on the list without the request.
    void aRequestFoundGoneIsToldThenLeftOut_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("delete") << "delete" << "외출 신청이 존재하지 않거나 이미 삭제되었습니다."
                                << QStringList{"r1|병원 진료|홍길동"};
        QTest::newRow("join") << "join" << "외출 신청이 존재하지 않거나 삭제되었습니다."
                              << QStringList{"r2|합주|홍길동 +2"};
        QTest::newRow("leave") << "leave" << "외출 신청이 존재하지 않거나 삭제되었습니다."
                               << QStringList{"r1|병원 진료|홍길동"};
    }

    void aRequestFoundGoneIsToldThenLeftOut()
    {
        QFETCH(QString, write);
        QFETCH(QString, told);
        QFETCH(QStringList, left);
        OutStore store(fake());
        store.serve();
        const Write made = writeNamed(write);
        Page page(made.selection);
        OutView &view = *page.view;
        waitSettled(view);
        if (QTest::currentTestFailed())
            return;
        store.remove(made.selection);

        const std::optional<Made> finished = makeWrite(view, write);
        QVERIFY2(finished, "the write could not be made");
        WAIT_VERIFY(finished->ended());
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(fake().last(made.method, made.path)->method, made.method);
        QCOMPARE(view.inspectorKind(), OutView::InspectorKind::Info);
        QCOMPARE(openAlerts(view), QStringList{told});

        qobject_cast<OutInfo *>(view.inspectorContent())->openAlert()->close();
        waitSettled(view);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!view.isPresented());
        QVERIFY(!view.service().selectedId());
        verifyListed(view, left);
        QCOMPARE(openAlerts(view), QStringList());
    }

    // A load asked before a write answers after it, when the write's own reload of the same data has
    // failed: it is dropped, so the page shows that the reload failed, not data from before the write as
    // loaded (the request without the student who joined, the list without the new request).
    void anAnswerFromBeforeAWriteNeverLandsAfterIt_data()
    {
        QTest::addColumn<bool>("request");
        QTest::newRow("request: the tick's reload, join") << true;
        QTest::newRow("list: the first load, a new request") << false;
    }

    void anAnswerFromBeforeAWriteNeverLandsAfterIt()
    {
        QFETCH(bool, request);
        OutStore store(fake());
        store.serve();
        if (!request)
            fake().holdNext("GET", listPath);
        Page page(request ? std::optional<QString>(QStringLiteral("r1")) : std::nullopt);
        OutView &view = *page.view;
        if (request) {
            waitSettled(view);
            if (QTest::currentTestFailed())
                return;
            fake().holdNext("GET", path("r1"));
            view.timerTick();
        }
        WAIT_COMPARE(fake().heldCount(), 1);
        WAIT_VERIFY(!view.displayLoading());

        // The write goes through; its own reload fails.
        fake().answerNextWith("GET", request ? path("r1") : listPath, json(500, QJsonObject()));
        const std::optional<Made> finished = makeWrite(view, request ? QStringLiteral("join") : QStringLiteral("new"));
        QVERIFY2(finished, "the write could not be made");
        WAIT_VERIFY(finished->ended());
        QVERIFY(store.find(request ? QStringLiteral("r1") : QStringLiteral("r3")));

        fake().releaseHeld();
        waitSettled(view);
        if (QTest::currentTestFailed())
            return;
        if (request) {
            // The pane tells that the reload after the join failed, then gives way to the page's text.
            QCOMPARE(view.inspectorKind(), OutView::InspectorKind::Info);
            QMessageBox *alert = qobject_cast<OutInfo *>(view.inspectorContent())->openAlert();
            QVERIFY(alert && alert->isVisible());
            QCOMPARE(alert->text(), QStringLiteral("알 수 없는 오류가 발생했습니다."));
            alert->close();
            WAIT_COMPARE(view.inspectorKind(), OutView::InspectorKind::Error);
            QCOMPARE(view.selectionErrorMessage(),
                     std::optional<QString>(QStringLiteral("불러오는 중 오류가 발생했습니다. 새로고침하세요.")));
        } else {
            QCOMPARE(view.findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("listError"));
        }
    }

    // "+", Return: the service stores the new request, but its reload fails. The alert tells it; after
    // 확인 and 취소 the inspector shows the stored request (asked for again), not a placeholder with
    // nothing on its way, and the keyboard stays in the page, not on the window's next widget.
    void cancelAfterAStoredRequestsReloadFailedShowsIt()
    {
        OutStore store(fake());
        store.serve();
        OutRequestService service; // the session's: it outlives the window's page
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *sidebarRefresh = new QToolButton(&window);
        sidebarRefresh->setObjectName(QStringLiteral("sidebarRefresh"));
        sidebarRefresh->setFocusPolicy(Qt::StrongFocus);
        row->addWidget(sidebarRefresh);
        OutSelection selection;
        auto *view = new OutView(service, selection.binding(), &window);
        view->setSwitchDelay(std::chrono::milliseconds(0));
        row->addWidget(view);
        window.resize(1100, 600);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 20000);
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window, 20000));
        view->activate();
        waitSettled(*view);
        if (QTest::currentTestFailed())
            return;

        view->findChild<QAction *>("newAction")->trigger();
        WAIT_COMPARE(view->inspectorKind(), OutView::InspectorKind::Edit);
        auto *edit = qobject_cast<OutEdit *>(view->inspectorContent());
        QVERIFY(edit);
        auto *reason = edit->findChild<QLineEdit *>("reason");
        reason->setFocus(Qt::TabFocusReason);
        typeInto(reason, QStringLiteral("새 외출"));
        fake().answerNextWith("GET", path("r3"), json(500, QJsonObject()));
        QSignalSpy saved(edit, &OutEdit::submitFinished);
        QTest::keyClick(reason, Qt::Key_Return);
        QVERIFY(saved.count() || saved.wait());
        QVERIFY(store.find(QStringLiteral("r3")));
        QMessageBox *alert = edit->errorAlert();
        QVERIFY(alert && alert->isVisible());
        QCOMPARE(alert->text(), QStringLiteral("서버와 연결에 실패했거나 알 수 없는 오류가 발생했습니다."));

        QTest::keyClick(alert, Qt::Key_Return); // 확인
        WAIT_VERIFY(!edit->errorAlert());
        // The window is active again, as the desktop makes it when its alert closes: once no modal
        // window is left to take the activation instead (on a busy machine the alert's end can lag).
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 20000);
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window, 20000));
        const int asked = fake().count("GET", path("r3"));
        QPushButton *cancel = edit->findChild<QPushButton *>("cancelButton");
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY2(view->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                        : QStringLiteral("no focus")));
        waitSettled(*view);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(fake().count("GET", path("r3")), asked + 1);
        QCOMPARE(view->inspectorKind(), OutView::InspectorKind::Info);
        QCOMPARE(view->inspectorContent()->findChild<WrappingText *>("reasonValue")->text(),
                 QStringLiteral("새 외출"));
        QVERIFY(view->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(listed(*view), listedAfter(QStringLiteral("new"), true, QStringLiteral("notended")));
    }
};

QTEST_MAIN(TestOutSettle)
#include "TestOutSettle.moc"
