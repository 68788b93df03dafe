/*
 * Exercises OutView, the out-request page, against the FakeService of a shared ServiceFixture,
 * using Qt Test. Each test builds a Page (OutPage), waits until the view reports no running tasks,
 * and then drives the list, the selection and the inspector pane (info, editor, participant
 * manager) while scripting the fake's answers. Many tests hold one answer back, act on the page
 * meanwhile, then release it to check that a late answer never overrides newer state.
 * StoredRequests swaps the fixed answers for a small stateful store, so answers given after a save
 * or a delete reflect that write. The fixture is made once for the whole run, and init() resets
 * its routes, recorded requests and default answers before every test.
 */
#include "../OutTestData.h"
#include "OutPage.h"
#include "app/ManualScheduler.h"
#include "client/AnswerDecode.h"
#include "outrequest/ui/OutEdit.h"
#include "outrequest/ui/OutInfo.h"
#include "outrequest/ui/OutListModel.h"
#include "outrequest/ui/OutManageUsers.h"
#include "outrequest/OutRequestDraft.h"
#include "outrequest/OutRequestService.h"
#include "outrequest/ui/OutView.h"
#include "outrequest/ui/WrappingText.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <map>

using namespace OutTestData;

namespace {

// The service's own store of requests, so that each answer tells what the service held when the request
// came: an answer held back (FakeService::holdNext) is what the service held before the writes that came
// after it.
class StoredRequests {
public:
    // Keeps only a reference to the fake. The handlers that serve() registers capture this, so the
    // object has to stay alive for as long as the fake may call them. The tests keep it on their
    // own stack for the whole test.
    explicit StoredRequests(FakeService &fake)
        : m_fake(fake)
    {
    }

    // Serves GET, POST and DELETE of r1 ("병원 진료") and r2 ("합주"), and their list.
    void serve()
    {
        // The list answer is rebuilt from m_reasons on every call, so a deleted id is left out and
        // a saved reason shows up. Because std::map orders by key, r1 always comes before r2.
        m_fake.setHandler("GET", "/api/v1/outrequests", [this](const RecordedRequest &) {
            QJsonArray rows;
            for (const auto &[id, reason] : m_reasons)
                rows.append(listRow(id, reason));
            return json(200, rows);
        });
        // Registers GET, POST and DELETE handlers for exactly these two ids. Any other id gets no
        // handler from this class.
        for (const QString id : {QStringLiteral("r1"), QStringLiteral("r2")}) {
            m_fake.setHandler("GET", path(id), [this, id](const RecordedRequest &) {
                // After a DELETE the id is gone from the map, so the request's own GET answers 404
                // with not_found, just as the service would for a removed request.
                const auto found = m_reasons.find(id);
                if (found == m_reasons.end())
                    return json(404, QJsonObject{{"message", "not_found"}});
                // Answers with no participants and with modify and delete in the request's last
                // list, which the tests rely on for the modify and delete buttons in the info
                // pane.
                return json(200, request(id, found->second, {}, {"modify", "delete"}));
            });
            m_fake.setHandler("POST", path(id), [this, id](const RecordedRequest &sent) {
                // Stores whatever reason the POST body carries, so the next GET of this id and the
                // next list both answer with the saved text. For example, after "병원 진료 V2" is
                // saved, the list's first row reads that.
                m_reasons[id] = sent.json()["reason"].toString();
                return json(200, QJsonObject{{"requestId", id}});
            });
            m_fake.setHandler("DELETE", path(id), [this, id](const RecordedRequest &) {
                // Erasing an id that is already gone does nothing, so a repeated DELETE still
                // answers 200 with an empty object.
                m_reasons.erase(id);
                return json(200, QJsonObject());
            });
        }
    }

private:
    FakeService &m_fake;
    // Starting contents, matching the default answers set in init(): r1 and r2 with their reasons.
    std::map<QString, QString> m_reasons{{QStringLiteral("r1"), QStringLiteral("병원 진료")},
                                         {QStringLiteral("r2"), QStringLiteral("합주")}};
};

} // namespace

