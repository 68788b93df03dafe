/*
 * Checks how the app looks under the dark and light colour schemes, and that Qt's standard texts
 * appear in Korean. initTestCase brings up one service fixture and one fake realtime server shared
 * by every test, loads stored tokens and installs Qt's Korean translations. Tests switch schemes
 * through useScheme, and cleanup() puts back "default". Pages are reached through a MainList over
 * a UserService filled from a scripted user-info answer. Readability is judged with the support
 * contrast helpers: 4.5:1 for text and 3:1 for control outlines.
 */
#include "app/ColourScheme.h"
#include "app/MainList.h"
#include "app/PageFactory.h"
#include "app/QtTranslations.h"
#include "client/SettingsKeys.h"
#include "client/TokenStore.h"
#include "client/UserService.h"
#include "support/Contrast.h"
#include "support/FakeRealtimeServer.h"
#include "support/SidebarOptions.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

// How the app looks in both colour schemes, and in which language Qt's own texts appear.
class TestAppearance : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // The relay only feeds the sidebar options of each MainList built here.
    std::unique_ptr<FakeRealtimeServer> m_relay;

    FakeService &fake() { return m_fixture->service(); }

    std::unique_ptr<MainList> makeList(UserService &users)
    {
        // The scripted user-info answer gives refreshUser a user, so the pages showing user data
        // have something to draw.
        fake().setAnswer("GET", "/api/v1/userinfo",
                         ScriptedAnswer::json(200, QJsonObject{{"student_id", "20231"},
                                                               {"name", "홍길동"},
                                                               {"email", "hong@example.com"},
                                                               {"sex", "m"},
                                                               {"phone_number", "010-0000-0000"},
                                                               {"grade", 2},
                                                               {"class", 3},
                                                               {"penalty_points", 12}}));
        runTask(users.refreshUser());
        const MainList::Options options = sidebarOptions(*m_relay);
        auto list = std::make_unique<MainList>(users, options);
        // A fixed size lets every page lay out the same way on each run.
        list->resize(1000, 700);
        return list;
    }

    static void useScheme(const QString &scheme)
    {
        // Both the stored setting and the live palette are switched, so code reading either one
        // sees the same scheme.
        Settings::darkMode.set(scheme);
        ColourScheme::apply(scheme);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        m_relay = std::make_unique<FakeRealtimeServer>();
        QVERIFY(m_relay->start());
        runTask(TokenStore::instance().load());
        // This fails when Qt's Korean translation files cannot be loaded, and the message names
        // the package that provides them.
        QVERIFY2(installQtTranslations(*qApp), "the Korean Qt translations (qt6-translations-l10n) are missing");
    }

    // Going back to "default" keeps one test's scheme from leaking into the next.
    void cleanup() { useScheme(QStringLiteral("default")); }

    void everyPageIsReadable_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("dark") << "dark";
        QTest::newRow("light") << "light";
    }

    // Every label on every page the sidebar can open keeps 4.5:1 against what it stands on.
    void everyPageIsReadable()
    {
        QFETCH(QString, scheme);
        useScheme(scheme);
        UserService users;
        auto list = makeList(users);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        QStringList failures;
        const QStringList tags = PageFactory::tags();
        // This guards against an empty or renamed tag list letting the loop pass without opening
        // those pages.
        QVERIFY(tags.contains("user") && tags.contains("setting") && tags.contains("home"));
        for (const QString &tag : tags) {
            // Home is the page shown when nothing is selected, so its tag becomes nullopt.
            list->setSelected(tag == u"home" ? std::nullopt : std::optional<QString>(tag));
            // Pending events are handled so the newly selected page is built and shown before its
            // labels are read.
            QCoreApplication::processEvents();
            int checked = 0;
            for (QLabel *label : list->findChildren<QLabel *>()) {
                // Hidden, disabled or blank labels are skipped, and only the rest count toward
                // checked.
                if (!label->isVisible() || !label->isEnabled() || label->text().trimmed().isEmpty())
                    continue;
                ++checked;
                // Each failure is recorded rather than failing at once. For example, a ratio of
                // 4.48 adds "user: "<text>" 4.48:1", so a single run lists every unreadable label.
                const double ratio = contrastRatio(foregroundOf(label), backgroundBehind(label));
                if (ratio < 4.5)
                    failures << QStringLiteral("%1: \"%2\" %3:1").arg(tag, label->text().left(30)).arg(ratio, 0, 'f', 2);
            }
            // A page with no label checked fails, so a page that failed to build cannot pass
            // unnoticed.
            QVERIFY2(checked > 0, qPrintable(tag));
        }
        // The sidebar draws its rows itself, from the list's palette.
        const QPalette sidebar = list->sidebar()->palette();
        // Sidebar rows are not QLabels, so their text roles are checked against Base straight from
        // the palette.
        for (const auto role : {QPalette::Text, QPalette::PlaceholderText}) {
            const double ratio = contrastRatio(sidebar.color(role), sidebar.color(QPalette::Base));
            if (ratio < 4.5)
                failures << QStringLiteral("sidebar role %1: %2:1").arg(int(role)).arg(ratio, 0, 'f', 2);
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }

    // Menus, message boxes and list popups are windows of their own: they follow the scheme too.
    void windowsOfTheirOwnFollowTheScheme()
    {
        useScheme(QStringLiteral("dark"));
        const QPalette dark = *ColourScheme::paletteFor(QStringLiteral("dark"));
        QMessageBox box(QMessageBox::Warning, QStringLiteral("오류"), QStringLiteral("x"), QMessageBox::Ok);
        // The box is made after useScheme, so it must already carry the dark palette without being
        // shown.
        QCOMPARE(box.palette().color(QPalette::Window), dark.color(QPalette::Window));
        QCOMPARE(box.palette().color(QPalette::WindowText), dark.color(QPalette::WindowText));
        QComboBox combo;
        combo.addItems({QStringLiteral("버그"), QStringLiteral("기능 추가")});
        // The popup list is a separate view, so its palette is checked apart from the combo box
        // itself.
        QCOMPARE(combo.view()->palette().color(QPalette::Base), dark.color(QPalette::Base));
        QCOMPARE(combo.view()->palette().color(QPalette::Text), dark.color(QPalette::Text));
        QMenuBar bar;
        QCOMPARE(bar.palette().color(QPalette::Window), dark.color(QPalette::Window));
        QCOMPARE(bar.palette().color(QPalette::ButtonText), dark.color(QPalette::ButtonText));
    }

    // Our symbols take the colour of the text around them, and change with the scheme.
    void symbolsAreTintedFromThePalette()
    {
        useScheme(QStringLiteral("dark"));
        UserService users;
        auto list = makeList(users);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        auto *refresh = list->findChild<QToolButton *>(QStringLiteral("refreshButton"));
        QVERIFY(refresh);
        const auto inked = [refresh] {
            // The icon is rendered at 16×16 from whatever palette is current when inked() is
            // called.
            const QImage image = refresh->icon().pixmap(QSize(16, 16)).toImage();
            // The most opaque pixel is drawn in the ink colour.
            QColor ink;
            int best = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (const QColor c = image.pixelColor(x, y); c.alpha() > best) {
                        best = c.alpha();
                        ink = c;
                    }
            // Alpha is forced to 255 so that only the colour is compared, whatever partial opacity
            // the darkest pixel had.
            ink.setAlpha(255);
            return ink.rgb();
        };
        QCOMPARE(inked(), ColourScheme::paletteFor("dark")->color(QPalette::ButtonText).rgb());
        useScheme(QStringLiteral("light"));
        // The same button is read again after the switch, so its icon must follow the new palette
        // without being rebuilt.
        QCOMPARE(inked(), ColourScheme::paletteFor("light")->color(QPalette::ButtonText).rgb());
    }

    void uncheckedIndicatorsAreVisible_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("radio");
        // Each scheme gets one check box row and one radio button row, four rows in all.
        for (const char *scheme : {"dark", "light"}) {
            QTest::addRow("%s check box", scheme) << scheme << false;
            QTest::addRow("%s radio button", scheme) << scheme << true;
        }
    }

    // An unchecked check box or radio button still shows where it is: its frame keeps 3:1 against the
    // window, as the guidelines ask of a control's outline.
    void uncheckedIndicatorsAreVisible()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, radio);
        useScheme(scheme);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // The static_cast gives both branches of the conditional one type.
        QAbstractButton *button =
            radio ? static_cast<QAbstractButton *>(new QRadioButton(QStringLiteral("주말"), &window))
                  : new QCheckBox(QStringLiteral("주말"), &window);
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!button->isChecked());
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect indicator =
            button->style()
                ->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                                 &option, button)
                .translated(button->pos());
        QVERIFY(!indicator.isEmpty());
        const QImage image = window.grab().toImage();
        const QColor ground = window.palette().color(QPalette::Window);
        double strongest = 0;
        // QRect's bottom and right are inclusive, hence the <= bounds.
        for (int y = indicator.top(); y <= indicator.bottom(); ++y)
            for (int x = indicator.left(); x <= indicator.right(); ++x)
                strongest = std::max(strongest, contrastRatio(image.pixelColor(x, y), ground));
        // One pixel reaching 3:1 against the window is enough to show the outline.
        QVERIFY2(strongest >= 3.0, qPrintable(QString::number(strongest, 'f', 2)));
    }

    // No English "OK" or "Cancel" anywhere: every standard button of a message box speaks Korean.
    void standardButtonsAreKorean()
    {
        // The class matches any precomposed Hangul syllable, U+AC00 to U+D7A3.
        static const QRegularExpression hangul(QStringLiteral("[\\x{AC00}-\\x{D7A3}]"));
        const auto buttons = QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No |
                             QMessageBox::Close | QMessageBox::Save | QMessageBox::Discard | QMessageBox::Apply |
                             QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Abort | QMessageBox::Open |
                             QMessageBox::Reset | QMessageBox::Help;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("오류"), QStringLiteral("x"), buttons);
        QStringList english;
        // Any button whose text holds no Hangul syllable is listed as English.
        for (QAbstractButton *button : box.buttons())
            if (!button->text().contains(hangul))
                english << button->text();
        QVERIFY2(english.isEmpty(), qPrintable(english.join(u", ")));
        // The error alert of the main list, as the user meets it.
        QMessageBox alert(QMessageBox::Warning, QStringLiteral("오류"), QStringLiteral("x"), QMessageBox::Ok);
        // The '&' mnemonic marker is removed before comparing the visible text.
        QCOMPARE(alert.button(QMessageBox::Ok)->text().remove(u'&'), QStringLiteral("확인"));
    }
};

// QTEST_MAIN supplies a full QApplication, which the widgets and window grabs here need.
QTEST_MAIN(TestAppearance)
#include "TestAppearance.moc"
