#include "app/ColourScheme.h"
#include "app/DeferredIconStyle.h"
#include "app/MainWindow.h"
#include "client/TokenStore.h"
#include "support/IconButtonsStyle.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <QtTest>

namespace {

// Whether an image-format plugin (the readers of PNG, JPEG, SVG... files) has been loaded into this process.
bool imageReadersLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

QImage overflowArrow(QMenuBar &bar)
{
    auto *button = bar.findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
    return button ? button->icon().pixmap(QSize(16, 16)).toImage() : QImage();
}

} // namespace

class TestDeferredIconStyle : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // The desktop's style, as the application made it before any scheme was applied.
    QString m_systemStyle;

private Q_SLOTS:
    void initTestCase()
    {
        m_systemStyle = QApplication::style()->name();
        m_fixture = std::make_unique<ServiceFixture>();
        runTask(TokenStore::instance().load());
        // The launch view, never moved on: nothing here needs the service.
        TokenStore::instance().setToken(QString());
    }

    // First, while this process has read no image: the window's first frame (its menus and the launch
    // view) reads none either.
    void firstWindowReadsNoImage()
    {
        QVERIFY2(!imageReadersLoaded(), "an image was read before the test began");
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!imageReadersLoaded());
    }

    // Qt's standard "확인" carries no icon in the app, like the buttons our alerts make themselves.
    void dialogButtonsCarryNoIcon()
    {
        QApplication::setStyle(new DeferredIconStyle(new IconButtonsStyle));
        const auto restore = qScopeGuard([this] {
            QApplication::setStyle(new DeferredIconStyle(QStyleFactory::create(m_systemStyle)));
        });
        QMessageBox box(QMessageBox::Warning, QStringLiteral("오류"), QStringLiteral("문제"), QMessageBox::Ok);
        QVERIFY(box.button(QMessageBox::Ok)->icon().isNull());
    }

    // Drawn, the menu bar's overflow arrow is the one the base style draws, in every scheme.
    void overflowArrowIsTheBaseStylesOwn_data()
    {
        QTest::addColumn<QString>("darkMode");
        QTest::addColumn<QString>("baseStyle");
        QTest::newRow("default") << QStringLiteral("default") << m_systemStyle;
        QTest::newRow("dark") << QStringLiteral("dark") << QStringLiteral("Fusion");
        QTest::newRow("light") << QStringLiteral("light") << QStringLiteral("Fusion");
    }

    void overflowArrowIsTheBaseStylesOwn()
    {
        QFETCH(QString, darkMode);
        QFETCH(QString, baseStyle);
        ColourScheme::apply(darkMode);
        QMenuBar bar;
        const QImage arrow = overflowArrow(bar);
        std::unique_ptr<QStyle> base(QStyleFactory::create(baseStyle));
        QVERIFY(base);
        const QImage expected =
            base->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(QSize(16, 16)).toImage();
        QVERIFY(!expected.isNull());
        QCOMPARE(arrow, expected);
    }

    // A change of style gives the arrow the new style's own.
    void overflowArrowFollowsAChangeOfScheme()
    {
        ColourScheme::apply(QStringLiteral("dark"));
        QMenuBar bar;
        ColourScheme::apply(QStringLiteral("default"));
        ColourScheme::apply(QStringLiteral("light"));
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QCOMPARE(overflowArrow(bar),
                 fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(QSize(16, 16)).toImage());
    }
};

QTEST_MAIN(TestDeferredIconStyle)
#include "TestDeferredIconStyle.moc"
