/*
 * Checks that MealView asks its page factory for exactly one embedded page: the fixture service's
 * /meal address, scrolling on, no allowed domain, and a navigation callback. The widget the
 * factory returns becomes the view's child and fills it. A view built without a factory has no web
 * view but keeps the same title.
 */
#include "campus/MealView.h"
#include "support/ServiceFixture.h"

#include <QLayout>
#include <QtTest>

class TestMealView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;

private Q_SLOTS:
    // One fixture serves every test in this class; its host builds the expected page address.
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }

    void embedsTheServiceMealPage()
    {
        QList<EmbeddedPage> asked;
        QWidget *made = nullptr;
        // The factory records each page it is asked for and keeps the widget it makes, so the test
        // can count the requests and compare that exact widget.
        MealView view([&](const EmbeddedPage &page, QWidget *parent) {
            asked << page;
            return made = new QWidget(parent);
        });

        QCOMPARE(view.windowTitle(), QStringLiteral("급식"));
        QCOMPARE(view.minimumWidth(), 300);

        QCOMPARE(asked.size(), 1);
        const EmbeddedPage &page = asked.first();
        QCOMPARE(page.url, QUrl(QStringLiteral("https://%1/meal").arg(m_fixture->service().host())));
        QVERIFY(page.allowScroll);
        QVERIFY(!page.allowedDomain);
        QVERIFY(page.onNavigation);
        page.onNavigation(QUrl(QStringLiteral("zarnapp://open/meal"))); // does nothing, must not crash

        // The web view fills the page.
        QCOMPARE(view.webView(), made);
        QCOMPARE(made->parentWidget(), &view);
        // Geometry is compared only after the window is exposed, because the view lays its child
        // out once it is shown.
        view.resize(420, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(made->geometry(), view.rect());
    }

    void withoutAWebViewThePageStaysEmpty()
    {
        MealView view;
        QCOMPARE(view.webView(), nullptr);
        QCOMPARE(view.windowTitle(), QStringLiteral("급식"));
    }
};

QTEST_MAIN(TestMealView)
#include "TestMealView.moc"