// Holds one ServiceFixture for the whole run. The test slots share it, which is why init() must
// clear what each test scripted.
class TestOutView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // Shortcut to the fixture's fake service. It is valid only after initTestCase() has made the
    // fixture.
    FakeService &fake() { return m_fixture->service(); }

    using Page = OutPage;

    // The tests wait on this rather than on fixed delays. A view is settled once none of its loads
    // or writes is still running.
    static bool settled(OutView &view) { return view.runningTasks() == 0; }

    // Returns the id held in the first selected row's UserRole + 1, or an empty string when
    // nothing is selected. The tests compare it with ids such as "r2".
    static QString selectedRow(OutView &view)
    {
        const QModelIndexList rows = view.listView()->selectionModel()->selectedRows();
        return rows.isEmpty() ? QString() : rows.first().data(Qt::UserRole + 1).toString();
    }

    // What the user writes into the open editor, or marks in the participant manager (of "r2").
    static void writeInto(QWidget *pane)
    {
        // Editor branch: it selects all of the reason first, so the typed text replaces the reason
        // instead of adding to it.
        if (auto *edit = qobject_cast<OutEdit *>(pane)) {
            auto *reason = edit->findChild<QLineEdit *>("reason");
            reason->selectAll();
            typeInto(reason, QStringLiteral("고친 사유"));
        } else {
            // Any pane that is not an editor must be the participant manager. QVERIFY inside this
            // helper returns only from the helper, so callers check QTest::currentTestFailed()
            // afterwards.
            auto *manager = qobject_cast<OutManageUsers *>(pane);
            QVERIFY(manager);
            // The manager loads its users first. Marking 20232 before that load has ended would
            // act on an empty list.
            WAIT_VERIFY(!manager->loading());
            manager->expelStudent(QStringLiteral("20232"));
        }
    }

    // The pane still holds what writeInto() put there.
    static void verifyWrittenKept(QWidget *pane)
    {
        if (auto *edit = qobject_cast<OutEdit *>(pane)) {
            // Checks both the widget and the draft, since a pane that kept the text but rebuilt
            // its draft would send the old reason on save.
            QCOMPARE(edit->findChild<QLineEdit *>("reason")->text(), QStringLiteral("고친 사유"));
            QCOMPARE(edit->draft().reason(), QStringLiteral("고친 사유"));
        } else {
            // Exactly the one student marked by writeInto(). Any reset of the manager would empty
            // this set.
            QCOMPARE(qobject_cast<OutManageUsers *>(pane)->removedUsers(), QSet<QString>{"20232"});
        }
    }

    // Clicks the middle of the row's visual rectangle in the viewport. The selection then changes
    // through the list's own mouse handling, as it does for a user, not through the selection
    // model directly.
    static void clickRow(OutView &view, int row)
    {
        QListView *list = view.listView();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

private Q_SLOTS:
    // One fixture for every test function. The per-test reset lives in init().
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    // Runs before every test and every data row: it drops handlers and recorded requests left from
    // the previous one, then sets the default answers.
    void init()
    {
        fake().clearRoutes();
        fake().clearRequests();
        // r2's row is given a count of 3, which the list shows as "홍길동 +3" in
        // firstShowLoadsTheList.
        fake().setAnswer("GET", "/api/v1/outrequests", json(200, QJsonArray{listRow("r1"), listRow("r2", "합주", 3)}));
        fake().setAnswer("GET", path("r1"), json(200, request("r1", "병원 진료")));
        // r2 has participant 20232 and offers only delete. The participant tests rely on that
        // student being present.
        fake().setAnswer("GET", path("r2"), json(200, request("r2", "합주", {"20232"}, {"delete"})));
        // The template returned for "new", which the editor of a request being created loads.
        fake().setAnswer("GET", path("new"), json(200, newRequest()));
    }

    // A fresh page starts loading its list at once. The default type sends type=notended, the rows
    // keep the service's order, and the periodic reload timer runs at 30000 ms.
    void firstShowLoadsTheList()
    {
        Page page;
        // Checked before any wait: the load must already have started when the page was built, not
        // on a later event.
        QVERIFY(page.view->isListLoading());
        QTRY_VERIFY(settled(*page.view));
        QCOMPARE(page.view->windowTitle(), QStringLiteral("외출 신청"));
        QCOMPARE(fake().last("GET", "/api/v1/outrequests")->query(), QByteArray("type=notended"));
        QCOMPARE(page.view->listView()->model()->rowCount(), 2);
        QCOMPARE(page.view->listView()->model()->index(1, 0).data(Qt::UserRole + 4).toString(),
                 QStringLiteral("홍길동 +3"));
        QVERIFY(!page.view->isPresented());
        QVERIFY(!page.view->displayLoading());
        QCOMPARE(page.view->reloadTimer()->interval(), 30000);
        QVERIFY(page.view->reloadTimer()->isActive());
    }

    // Each row's status symbol has its words for a screen reader: the row is read with its status.
    void rowsAreReadWithTheirStatus()
    {
        Page page;
        QTRY_VERIFY(settled(*page.view));
        // A screen reader reads a row as the status title, ": ", then the row's display text. The
        // status title must not be empty, or the name would begin with the separator.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(page.view->listView());
        QVERIFY(list && list->childCount() > 0);
        const QModelIndex first = page.view->listView()->model()->index(0, 0);
        const QString status = first.data(OutListModel::StatusTitleRole).toString();
        QVERIFY(!status.isEmpty());
        QCOMPARE(list->child(0)->text(QAccessible::Name),
                 status + QStringLiteral(": ") + first.data().toString());
    }

    // Three ways a first list load can fail: a 500, an answer cut off partway and then closed, and
    // a connection reset before any of the answer.
    void emptyListAndFailedFirstLoad_data()
    {
        using Ending = ScriptedAnswer::Ending;
        QTest::addColumn<ScriptedAnswer>("failure");
        const ScriptedAnswer list = json(200, QJsonArray{listRow("r1"), listRow("r2", "합주", 3)});
        QTest::newRow("server error") << json(500, QJsonObject());
        QTest::newRow("cut off") << ScriptedAnswer::cutOff(list, 40, Ending::Close);
        QTest::newRow("reset") << ScriptedAnswer::cutOff(list, 0, Ending::Reset);
    }

    // Each failure shows the listError label instead of the list. A refresh that then gets an
    // empty array switches the same stack to the empty state, whose description points at the new
    // button.
    void emptyListAndFailedFirstLoad()
    {
        QFETCH(ScriptedAnswer, failure);
        fake().setAnswer("GET", "/api/v1/outrequests", failure);
        Page page;
        QTRY_VERIFY(settled(*page.view));
        auto *stack = page.view->findChild<QStackedWidget *>();
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("listError"));
        QCOMPARE(qobject_cast<QLabel *>(stack->currentWidget())->text(),
                 QStringLiteral("불러오는 중 오류가 발생했습니다. 새로고침하세요."));

        // The answer is replaced before refreshAll(), so the page's second list request gets the
        // empty array.
        fake().setAnswer("GET", "/api/v1/outrequests", json(200, QJsonArray()));
        page.view->refreshAll();
        QTRY_VERIFY(settled(*page.view));
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("emptyState"));
        QVERIFY(stack->currentWidget()->findChild<QLabel *>("emptyDescription")->text().contains(
            QStringLiteral(" 버튼을 눌러 새로 만들거나 ")));
    }

    // The empty state's symbols are drawn again in the new secondary colour when the palette changes
    // (a change of colour scheme), not left in the old one.
    void emptyStateFollowsThePalette()
    {
        // An empty list shows the empty state at once, without any other scripted answer.
        fake().setAnswer("GET", "/api/v1/outrequests", json(200, QJsonArray()));
        Page page;
        QTRY_VERIFY(settled(*page.view));
        auto *icon = page.view->findChild<QWidget *>(QStringLiteral("emptyState"))->findChild<QLabel *>();
        QVERIFY(icon && !icon->pixmap().isNull());
        // Scans every pixel and keeps the last fully opaque one, which is the one furthest right
        // on the lowest such row. Where all opaque pixels share the symbol's colour, that is the
        // ink. Partly transparent edge pixels are skipped because their colour is blended.
        const auto ink = [icon] {
            const QImage image = icon->pixmap().toImage();
            QColor strongest;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (const QColor c = image.pixelColor(x, y); c.alpha() == 255)
                        strongest = c;
            return strongest.rgb();
        };
        // A dark palette whose PlaceholderText is a8a8ad. The check below shows that the empty
        // state's symbols and description take their colour from PlaceholderText.
        QPalette dark = page.view->palette();
        dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::PlaceholderText, QColor(0xa8, 0xa8, 0xad));
        page.view->setPalette(dark);
        // Compared straight after setPalette(), with no wait, so the new pixmap has to be drawn
        // while the palette change is handled.
        QCOMPARE(ink(), QColor(0xa8, 0xa8, 0xad).rgb());
        QVERIFY(
            page.view->findChild<QLabel *>(QStringLiteral("emptyDescription"))->text().contains(u"#a8a8ad"));
    }

    // Choosing "ended" reloads with type=ended and lists the rows last-first: with the default r1,
    // r2 answer, r2 heads the list. The options button is off while that load runs.
    void typeChoiceReloadsReversed()
    {
        Page page;
        QTRY_VERIFY(settled(*page.view));
        page.view->setTypeSelection(QStringLiteral("ended"));
        // Checked right after the call, before any wait, so the button is turned off as soon as
        // the reload starts.
        QVERIFY(!page.view->findChild<QToolButton *>("optionsButton")->isEnabled());
        QTRY_VERIFY(settled(*page.view));
        QCOMPARE(fake().last("GET", "/api/v1/outrequests")->query(), QByteArray("type=ended"));
        QCOMPARE(page.view->listView()->model()->index(0, 0).data(Qt::UserRole + 1).toString(), QStringLiteral("r2"));
        QVERIFY(page.view->findChild<QToolButton *>("optionsButton")->isEnabled());
    }

    // A tick while a request is shown reloads the list and that request once each, and keeps the
    // same selected row and the same pane widget, with no selection change. Here r2 is the second
    // row.
    void periodicReloadKeepsTheSelectionAndTheInspector()
    {
        Page page;
        QTRY_VERIFY(settled(*page.view));
        clickRow(*page.view, 1);
        QCOMPARE(page.selection.value(), std::optional<QString>("r2"));
        QTRY_VERIFY(settled(*page.view));
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Info);
        QWidget *pane = page.view->inspectorContent();

        // Counts only from here on, so the click that chose r2 above is not counted.
        QSignalSpy selectionChanges(&page.selection, &OutSelection::changed);
        fake().clearRequests();
        page.view->timerTick();
        QTRY_VERIFY(settled(*page.view));
        QCOMPARE(fake().count("GET", "/api/v1/outrequests"), 1);
        QCOMPARE(fake().count("GET", path("r2")), 1);
        QCOMPARE(selectedRow(*page.view), QStringLiteral("r2"));
        QVERIFY(page.view->isPresented());
        // Comparing pointers proves the pane was updated in place rather than rebuilt.
        QCOMPARE(page.view->inspectorContent(), pane);
        QCOMPARE(selectionChanges.count(), 0);
        QCOMPARE(page.view->service().selectedOutRequest()->requestId, QStringLiteral("r2"));
    }

    // While the editor is open, a tick must send nothing at all, so no answer can replace what is
    // being typed.
    void noReloadWhileTheEditorIsOpen()
    {
        Page page;
        QTRY_VERIFY(settled(*page.view));
        page.selection.setValue(QStringLiteral("r1"));
        QTRY_VERIFY(settled(*page.view));
        page.view->setEditMode(QStringLiteral("modify"));
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Edit);
        fake().clearRequests();
        page.view->timerTick();
        QTRY_VERIFY(settled(*page.view));
        // flush() waits until a later request has been answered, so nothing the tick sent can
        // still be on its way when the count is read.
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(RequestSentinel::countBesideProbes(fake()), 0);
    }

    // The new action selects "new" and loads its template. After the first new request is saved as
    // r5, a second trigger is a real change of selection again, so the template is fetched a
    // second time and the editor's draft is "new" again.
    void plusTwiceStartsTwoNewRequests()
    {
        Page page;
        QTRY_VERIFY(settled(*page.view));
        page.view->findChild<QAction *>("newAction")->trigger();
        QCOMPARE(page.selection.value(), std::optional<QString>("new"));
        QTRY_COMPARE(page.view->inspectorKind(), OutView::InspectorKind::Edit);
        QCOMPARE(fake().count("GET", path("new")), 1);

        auto *edit = qobject_cast<OutEdit *>(page.view->inspectorContent());
        QVERIFY(edit);
        QCOMPARE(edit->saveButtonLabel(), QStringLiteral("새로 만들기"));
        // Sets the draft directly, not through the field, so this test checks the save flow
        // without typing.
        edit->draft().setReason(QStringLiteral("병원 진료"));
        fake().setAnswer("POST", path("new"), json(200, QJsonObject{{"requestId", "r5"}}));
        fake().setAnswer("GET", path("r5"), json(200, request("r5", "병원 진료")));
        // submit() returns a task, and runTask() drives it to its end before the checks below run.
        runTask(edit->submit(false));
        QTRY_COMPARE(page.view->inspectorKind(), OutView::InspectorKind::Info);
        QCOMPARE(page.view->service().selectedId(), std::optional<QString>("r5"));

        page.view->findChild<QAction *>("newAction")->trigger();
        QTRY_COMPARE(page.view->inspectorKind(), OutView::InspectorKind::Edit);
        QTRY_VERIFY(settled(*page.view));
        QCOMPARE(fake().count("GET", path("new")), 2);
        edit = qobject_cast<OutEdit *>(page.view->inspectorContent());
        QCOMPARE(edit->draft().requestId(), QStringLiteral("new"));
    }

    // "+" while a new request is being written: the selection is "new" already, so nothing changes; the
    // editor and its text stay and "new" is not asked for again.
    void plusWhileWritingANewRequestKeepsIt()
    {
        // A second "+" while "new" is already selected leaves the open editor, its typed reason
        // and its draft alone, and does not ask for "new" again.
        Page page;
        WAIT_VERIFY(settled(*page.view));
        QAction *plus = page.view->findChild<QAction *>("newAction");
        plus->trigger();
        WAIT_COMPARE(page.view->inspectorKind(), OutView::InspectorKind::Edit);
        WAIT_VERIFY(settled(*page.view));
        // A QPointer becomes null if the widget is deleted, so a rebuilt editor cannot pass as the
        // old one at the same address.
        const QPointer<QWidget> pane = page.view->inspectorContent();
        auto *reason = pane->findChild<QLineEdit *>("reason");
        typeInto(reason, QStringLiteral("병원 진료"));

        plus->trigger();
        QVERIFY2(pane && page.view->inspectorContent() == pane, "the editor was built again");
        // Sentinel: a later request the fake has answered.
        page.view->setTypeSelection(QStringLiteral("ended"));
        WAIT_VERIFY(settled(*page.view));
        QCOMPARE(fake().last("GET", "/api/v1/outrequests")->query(), QByteArray("type=ended"));
        QCOMPARE(fake().count("GET", path("new")), 1);
        QVERIFY2(pane && page.view->inspectorContent() == pane, "the editor was built again");
        // The editor of a request being created reports the "modify" mode.
        QCOMPARE(page.view->editMode(), std::optional<QString>("modify"));
        QCOMPARE(reason->text(), QStringLiteral("병원 진료"));
        QCOMPARE(qobject_cast<OutEdit *>(pane.data())->draft().reason(), QStringLiteral("병원 진료"));
    }

    // "+" from the keyboard: the new request's editor opens with the focus in its first field, and Return
    // in a one-line field presses its default button, once however often it is pressed during the save.
    void keyboardWritesANewRequest_data()
    {
        // Return is pressed either in the reason line edit or in the start picker, both of which
        // must trigger the editor's default button.
        QTest::addColumn<QString>("returnIn");
        QTest::newRow("reason") << "reason";
        QTest::newRow("start picker") << "start";
    }

    // Drives the whole new-request path from the keyboard. Space on the toolbar's "+" opens the
    // editor with focus in the category box, and Tab moves to the reason. Return in the chosen
    // field saves once, even though a keypad Enter follows while the POST is held.
    void keyboardWritesANewRequest()
    {
        QFETCH(QString, returnIn);
        Page page;
        // Key presses and focus checks only work in the active window, so the test waits until the
        // window manager has activated it.
        QApplication::setActiveWindow(page.view.get());
        QVERIFY(QTest::qWaitForWindowActive(page.view.get()));
        WAIT_VERIFY(settled(*page.view));
        auto *plus = qobject_cast<QToolButton *>(
            page.view->findChild<QToolBar *>("toolbar")->widgetForAction(page.view->findChild<QAction *>("newAction")));
        plus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(plus, Qt::Key_Space);
        WAIT_COMPARE(page.view->inspectorKind(), OutView::InspectorKind::Edit);
        auto *edit = qobject_cast<OutEdit *>(page.view->inspectorContent());
        QVERIFY(edit);
        QCOMPARE(QApplication::focusWidget(), edit->findChild<QComboBox *>("category"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), edit->findChild<QLineEdit *>("reason"));
        typeInto(QApplication::focusWidget(), QStringLiteral("병원 진료"));
        QWidget *field = edit->findChild<QWidget *>(returnIn);
        field->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), field);

        // Holds the POST so that a second Return arrives while the save is still running.
        fake().setAnswer("POST", path("new"), ScriptedAnswer::held(json(200, QJsonObject{{"requestId", "r5"}})));
        fake().setAnswer("GET", path("r5"), json(200, request("r5", "병원 진료")));
        QTest::keyClick(field, Qt::Key_Return);
        // Waiting for the held count proves the first Return has sent the POST before the keypad
        // Enter is pressed.
        WAIT_COMPARE(fake().heldCount(), 1);
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        fake().releaseHeld();
        // The save's own reloads come after its POST: once the list is back, a second POST would be in.
        WAIT_COMPARE(page.view->inspectorKind(), OutView::InspectorKind::Info);
        WAIT_VERIFY(settled(*page.view));
        // One POST, whose body has the typed reason and the category the template gave by default.
        QCOMPARE(fake().count("POST", path("new")), 1);
        const auto post = fake().last("POST", path("new"));
        QCOMPARE(post->json()["reason"].toString(), QStringLiteral("병원 진료"));
        QCOMPARE(post->json()["category"].toString(), QStringLiteral("일반외출"));
    }

    // How the page reloads on its own: the toolbar's refresh, or the 30 s tick.
    static void reloadBy(OutView &view, const QString &trigger)
    {
        // Any trigger other than "refresh" is treated as the 30 s tick.
        if (trigger == QStringLiteral("refresh"))
            view.findChild<QAction *>("refreshAction")->trigger();
        else
            view.timerTick();
    }

    // The display text of each row in list order. The tests compare it with the reasons they
    // expect, such as {"병원 진료"} after r2 is deleted.
    static QStringList listedReasons(OutView &view)
    {
        QStringList reasons;
        for (int row = 0; row < view.listView()->model()->rowCount(); ++row)
            reasons << view.listView()->model()->index(row, 0).data().toString();
        return reasons;
    }

    // "수정", " V2" after the reason, "저장"; returns once the editor has closed on the stored request.
    static void appendAndSave(OutView &view)
    {
        // Opens the editor through the info pane's modify button only if it is not open yet, so
        // the helper works from either pane.
        if (view.inspectorKind() != OutView::InspectorKind::Edit)
            view.inspectorContent()->findChild<QPushButton *>("modifyButton")->click();
        auto *edit = qobject_cast<OutEdit *>(view.inspectorContent());
        QVERIFY(edit);
        auto *reason = edit->findChild<QLineEdit *>("reason");
        // end(false) moves the cursor to the end without selecting, so the typed " V2" is added to
        // the reason, giving "병원 진료 V2".
        reason->end(false);
        typeInto(reason, QStringLiteral(" V2"));
        QSignalSpy saved(edit, &OutEdit::submitFinished);
        edit->findChild<QPushButton *>("saveButton")->click();
        // The signal may already have fired during click(), in which case wait() would time out,
        // so the count is checked first.
        QVERIFY(saved.count() || saved.wait());
        // Returns only after the editor has closed, that is once the edit mode is cleared.
        WAIT_COMPARE(view.editMode(), std::nullopt);
    }

    // A reload of the shown request that was on its way when the student saved comes back after the save:
    // it never puts back what the save changed, in the pane, in the editor or in what 저장 sends.
    void aLateReloadNeverUndoesASave_data()
    {
        // With the editor open a tick sends nothing, so the refresh row opens the editor first.
        // The tick row opens it only after the reload is under way.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("editorFirst");
        QTest::newRow("refresh under the editor") << "refresh" << true;
        QTest::newRow("tick, then the editor") << "tick" << false;
    }

    // A reload of r1 is held, then the reason is saved with " V2" added. The late answer, which
    // carries the old reason, must not bring that reason back in the pane, the list or a later
    // editor. An untouched save afterwards sends "병원 진료 V2".
    void aLateReloadNeverUndoesASave()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, editorFirst);
        StoredRequests stored(fake());
        stored.serve();
        Page page(QStringLiteral("r1"));
        WAIT_VERIFY(settled(*page.view));
        if (editorFirst)
            page.view->inspectorContent()->findChild<QPushButton *>("modifyButton")->click();

        // Only the next GET of r1 is held. GETs after it are answered by StoredRequests at once.
        fake().holdNext("GET", path("r1"));
        reloadBy(*page.view, trigger);
        WAIT_COMPARE(fake().heldCount(), 1);
        appendAndSave(*page.view);
        // appendAndSave() reports failures through QVERIFY inside itself, which does not stop this
        // function.
        if (QTest::currentTestFailed())
            return;
        // Exactly one POST before the release. The save did not wait for the held reload.
        QCOMPARE(fake().count("POST", path("r1")), 1);

        // The late answer, with the reason from before the save.
        fake().releaseHeld();
        WAIT_VERIFY(settled(*page.view));
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Info);
        QCOMPARE(page.view->inspectorContent()->findChild<WrappingText *>("reasonValue")->text(),
                 QStringLiteral("병원 진료 V2"));
        QCOMPARE(listedReasons(*page.view).first(), QStringLiteral("병원 진료 V2"));

        // 수정 shows what the service holds, and an untouched 저장 sends it.
        page.view->inspectorContent()->findChild<QPushButton *>("modifyButton")->click();
        auto *edit = qobject_cast<OutEdit *>(page.view->inspectorContent());
        QVERIFY(edit);
        QCOMPARE(edit->findChild<QLineEdit *>("reason")->text(), QStringLiteral("병원 진료 V2"));
        QSignalSpy saved(edit, &OutEdit::submitFinished);
        edit->findChild<QPushButton *>("saveButton")->click();
        QVERIFY(saved.count() || saved.wait());
        // The second POST is the untouched save, and it must send what the service holds now, not
        // the reason carried by the late answer.
        QCOMPARE(fake().count("POST", path("r1")), 2);
        QCOMPARE(fake().last("POST", path("r1"))->json()["reason"].toString(), QStringLiteral("병원 진료 V2"));
    }

    // A list answer that was on its way when the student deleted or saved comes back after the write's own
    // list: it never replaces that list, so a deleted request does not come back nor a saved one go back.
    void aLateListNeverUndoesAWrite_data()
    {
        // Delete starts from r2 and leaves only r1's reason. Save starts from r1 and lists its new
        // reason before r2's.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("write");
        QTest::addColumn<QStringList>("listed");
        const QStringList afterDelete{QStringLiteral("병원 진료")};
        const QStringList afterSave{QStringLiteral("병원 진료 V2"), QStringLiteral("합주")};
        QTest::newRow("refresh, delete") << "refresh" << "delete" << afterDelete;
        QTest::newRow("tick, delete") << "tick" << "delete" << afterDelete;
        QTest::newRow("refresh, save") << "refresh" << "save" << afterSave;
        QTest::newRow("tick, save") << "tick" << "save" << afterSave;
    }

    // A list request is held, then r2 is deleted or r1 saved, and the write's own list comes in.
    // The held list, which StoredRequests built before the write, is then released and must not
    // replace the newer one.
    void aLateListNeverUndoesAWrite()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, write);
        QFETCH(QStringList, listed);
        StoredRequests stored(fake());
        stored.serve();
        // The delete case opens r2 and the save case opens r1, matching the lists expected in the
        // data rows.
        Page page(write == QStringLiteral("delete") ? QStringLiteral("r2") : QStringLiteral("r1"));
        WAIT_VERIFY(settled(*page.view));

        fake().holdNext("GET", "/api/v1/outrequests");
        reloadBy(*page.view, trigger);
        WAIT_COMPARE(fake().heldCount(), 1);
        if (write == QStringLiteral("delete")) {
            auto *info = qobject_cast<OutInfo *>(page.view->inspectorContent());
            QVERIFY(info);
            info->findChild<QPushButton *>("deleteButton")->click();
            info->openAlert()->findChild<QPushButton *>("confirmDelete")->click();
            // Deleting closes the inspector, so the write has gone through once nothing is
            // presented.
            WAIT_VERIFY(!page.view->isPresented());
        } else {
            appendAndSave(*page.view);
            if (QTest::currentTestFailed())
                return;
        }
        // The write's own list is in.
        WAIT_COMPARE(listedReasons(*page.view), listed);

        // The late list, from before the write.
        fake().releaseHeld();
        WAIT_VERIFY(settled(*page.view));
        QCOMPARE(listedReasons(*page.view), listed);
        // The counts show that only the write chosen by the row was sent, once.
        QCOMPARE(fake().count("DELETE", path("r2")), write == QStringLiteral("delete") ? 1 : 0);
        QCOMPARE(fake().count("POST", path("r1")), write == QStringLiteral("save") ? 1 : 0);
    }

    // The tick's reload of the shown request fails late, after a refresh asked since has loaded it: the
    // pane stays on the request, with no error in its place.
    void aLateFailureNeverStandsOverANewerLoad()
    {
        // A 500 for r1 is held from the tick. Then a refresh loads r1 with 200, and the late 500
        // must not turn the pane into an error.
        Page page(QStringLiteral("r1"));
        WAIT_VERIFY(settled(*page.view));
        fake().setAnswer("GET", path("r1"), ScriptedAnswer::held(json(500, QJsonObject())));
        page.view->timerTick();
        WAIT_COMPARE(fake().heldCount(), 1);

        // The held request has already taken its answer, so this new answer applies only to the
        // refresh's GET.
        fake().setAnswer("GET", path("r1"), json(200, request("r1", "병원 진료")));
        page.view->findChild<QAction *>("refreshAction")->trigger();
        // The refresh's load of r1 has ended here, before the older failure is released.
        WAIT_VERIFY(!page.view->displayLoading());
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Info);

        fake().releaseHeld();
        WAIT_VERIFY(settled(*page.view));
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Info);
        QCOMPARE(page.view->selectionErrorMessage(), std::nullopt);
        QVERIFY(!page.view->isSelectionLoading());
    }

    // Between a successful save and the editor's closing (200 ms) the editor sends nothing: a second
    // Return 150 ms after the first stores nothing twice.
    void returnAgainBeforeTheEditorClosesSendsNothing()
    {
        // After a successful save the editor stays open for its close delay. Return pressed within
        // that delay must not save again, neither as "new" nor as the r5 the save has just made.
        Page page;
        QApplication::setActiveWindow(page.view.get());
        QVERIFY(QTest::qWaitForWindowActive(page.view.get()));
        WAIT_VERIFY(settled(*page.view));
        page.view->findChild<QAction *>("newAction")->trigger();
        WAIT_COMPARE(page.view->inspectorKind(), OutView::InspectorKind::Edit);
        WAIT_VERIFY(settled(*page.view));
        auto *edit = qobject_cast<OutEdit *>(page.view->inspectorContent());
        QVERIFY(edit);
        // From here on the close delay is driven by this clock's advance() calls rather than by
        // real time.
        ManualScheduler clock;
        edit->setCloseDelay(std::chrono::milliseconds(200));
        auto *reason = edit->findChild<QLineEdit *>("reason");
        reason->setFocus(Qt::TabFocusReason);
        typeInto(reason, QStringLiteral("병원 진료"));
        fake().setAnswer("POST", path("new"), json(200, QJsonObject{{"requestId", "r5"}}));
        // An answer for r5 is set only so that a second save would be recorded and counted instead
        // of failing.
        fake().setAnswer("POST", path("r5"), json(200, QJsonObject{{"requestId", "r5"}}));
        fake().setAnswer("GET", path("r5"), json(200, request("r5", "병원 진료")));

        QSignalSpy saved(edit, &OutEdit::submitFinished);
        QTest::keyClick(reason, Qt::Key_Return);
        QVERIFY(saved.wait());
        // 150 ms of the 200 ms delay, so the editor is still open when Return is pressed again.
        clock.advance(std::chrono::milliseconds(150));
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Edit);
        QTest::keyClick(reason, Qt::Key_Return);
        // flush() makes sure anything the second Return sent has already reached the fake.
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(fake().count("POST", path("new")), 1);
        QCOMPARE(fake().count("POST", path("r5")), 0);

        // 150 + 50 = 200 ms, the full delay, after which the inspector shows r5.
        clock.advance(std::chrono::milliseconds(50));
        WAIT_COMPARE(page.view->inspectorKind(), OutView::InspectorKind::Info);
        QCOMPARE(page.view->service().selectedId(), std::optional<QString>("r5"));
    }

    // A reload of the shown request ends while the user waits for another one: the pane must not show the
    // old record as if it were the new selection, nor open the participant manager on it.
    void aLeftRequestsReloadNeverStandsForTheNewSelection()
    {
        // Both requests offer "transit", and a users search answer is set so the participant
        // manager can load.
        fake().setAnswer("GET", path("r1"), json(200, request("r1", "병원 진료", {"20235"}, {"transit"})));
        fake().setAnswer("GET", path("r2"), json(200, request("r2", "합주", {"20232"}, {"transit"})));
        fake().setAnswer("GET", "/api/v1/users/search", json(200, QJsonArray()));
        fake().setAnswer("POST", path("r2") + "/users", json(200, QJsonObject()));
        Page page(QStringLiteral("r1"));
        WAIT_VERIFY(settled(*page.view));
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Info);

        // From here on both GETs are held, so the tick's reload of r1 and the load of r2 after the
        // click can each be released on their own.
        fake().setAnswer("GET", path("r1"), ScriptedAnswer::held(json(200, request("r1", "병원 진료", {"20235"}, {"transit"}))));
        fake().setAnswer("GET", path("r2"), ScriptedAnswer::held(json(200, request("r2", "합주", {"20232"}, {"transit"}))));
        page.view->timerTick();
        WAIT_COMPARE(fake().heldCount(), 1);
        clickRow(*page.view, 1);
        WAIT_COMPARE(fake().heldCount(), 2);
        // Only r1's reload is released. Its record must not fill the pane now waiting for r2.
        fake().releaseHeld("GET", path("r1"));
        // The tick's reload has ended; the selection's load still waits.
        WAIT_COMPARE(page.view->runningTasks(), 1);
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Loading);

        // "참여자 관리" as the detail pane sets it: no manager on the record of the request left behind.
        page.view->setEditMode(QStringLiteral("manage"));
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Loading);

        fake().releaseHeld();
        WAIT_VERIFY(settled(*page.view));
        // Set after everything has settled, so any later load of r2 is answered at once instead of
        // being held again.
        fake().setAnswer("GET", path("r2"), json(200, request("r2", "합주", {"20232"}, {"transit"})));
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Manage);
        auto *manager = qobject_cast<OutManageUsers *>(page.view->inspectorContent());
        QVERIFY(manager);
        // The manager starts from r2's participants, not r1's.
        QCOMPARE(manager->originalUsers(), QSet<QString>{"20232"});
        WAIT_VERIFY(!manager->loading());
        manager->expelStudent(QStringLiteral("20232"));
        QSignalSpy saved(manager, &OutManageUsers::saveFinished);
        manager->saveChanges();
        QVERIFY(saved.count() || saved.wait());
        const auto post = fake().last("POST", path("r2") + "/users");
        QVERIFY(post);
        // The save posts only the removal, to r2's users and never to r1's.
        QCOMPARE(post->json(), QJsonValue(QJsonObject{{"added", QJsonArray()}, {"removed", QJsonArray{"20232"}}}));
        QCOMPARE(fake().count("POST", path("r1") + "/users"), 0);
    }

    // Switching the type quickly: only the list of the type last chosen is shown, whatever answers last.
    void onlyTheListLastAskedForShows()
    {
        // Switching from ended to public while the ended list is held: public's list shows at
        // once. The late ended list never replaces it, and later reloads keep asking for public.
        Page page;
        WAIT_VERIFY(settled(*page.view));
        // Only the ended request is held. Any other type is answered at once with p1 and p2.
        fake().setHandler("GET", "/api/v1/outrequests", [](const RecordedRequest &request) {
            if (request.query() == "type=ended")
                return ScriptedAnswer::held(json(200, QJsonArray{listRow("e1", "끝난 신청")}));
            return json(200, QJsonArray{listRow("p1", "공개 신청"), listRow("p2", "공개 신청 2")});
        });
        page.view->setTypeSelection(QStringLiteral("ended"));
        WAIT_COMPARE(fake().heldCount(), 1);
        page.view->setTypeSelection(QStringLiteral("public"));
        // public is also listed last-first, so p2 heads it.
        WAIT_COMPARE(page.view->listView()->model()->index(0, 0).data(Qt::UserRole + 1).toString(),
                     QStringLiteral("p2"));
        fake().releaseHeld();
        WAIT_VERIFY(settled(*page.view));
        QCOMPARE(page.view->listView()->model()->rowCount(), 2);
        QCOMPARE(page.view->listView()->model()->index(0, 0).data(Qt::UserRole + 1).toString(), QStringLiteral("p2"));
        // The service's type stays public after the late answer, which is why the tick below asks
        // for type=public.
        QCOMPARE(page.view->service().selectedType(), QStringLiteral("public"));
        QVERIFY(!page.view->isListLoading());

        // Later reloads keep to the type shown.
        fake().clearRequests();
        page.view->timerTick();
        WAIT_VERIFY(settled(*page.view));
        QCOMPARE(fake().last("GET", "/api/v1/outrequests")->query(), QByteArray("type=public"));
        QCOMPARE(page.view->listView()->model()->rowCount(), 2);
    }

    // The same list asked for twice, the first answer long (read off the GUI thread) and coming last: it
    // never lands over the newer list, not even for a moment. The refresh button waits while a list loads,
    // so the tick's reload is overtaken by the inspector closing.
    void aLongListOlderThanANewerOneNeverLands_data()
    {
        // The first way loads the list and is held, and the second way asks for the list again
        // while the first is still out.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("the tick's reload, overtaken by closing the inspector") << "tick" << "close";
        QTest::newRow("a refresh, overtaken by the tick's reload") << "refresh" << "tick";
    }

    // The first list answer is held and long enough to be decoded off the GUI thread, and a
    // second, short one lands first. The long one must never be published, so the list-changed
    // signal fires once, for the new list.
    void aLongListOlderThanANewerOneNeverLands()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        Page page(QStringLiteral("r1"));
        WAIT_VERIFY(settled(*page.view));
        // Rows of more than a hundred bytes each: long enough to be read on a worker.
        QJsonArray older;
        // offThreadFrom / 100 rows of more than 100 bytes each add up to more than offThreadFrom
        // bytes, which puts the answer above the size read on a worker.
        for (qsizetype i = 0; i < AnswerDecode::offThreadFrom / 100; ++i)
            older.append(listRow(QStringLiteral("old%1").arg(i), QStringLiteral("지난 목록")));
        // The counter is shared with the handler by shared_ptr, so the handler and the test see
        // the same value. The first call holds the long list, and every later call answers n1 and
        // n2 at once.
        auto asked = std::make_shared<int>(0);
        fake().setHandler("GET", "/api/v1/outrequests", [asked, older](const RecordedRequest &) {
            if ((*asked)++ == 0)
                return ScriptedAnswer::held(json(200, older));
            return json(200, QJsonArray{listRow("n1", "새 목록"), listRow("n2", "새 목록 2")});
        });
        QSignalSpy published(&page.view->service(), &OutRequestService::outRequestListChanged);
        // Clearing the selection closes the inspector, which also reloads the list.
        const auto ask = [&](const QString &how) {
            if (how == QStringLiteral("tick"))
                page.view->timerTick();
            else if (how == QStringLiteral("refresh"))
                page.view->findChild<QAction *>("refreshAction")->trigger();
            else
                page.selection.setValue(std::nullopt);
        };
        ask(first);
        WAIT_COMPARE(fake().heldCount(), 1);
        ask(second);
        WAIT_COMPARE(page.view->listView()->model()->index(0, 0).data(Qt::UserRole + 1).toString(),
                     QStringLiteral("n1"));
        fake().releaseHeld();
        // Sentinel: the page's task that waited for the long answer has ended.
        WAIT_VERIFY(settled(*page.view));
        // Two list requests in total: the long one and the one that overtook it.
        QCOMPARE(*asked, 2);
        QCOMPARE(page.view->listView()->model()->rowCount(), 2);
        QCOMPARE(page.view->listView()->model()->index(0, 0).data(Qt::UserRole + 1).toString(), QStringLiteral("n1"));
        // One publication, the new list. The long list was never shown, even for a moment.
        QCOMPARE(published.count(), 1);
        QVERIFY(!page.view->isListLoading());
    }

    // A row chosen while a save runs stays chosen when the save's answer comes.
    void aRowChosenDuringASaveStaysChosen()
    {
        // r1's save is held while the user clicks r2. When the save answers, it reloads the list
        // but does not load r1 again or move the selection back. r2 stays selected in the service,
        // the page and the list, and its pane stays.
        Page page(QStringLiteral("r1"));
        WAIT_VERIFY(settled(*page.view));
        page.view->setEditMode(QStringLiteral("modify"));
        auto *edit = qobject_cast<OutEdit *>(page.view->inspectorContent());
        QVERIFY(edit);
        fake().setAnswer("POST", path("r1"), ScriptedAnswer::held(json(200, QJsonObject{{"requestId", "r1"}})));
        edit->findChild<QPushButton *>("saveButton")->click();
        WAIT_COMPARE(fake().heldCount(), 1);

        clickRow(*page.view, 1);
        WAIT_VERIFY(settled(*page.view));
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Info);
        // Counts r1's loads before the release, so the check below catches any GET of r1 that the
        // save's answer starts.
        const int r1Loads = fake().count("GET", path("r1"));
        QSignalSpy listReloaded(&page.view->service(), &OutRequestService::outRequestListChanged);
        fake().releaseHeld();
        // The save reloads the list after anything else it does.
        QVERIFY(listReloaded.count() || listReloaded.wait());
        QCOMPARE(fake().count("GET", path("r1")), r1Loads);
        QCOMPARE(page.view->service().selectedId(), std::optional<QString>("r2"));
        QCOMPARE(page.selection.value(), std::optional<QString>("r2"));
        QCOMPARE(selectedRow(*page.view), QStringLiteral("r2"));
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Info);
        QCOMPARE(page.view->inspectorContent()->findChild<WrappingText *>("reasonValue")->text(), QStringLiteral("합주"));
    }

    // A row chosen while a delete runs stays chosen and open when the delete's answer comes; the deleted
    // row leaves the list.
    void aRowChosenDuringADeleteStaysOpen()
    {
        // The DELETE of r2 is held while the user opens r1. Its answer removes r2 from the list
        // but leaves r1 selected and open.
        StoredRequests stored(fake());
        stored.serve();
        Page page(QStringLiteral("r2"));
        WAIT_VERIFY(settled(*page.view));
        fake().holdNext("DELETE", path("r2"));
        auto *info = qobject_cast<OutInfo *>(page.view->inspectorContent());
        QVERIFY(info);
        info->findChild<QPushButton *>("deleteButton")->click();
        info->openAlert()->findChild<QPushButton *>("confirmDelete")->click();
        WAIT_COMPARE(fake().heldCount(), 1);

        clickRow(*page.view, 0);
        WAIT_VERIFY(settled(*page.view));
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Info);
        // Cleared so that only what the delete's answer leads to is recorded from here.
        fake().clearRequests();
        fake().releaseHeld();
        WAIT_COMPARE(listedReasons(*page.view), QStringList{QStringLiteral("병원 진료")});
        WAIT_VERIFY(settled(*page.view));
        QVERIFY(page.view->isPresented());
        QCOMPARE(page.selection.value(), std::optional<QString>("r1"));
        QCOMPARE(selectedRow(*page.view), QStringLiteral("r1"));
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Info);
        QCOMPARE(page.view->inspectorContent()->findChild<WrappingText *>("reasonValue")->text(),
                 QStringLiteral("병원 진료"));
    }

    // The participant manager's save answers after the student has chosen another request and opened its
    // editor: the editor stays with what they typed.
    void aLateParticipantSaveLeavesTheNextPaneAlone()
    {
        // r1 offers modify and r2 offers transit, and the manager's POST of r2's users is held
        // while the user opens r1's editor and types. The late save must not close that editor or
        // drop the text.
        fake().setAnswer("GET", path("r1"), json(200, request("r1", "병원 진료", {}, {"modify"})));
        fake().setAnswer("GET", path("r2"), json(200, request("r2", "합주", {"20232"}, {"transit"})));
        fake().setAnswer("GET", "/api/v1/users/search", json(200, QJsonArray()));
        fake().setAnswer("POST", path("r2") + "/users", ScriptedAnswer::held(json(200, QJsonObject())));
        Page page(QStringLiteral("r2"));
        WAIT_VERIFY(settled(*page.view));
        page.view->inspectorContent()->findChild<QPushButton *>("manageButton")->click();
        // Marks 20232 for removal in the manager opened just above.
        writeInto(page.view->inspectorContent());
        if (QTest::currentTestFailed())
            return;
        qobject_cast<OutManageUsers *>(page.view->inspectorContent())->saveChanges();
        WAIT_COMPARE(fake().heldCount(), 1);

        clickRow(*page.view, 0);
        WAIT_VERIFY(settled(*page.view));
        page.view->inspectorContent()->findChild<QPushButton *>("modifyButton")->click();
        const QPointer<QWidget> editor = page.view->inspectorContent();
        writeInto(editor);
        fake().clearRequests();
        fake().releaseHeld();
        // Sentinel: the manager's save has ended once its answer is in and a later request is answered.
        QVERIFY(RequestSentinel::flush(fake()));
        WAIT_VERIFY(settled(*page.view));
        QVERIFY2(editor && page.view->inspectorContent() == editor, "the editor was closed");
        QCOMPARE(page.view->editMode(), std::optional<QString>("modify"));
        verifyWrittenKept(editor);
    }

    // The toolbar's refresh while a pane holds what the user wrote, with the service failing: the list is
    // refreshed, the pane and its text stay.
    void refreshKeepsWhatIsBeingWritten_data()
    {
        using Ending = ScriptedAnswer::Ending;
        // Each mode meets a failing refresh. The "cut off" row stops a list answer partway and
        // closes it, and the reset rows break off before any of it.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<ScriptedAnswer>("failure");
        const ScriptedAnswer serverError = json(500, QJsonObject());
        QTest::newRow("editor, server error") << "modify" << serverError;
        QTest::newRow("participant manager, server error") << "manage" << serverError;
        QTest::newRow("editor, reset") << "modify"
                                       << ScriptedAnswer::cutOff(json(200, QJsonArray{listRow("r2")}), 0, Ending::Reset);
        QTest::newRow("participant manager, cut off")
            << "manage" << ScriptedAnswer::cutOff(json(200, QJsonArray{listRow("r2")}), 20, Ending::Close);
    }

    // With the editor or the manager holding input, a refresh whose list and request loads both
    // fail keeps the old list and the pane with its input, and shows the failure in the reload
    // notice above the pane.
    void refreshKeepsWhatIsBeingWritten()
    {
        QFETCH(QString, mode);
        QFETCH(ScriptedAnswer, failure);
        // Needed only for the manager mode, whose users search must answer.
        fake().setAnswer("GET", "/api/v1/users/search", json(200, QJsonArray()));
        Page page(QStringLiteral("r2"));
        WAIT_VERIFY(settled(*page.view));
        page.view->setEditMode(mode);
        const QPointer<QWidget> pane = page.view->inspectorContent();
        writeInto(pane);
        if (QTest::currentTestFailed())
            return;

        // Both loads the refresh sends get the same failure.
        fake().setAnswer("GET", path("r2"), failure);
        fake().setAnswer("GET", "/api/v1/outrequests", failure);
        fake().clearRequests();
        page.view->findChild<QAction *>("refreshAction")->trigger();
        WAIT_VERIFY(settled(*page.view));
        // The refresh asks for the list exactly once.
        QCOMPARE(fake().count("GET", "/api/v1/outrequests"), 1);
        // The list loaded before stays.
        QCOMPARE(page.view->listView()->model()->rowCount(), 2);
        QCOMPARE(page.view->findChild<QStackedWidget *>()->currentWidget()->objectName(), QStringLiteral("outList"));
        QVERIFY2(pane && page.view->inspectorContent() == pane, "the pane was replaced");
        QCOMPARE(page.view->editMode(), std::optional<QString>(mode));
        verifyWrittenKept(pane);
        if (QTest::currentTestFailed())
            return;
        // The request's own reload failed too: told above the pane.
        QVERIFY(page.view->findChild<QLabel *>("reloadNotice")->isVisibleTo(page.view.get()));
    }

    // A reload already under way when the user opens the editor or the participant manager: whether it
    // fails or succeeds, the pane stays with what was typed or marked; a failure is told above it.
    void aReloadUnderWayNeverReplacesAnOpenPane_data()
    {
        using Ending = ScriptedAnswer::Ending;
        // Which pane to open, which GET to hold, how the held GET ends, and the notice expected
        // afterwards.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("heldPath");
        QTest::addColumn<ScriptedAnswer>("outcome");
        // The line shown above the pane afterwards; empty: none.
        QTest::addColumn<QString>("notice");
        const ScriptedAnswer serverError = json(500, QJsonObject());
        const ScriptedAnswer reset = ScriptedAnswer::cutOff(json(200, QJsonObject()), 0, Ending::Reset);
        const ScriptedAnswer gone = json(404, QJsonObject{{"message", "not_found"}});
        // Never sent as it is. When fails is false the test sends listAnswer and requestAnswer
        // instead, so this only has to read as a success to the status and ending check.
        const ScriptedAnswer ok;
        const QString failed = QStringLiteral("불러오는 중 오류가 발생했습니다. 새로고침하세요.");
        const QString deleted = QStringLiteral("외출 신청이 존재하지 않거나 삭제되었습니다.");
        const QByteArray list = "/api/v1/outrequests";
        const QByteArray selected = path("r2");
        // A failed list reload shows no notice; only the held request's own failure or 404 does.
        QTest::newRow("editor, list held, fails") << "modifyButton" << list << serverError << QString();
        QTest::newRow("editor, list held, succeeds") << "modifyButton" << list << ok << QString();
        QTest::newRow("editor, request held, fails") << "modifyButton" << selected << reset << failed;
        QTest::newRow("editor, request held, gone") << "modifyButton" << selected << gone << deleted;
        QTest::newRow("editor, request held, succeeds") << "modifyButton" << selected << ok << QString();
        QTest::newRow("manager, list held, fails") << "manageButton" << list << reset << QString();
        QTest::newRow("manager, list held, succeeds") << "manageButton" << list << ok << QString();
        QTest::newRow("manager, request held, fails") << "manageButton" << selected << serverError << failed;
        QTest::newRow("manager, request held, gone") << "manageButton" << selected << gone << deleted;
        QTest::newRow("manager, request held, succeeds") << "manageButton" << selected << ok << QString();
    }

    // A tick's reload is held, then the modify or manage button opens its pane, and input is
    // entered there. Whatever the held answer turns out to be, the pane keeps its input and no
    // selection error shows. Only a failure of the request's own reload puts a notice above the
    // pane, and closing the pane shows the last loaded request, or the error once the request is
    // gone.
    void aReloadUnderWayNeverReplacesAnOpenPane()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, heldPath);
        QFETCH(ScriptedAnswer, outcome);
        QFETCH(QString, notice);
        const ScriptedAnswer listAnswer = json(200, QJsonArray{listRow("r1"), listRow("r2", "합주", 3)});
        const ScriptedAnswer requestAnswer = json(200, request("r2", "합주", {"20232"}, {"transit", "modify"}));
        // For example, the "gone" row has status 404, so fails is true and both GETs end with 404.
        // The "reset" row has status 200 but an ending that is not Complete, so it fails too.
        const bool fails = outcome.status != 200 || outcome.ending != ScriptedAnswer::Ending::Complete;
        fake().setAnswer("GET", "/api/v1/users/search", json(200, QJsonArray()));
        fake().setAnswer("GET", path("r2"), requestAnswer);
        Page page(QStringLiteral("r2"));
        WAIT_VERIFY(settled(*page.view));

        // The service stops answering well: the held answer, and whatever comes after it, end alike.
        const bool listHeld = heldPath == "/api/v1/outrequests";
        // When the outcome fails, both the held GET and the other one end alike, so no later
        // success can cover up the failure.
        const ScriptedAnswer listOutcome = fails ? outcome : listAnswer;
        const ScriptedAnswer requestOutcome = fails ? outcome : requestAnswer;
        fake().setAnswer("GET", "/api/v1/outrequests", listHeld ? ScriptedAnswer::held(listOutcome) : listOutcome);
        fake().setAnswer("GET", path("r2"), listHeld ? requestOutcome : ScriptedAnswer::held(requestOutcome));
        page.view->timerTick();
        // The tick's GET of the held path has started, and the other GET is answered directly.
        WAIT_COMPARE(fake().heldCount(), 1);

        page.view->inspectorContent()->findChild<QPushButton *>(button)->click();
        const QPointer<QWidget> pane = page.view->inspectorContent();
        writeInto(pane);
        if (QTest::currentTestFailed())
            return;

        fake().releaseHeld();
        WAIT_VERIFY(settled(*page.view));
        QVERIFY2(pane && page.view->inspectorContent() == pane, "the pane was replaced");
        QCOMPARE(page.view->editMode(), std::optional<QString>(button == "modifyButton" ? "modify" : "manage"));
        // Even a 404 sets no selection error while the pane is open; it can only appear as the
        // notice.
        QCOMPARE(page.view->selectionErrorMessage(), std::nullopt);
        verifyWrittenKept(pane);
        if (QTest::currentTestFailed())
            return;
        auto *noticeLine = page.view->findChild<QLabel *>("reloadNotice");
        QVERIFY(noticeLine);
        QCOMPARE(noticeLine->isVisibleTo(page.view.get()), !notice.isEmpty());
        if (!notice.isEmpty())
            QCOMPARE(noticeLine->text(), notice);

        // The notice belongs to the pane: what comes back is the request as last loaded, or the word that
        // it is gone.
        page.view->setEditMode(std::nullopt);
        QCOMPARE(page.view->inspectorKind(),
                 outcome.status == 404 ? OutView::InspectorKind::Error : OutView::InspectorKind::Info);
        QVERIFY(!noticeLine->isVisibleTo(page.view.get()));
    }

    // Cancelling a new request closes the inspector and clears the selection at once, without
    // waiting. It then reloads the list once.
    void cancellingANewRequestClosesTheInspector()
    {
        Page page;
        QTRY_VERIFY(settled(*page.view));
        page.view->startNewRequest();
        QTRY_COMPARE(page.view->inspectorKind(), OutView::InspectorKind::Edit);
        fake().clearRequests();
        page.view->inspectorContent()->findChild<QPushButton *>("cancelButton")->click();
        QVERIFY(!page.view->isPresented());
        QCOMPARE(page.selection.value(), std::nullopt);
        QTRY_VERIFY(settled(*page.view));
        QCOMPARE(fake().count("GET", "/api/v1/outrequests"), 1);
    }

    void deepLinkSelectsAndLoads_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("wirePath");
        // The id is percent-encoded as one path segment, so a slash or question mark in it cannot
        // add a segment or start a query.
        QTest::newRow("plain") << "r7" << QByteArray("/api/v1/outrequests/r7");
        QTest::newRow("slash and query characters") << "a/b?c" << QByteArray("/api/v1/outrequests/a%2Fb%3Fc");
    }

    // A page opened with an id selects and loads it once, at its encoded path, and shows its
    // reason. Setting the selection later while the page is shown selects that row and shows its
    // reason too.
    void deepLinkSelectsAndLoads()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, wirePath);
        fake().setAnswer("GET", wirePath, json(200, request(id, "링크로 연 신청")));
        Page page(id);
        QTRY_VERIFY(settled(*page.view));
        QCOMPARE(fake().count("GET", wirePath), 1);
        QVERIFY(page.view->isPresented());
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Info);
        QCOMPARE(page.view->inspectorContent()->findChild<WrappingText *>("reasonValue")->text(),
                 QStringLiteral("링크로 연 신청"));

        // A link while the page is shown selects too.
        page.selection.setValue(QStringLiteral("r1"));
        QTRY_VERIFY(settled(*page.view));
        QCOMPARE(selectedRow(*page.view), QStringLiteral("r1"));
        QCOMPARE(page.view->inspectorContent()->findChild<WrappingText *>("reasonValue")->text(),
                 QStringLiteral("병원 진료"));
    }

    // A failed "+" leaves the previous request in the service; the retry must not edit that one.
    void failedNewThenRetryNeverEditsThePreviousRequest()
    {
        // A "+" that fails shows the error pane, while the service still holds r1. Retrying must
        // go through a loading state and end in an editor on "new", never showing r1's info in
        // between.
        Page page(QStringLiteral("r1"));
        QTRY_VERIFY(settled(*page.view));
        fake().setAnswer("GET", path("new"), json(500, QJsonObject()));
        page.view->startNewRequest();
        QTRY_VERIFY(settled(*page.view));
        QTRY_COMPARE(page.view->editMode(), std::optional<QString>("modify"));
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Error);

        ScriptedAnswer slow = json(200, newRequest());
        // A 200 ms delay keeps the retry's load running long enough for the loading state to be
        // emitted and recorded.
        slow.delayMs = 200;
        fake().setAnswer("GET", path("new"), slow);
        QList<OutView::InspectorKind> shown;
        connect(page.view.get(), &OutView::stateChanged, this,
                [&] { shown << page.view->inspectorKind(); });
        page.view->inspectorContent()->findChild<QPushButton *>("retryButton")->click();
        QTRY_VERIFY(settled(*page.view));
        QVERIFY(!shown.contains(OutView::InspectorKind::Info));
        QVERIFY(shown.contains(OutView::InspectorKind::Loading));
        // Every loading state comes before the first edit state, so the editor is built only once
        // the retry's load has ended.
        QVERIFY(shown.indexOf(OutView::InspectorKind::Edit) > shown.lastIndexOf(OutView::InspectorKind::Loading));
        auto *edit = qobject_cast<OutEdit *>(page.view->inspectorContent());
        QVERIFY(edit);
        QCOMPARE(edit->draft().requestId(), QStringLiteral("new"));
    }

    // An id of ".." sends no request under the single-request path, whose prefix ends with a slash
    // so that the list path does not match. The page shows an error instead, and a failing check
    // prints the request's target.
    void dotIdsSendNothing()
    {
        Page page(QStringLiteral(".."));
        QTRY_VERIFY(settled(*page.view));
        for (const RecordedRequest &r : fake().requests())
            QVERIFY2(!r.path().startsWith("/api/v1/outrequests/"), r.target.constData());
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Error);
    }

    // A 404 gets the "deleted or not found" text, and any other failure gets the text asking for a
    // refresh.
    void goneRequestAndFailedLoad_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("404") << 404 << "외출 신청이 존재하지 않거나 삭제되었습니다.";
        QTest::newRow("500") << 500 << "불러오는 중 오류가 발생했습니다. 새로고침하세요.";
    }

    // The error pane's text is compared with the row's text column by QTEST. A retry that gets 200
    // then shows the info pane.
    void goneRequestAndFailedLoad()
    {
        QFETCH(int, status);
        fake().setAnswer("GET", path("gone"), json(status, QJsonObject{{"message", "x"}}));
        Page page(QStringLiteral("gone"));
        QTRY_VERIFY(settled(*page.view));
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Error);
        QTEST(page.view->inspectorContent()->findChild<QLabel *>("selectionError")->text(), "text");

        fake().setAnswer("GET", path("gone"), json(200, request("gone", "돌아온 신청")));
        page.view->inspectorContent()->findChild<QPushButton *>("retryButton")->click();
        QTRY_VERIFY(settled(*page.view));
        QCOMPARE(page.view->inspectorKind(), OutView::InspectorKind::Info);
    }

    // A confirmed delete sends one DELETE of r2 and closes the inspector. It reloads the list once
    // and clears the selection both on the page and in the service.
    void successfulDeleteClosesAndReloads()
    {
        Page page(QStringLiteral("r2"));
        QTRY_VERIFY(settled(*page.view));
        fake().setAnswer("DELETE", path("r2"), json(200, QJsonObject()));
        fake().clearRequests();
        auto *info = qobject_cast<OutInfo *>(page.view->inspectorContent());
        QVERIFY(info);
        info->findChild<QPushButton *>("deleteButton")->click();
        info->openAlert()->findChild<QPushButton *>("confirmDelete")->click();
        QTRY_VERIFY(!page.view->isPresented());
        QTRY_VERIFY(settled(*page.view));
        QCOMPARE(fake().count("DELETE", path("r2")), 1);
        QCOMPARE(fake().count("GET", "/api/v1/outrequests"), 1);
        QCOMPARE(page.selection.value(), std::nullopt);
        QCOMPARE(page.view->service().selectedId(), std::nullopt);
    }

    // deactivate() closes the inspector, clears the selection and stops the periodic reload.
    void leavingThePageClearsTheSelection()
    {
        Page page(QStringLiteral("r1"));
        QTRY_VERIFY(settled(*page.view));
        page.view->deactivate();
        QVERIFY(!page.view->isPresented());
        QCOMPARE(page.selection.value(), std::nullopt);
        QVERIFY(!page.view->reloadTimer()->isActive());
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn. The moc include is needed
// because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestOutView)
#include "TestOutView.moc"
