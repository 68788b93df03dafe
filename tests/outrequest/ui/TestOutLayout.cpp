#include "../OutTestData.h"
#include "app/KeyboardAccess.h"
#include "app/MainList.h"
#include "client/TokenStore.h"
#include "client/UserService.h"
#include "outrequest/ui/OutInfo.h"
#include "outrequest/ui/OutLayout.h"
#include "outrequest/ui/OutListModel.h"
#include "outrequest/ui/OutView.h"
#include "support/FakeRealtimeServer.h"
#include "support/SidebarOptions.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"

#include <QAction>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QtTest>

using namespace OutTestData;

// The out-request page beside the sidebar, in the real window's content, at the window sizes a student
// meets: the list and the inspector share the width, and nothing runs past the window's edge; the
// keyboard stays in the page when a pane closes. A second run repeats it at QT_SCALE_FACTOR=1.5.
class TestOutLayout : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    std::unique_ptr<FakeRealtimeServer> m_relay;
    FakeService &fake() { return m_fixture->service(); }

    // A reason of 3000 letters without a space.
    static QString longReason() { return QString(3000, QLatin1Char('x')); }

    std::unique_ptr<MainList> makeList(UserService &users)
    {
        fake().setAnswer("GET", "/api/v1/userinfo",
                         json(200, QJsonObject{{"student_id", "20231"}, {"name", "홍길동"}, {"grade", 2}, {"class", 3}}));
        runTask(users.refreshUser());
        const MainList::Options options = sidebarOptions(*m_relay);
        return std::make_unique<MainList>(users, options);
    }

    // Every visible widget inside `window` ends at its right edge or before.
    static QStringList pastTheEdge(QWidget *window)
    {
        QStringList found;
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            if (!widget->isVisible() || widget->isWindow())
                continue;
            const int right = widget->mapTo(window, QPoint(widget->width() - 1, 0)).x();
            if (right >= window->width())
                found << QStringLiteral("%1 (%2) ends at %3")
                             .arg(widget->metaObject()->className(), widget->objectName())
                             .arg(right);
        }
        return found;
    }

    // Labels of the forms get the width their text needs.
    static QStringList clippedLabels(QWidget *pane)
    {
        QStringList found;
        for (QFormLayout *form : pane->findChildren<QFormLayout *>()) {
            for (int row = 0; row < form->rowCount(); ++row) {
                QLayoutItem *item = form->itemAt(row, QFormLayout::LabelRole);
                auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
                if (label && label->isVisible() && label->width() < label->sizeHint().width())
                    found << QStringLiteral("\"%1\" %2 < %3").arg(label->text()).arg(label->width()).arg(label->sizeHint().width());
            }
        }
        return found;
    }

    static void checkFits(MainList &list, OutView &view, const char *state)
    {
        const QStringList past = pastTheEdge(&list);
        QVERIFY2(past.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(state, past.join(u'\n'))));
        QWidget *column = view.findChild<QWidget *>("listColumn");
        QWidget *inspector = view.findChild<QWidget *>("inspector");
        QVERIFY(column && inspector && inspector->isVisible());
        QVERIFY2(column->width() >= OutLayout::listMinimumWidth, qPrintable(QString::number(column->width())));
        QVERIFY2(inspector->width() >= OutLayout::inspectorMinimumWidth, qPrintable(QString::number(inspector->width())));
        // The pane in the inspector is no wider than the inspector.
        QVERIFY(view.inspectorContent()->width() <= inspector->width());
        const QStringList clipped = clippedLabels(view.inspectorContent());
        QVERIFY2(clipped.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(state, clipped.join(u'\n'))));
        // Rows are as wide as the list: their texts are elided, not scrolled sideways.
        QListView *rows = view.listView();
        for (int row = 0; row < rows->model()->rowCount(); ++row)
            QVERIFY2(rows->visualRect(rows->model()->index(row, 0)).right() < rows->viewport()->width(), state);
        // The list's refresh stays inside the list's column.
        auto *toolbar = column->findChild<QToolBar *>("toolbar");
        QWidget *refresh = toolbar->widgetForAction(view.findChild<QAction *>("refreshAction"));
        QVERIFY2(refresh && refresh->isVisible(), state);
        QVERIFY2(refresh->mapTo(&list, QPoint(refresh->width(), 0)).x() <= column->mapTo(&list, QPoint(column->width(), 0)).x(),
                 state);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        m_relay = std::make_unique<FakeRealtimeServer>();
        QVERIFY(m_relay->start());
        runTask(TokenStore::instance().load());
        fake().setAnswer("GET", "/api/v1/outrequests",
                         json(200, QJsonArray{listRow("long", longReason(), 3), listRow("r1")}));
        fake().setAnswer("GET", path("long"),
                         json(200, request("long", longReason(), {"20232", "20233", "20234"},
                                           {"modify", "participate", "escape", "transit", "delete"})));
        fake().setAnswer("GET", "/api/v1/users/search", json(200, QJsonArray()));
    }

    void panesShareTheWidth_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("smallest window") << QSize(640, 480);
        QTest::newRow("first window") << QSize(1000, 680);
        // The first window on a 1280x800 screen at 1.5: what the screen leaves of it.
        QTest::newRow("first window on a 1280x800 screen at 1.5") << QSize(853, 533);
        QTest::newRow("wide window") << QSize(1600, 1000);
    }

    void panesShareTheWidth()
    {
        QFETCH(QSize, window);
        UserService users;
        auto list = makeList(users);
        list->resize(window);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        list->setSelected(QStringLiteral("out"));
        auto *view = list->findChild<OutView *>();
        QVERIFY(view);
        WAIT_COMPARE(view->listView()->model()->rowCount(), 2);
        QListView *rows = view->listView();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
        WAIT_COMPARE(view->inspectorKind(), OutView::InspectorKind::Info);
        WAIT_VERIFY(view->runningTasks() == 0);
        QCoreApplication::processEvents();
        checkFits(*list, *view, "detail");

        // The delete question quotes the reason; the alert keeps a normal size, its buttons on the screen.
        auto *info = qobject_cast<OutInfo *>(view->inspectorContent());
        info->findChild<QPushButton *>("deleteButton")->click();
        QMessageBox *alert = info->openAlert();
        QVERIFY(alert);
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        QVERIFY2(alert->width() <= 600 && alert->height() <= 400,
                 qPrintable(QStringLiteral("%1x%2").arg(alert->width()).arg(alert->height())));
        alert->reject();

        view->setEditMode(QStringLiteral("modify"));
        QCoreApplication::processEvents();
        checkFits(*list, *view, "editor");
        view->setEditMode(QStringLiteral("manage"));
        QCoreApplication::processEvents();
        checkFits(*list, *view, "participant manager");
    }

    // Where the keyboard goes when the editor of a new request closes, in the window beside the sidebar:
    // after a save from the keyboard to the saved request's row, after 취소 to the list; never out of the
    // page to the sidebar's refresh button, the window's next widget.
    void keyboardStaysInThePageAfterTheEditor_data()
    {
        QTest::addColumn<QString>("key");   // pressed on the widget of that name
        QTest::addColumn<QString>("saved"); // the row the keyboard lands on; empty after a cancel
        QTest::newRow("Return in the reason") << "reason" << "r5";
        QTest::newRow("Space on 저장") << "saveButton" << "r5";
        QTest::newRow("Return on 저장") << "saveButton/return" << "r5";
        QTest::newRow("Space on 취소") << "cancelButton" << QString();
    }

    void keyboardStaysInThePageAfterTheEditor()
    {
        QFETCH(QString, key);
        QFETCH(QString, saved);
        fake().setAnswer("GET", "/api/v1/outrequests", json(200, QJsonArray{listRow("r1")}));
        fake().setAnswer("GET", path("r1"), json(200, request("r1")));
        fake().setAnswer("GET", path("new"), json(200, newRequest()));
        const auto restore = qScopeGuard([this] {
            fake().setAnswer("GET", "/api/v1/outrequests",
                             json(200, QJsonArray{listRow("long", longReason(), 3), listRow("r1")}));
        });
        UserService users;
        auto list = makeList(users);
        KeyboardAccess::install(list.get()); // as the window does
        list->resize(1000, 680);
        list->show();
        QApplication::setActiveWindow(list.get());
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        list->setSelected(QStringLiteral("out"));
        auto *view = list->findChild<OutView *>();
        QVERIFY(view);
        WAIT_COMPARE(view->listView()->model()->rowCount(), 1);
        WAIT_VERIFY(view->runningTasks() == 0);

        // "+" from the keyboard opens the editor with the keyboard in it.
        auto *toolbar = view->findChild<QToolBar *>("toolbar");
        QWidget *plus = toolbar->widgetForAction(view->findChild<QAction *>("newAction"));
        plus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(plus, Qt::Key_Space);
        WAIT_COMPARE(view->inspectorKind(), OutView::InspectorKind::Edit);
        QWidget *edit = view->inspectorContent();
        QTest::keyClicks(edit->findChild<QLineEdit *>("reason"), QStringLiteral("hospital"));

        fake().clearRequests();
        fake().setAnswer("POST", path("new"), json(200, QJsonObject{{"requestId", "r5"}}));
        fake().setAnswer("GET", path("r5"), json(200, request("r5")));
        fake().setAnswer("GET", "/api/v1/outrequests", json(200, QJsonArray{listRow("r1"), listRow("r5")}));
        auto *target = edit->findChild<QWidget *>(key.section(u'/', 0, 0));
        QVERIFY(target);
        target->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, key.endsWith(QStringLiteral("/return")) || key == QStringLiteral("reason")
                                    ? Qt::Key_Return
                                    : Qt::Key_Space);

        if (saved.isEmpty()) {
            WAIT_VERIFY(!view->isPresented());
        } else {
            WAIT_COMPARE(view->inspectorKind(), OutView::InspectorKind::Info);
            QCOMPARE(fake().count("POST", path("new")), 1);
        }
        WAIT_VERIFY(view->runningTasks() == 0);
        QCOMPARE(QApplication::focusWidget(), view->listView());
        if (!saved.isEmpty())
            QCOMPARE(view->listView()->currentIndex().data(OutListModel::RequestIdRole).toString(), saved);
    }
};

QTEST_MAIN(TestOutLayout)
#include "TestOutLayout.moc"
