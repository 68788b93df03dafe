#include "ManualScheduler.h"

#include "app/ContentView.h"
#include "app/GettingStartedView.h"
#include "client/AuthManager.h"
#include "client/SettingsKeys.h"
#include "client/TokenStore.h"
#include "client/UserService.h"
#include "support/AccessibleTree.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace std::chrono_literals;
using Screen = ContentView::Screen;

namespace {

// The title lines the user sees now, each as its symbol's accessible name followed by its text.
QStringList visibleTitles(QWidget *view)
{
    QStringList titles;
    for (QWidget *line : view->findChildren<QWidget *>(QStringLiteral("titleLine"))) {
        if (!line->isVisibleTo(view))
            continue;
        QString title = line->findChild<QWidget *>(QStringLiteral("symbol"))->accessibleName();
        if (auto *label = line->findChild<QLabel *>())
            title += label->text();
        titles << title;
    }
    return titles;
}

// The one button the user can press now.
QPushButton *visibleButton(QWidget *view)
{
    QList<QPushButton *> shown;
    for (QPushButton *button : view->findChildren<QPushButton *>())
        if (button->isVisibleTo(view))
            shown << button;
    return shown.size() == 1 ? shown.first() : nullptr;
}

QLabel *visiblePermission(QWidget *view)
{
    auto *label = view->findChild<QLabel *>(QStringLiteral("permissionLabel"));
    return label && label->isVisibleTo(view) ? label : nullptr;
}

const QStringList page1Titles{QStringLiteral("새로고침"), QStringLiteral("설정"), QStringLiteral("피드백")};
const QStringList page2Titles{QStringLiteral(" 위젯")};
const QStringList page3Titles{QStringLiteral(" 푸시 알림")};

} // namespace

class TestGettingStartedView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;

    // Presses "다음" on the page shown now.
    static void next(QWidget *view)
    {
        QPushButton *button = visibleButton(view);
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("다음"));
        button->click();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        runTask(TokenStore::instance().load());
    }

    void init()
    {
        AuthManager::shared().setPushPermissionGranted(false);
        Settings::showGettingStarted.remove();
        Settings::showMealWidgetAdded.remove();
    }

    void pagesGoForwardInOrder()
    {
        GettingStartedView view;
        view.show();
        QCOMPARE(visibleTitles(&view), page1Titles);
        // The symbol inside a sentence is read out in words.
        QStringList spoken;
        for (QLabel *label : view.findChildren<QLabel *>())
            if (label->isVisibleTo(&view) && label->textFormat() == Qt::RichText)
                spoken << QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
        QVERIFY2(spoken.contains(QStringLiteral(
                     "대부분의 리스트는 툴바의 새로고침 버튼(새로고침)을 눌러 새로고침할 수 있습니다.")),
                 qPrintable(spoken.join(u'\n')));

        next(&view);
        QCOMPARE(visibleTitles(&view), page2Titles);
        // The widget pictures are there, each at its own size.
        for (const char *name : {"WidgetExample", "SmallWidgetExample", "MealWidgetExample"}) {
            auto *picture = view.findChild<QWidget *>(QString::fromLatin1(name));
            QVERIFY2(picture && picture->isVisibleTo(&view), name);
            QVERIFY2(!picture->size().isEmpty(), name);
        }

        next(&view);
        QCOMPARE(visibleTitles(&view), page3Titles);
        QPushButton *finish = visibleButton(&view);
        QVERIFY(finish);
        QCOMPARE(finish->text(), QStringLiteral("확인"));
        // Nothing is written until the user presses it.
        QVERIFY(!Settings::showGettingStarted.isStored());
    }

    // The widget pictures on the second page are read out as pictures of what they show.
    void picturesHaveNames()
    {
        GettingStartedView view;
        view.resize(1000, 680);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        next(&view);
        QCOMPARE(accessibleOfRole(&view, QStringLiteral("Graphic")),
                 (QStringList{"벌점 위젯 예시(중간 크기)", "벌점 위젯 예시(작은 크기)", "급식 위젯 예시"}));
    }

    void permissionIsReadWhenTheLastPageShows_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("text");
        QTest::newRow("granted") << true << QStringLiteral("알림 권한이 허용되었습니다.");
        QTest::newRow("refused") << false << QStringLiteral("알림 권한을 허용하지 않았습니다.");
    }

    void permissionIsReadWhenTheLastPageShows()
    {
        QFETCH(bool, granted);
        QFETCH(QString, text);
        // The answer may come in while the first pages are read; what counts is the flag at showing.
        AuthManager::shared().setPushPermissionGranted(!granted);
        GettingStartedView view;
        view.show();
        next(&view);
        AuthManager::shared().setPushPermissionGranted(granted);
        next(&view);

        QLabel *permission = visiblePermission(&view);
        QVERIFY(permission);
        QCOMPARE(permission->text(), text);
        const QColor colour = permission->palette().color(QPalette::WindowText);
        QVERIFY(granted ? colour.green() > colour.red() : colour.red() > colour.green());

        // An answer given while the page stays on screen does not change it.
        AuthManager::shared().setPushPermissionGranted(!granted);
        QCOMPARE(permission->text(), text);
    }

    void finishingHandsTheWindowToTheMainList()
    {
        ManualScheduler clock;
        m_fixture->service().setAnswer(
            "GET", "/api/v1/userinfo",
            ScriptedAnswer::json(200, QJsonObject{{"name", "홍길동"}, {"student_id", "20231"}}));
        TokenStore::instance().setToken(QStringLiteral("stored-token"));
        UserService service;
        ContentView root(service);
        QTRY_VERIFY(!service.isLoading());
        clock.advance(1300ms);

        // First launch: nothing stored, so the pages come after sign-in, from the first.
        QCOMPARE(root.screen(), Screen::GettingStarted);
        QCOMPARE(visibleTitles(root.screenWidget()), page1Titles);
        next(root.screenWidget());
        next(root.screenWidget());
        QPushButton *finish = visibleButton(root.screenWidget());
        QVERIFY(finish);
        finish->click();

        QCOMPARE(root.screen(), Screen::Main);
        const SettingsStore &store = Settings::showGettingStarted.store();
        QCOMPARE(store.value(QStringLiteral("showGettingStarted")), QJsonValue(false));
        QCOMPARE(store.value(QStringLiteral("showMealWidgetAdded")), QJsonValue(false));

        // Turned on again (as the settings page does): the pages start over at the first.
        Settings::showGettingStarted.set(true);
        QCOMPARE(root.screen(), Screen::GettingStarted);
        QCOMPARE(visibleTitles(root.screenWidget()), page1Titles);
    }
};

QTEST_MAIN(TestGettingStartedView)
#include "TestGettingStartedView.moc"
