#include "DemoData.h"
#include "DemoReserve.h"

#include "app/ColourScheme.h"
#include "app/MainList.h"
#include "app/PageFactory.h"
#include "campus/ui/DormRowDelegate.h"
#include "client/AuthManager.h"
#include "client/FetcherError.h"
#include "client/SettingsKeys.h"
#include "client/TokenStore.h"
#include "client/UserService.h"
#include "client/ZARNClient.h"
#include "reserve/ui/ReserveButton.h"
#include "support/Contrast.h"
#include "support/FakeRealtimeServer.h"
#include "support/RequestSentinel.h"
#include "support/SidebarOptions.h"
#include "support/PaintedText.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QToolButton>
#include <QtTest>

// The whole app over the demo's data, as a user reads it: every text any page paints (labels, and the
// rows that delegates and custom painting draw) keeps 4.5:1 against what it stands on, in both schemes;
// every button that shows only a symbol has a name a screen reader can say.
class TestReadability : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    std::unique_ptr<FakeRealtimeServer> m_relay;

    FakeService &fake() { return m_fixture->service(); }

    // Everything sent before this has reached the fake, whichever connection carried it.
    void flushRequests() { QVERIFY(RequestSentinel::flush(fake(), QStringLiteral("userinfo"))); }

    std::unique_ptr<MainList> makeList(UserService &users)
    {
        const MainList::Options options = sidebarOptions(*m_relay, QStringLiteral("demo-key"));
        auto list = std::make_unique<MainList>(users, options);
        list->resize(1000, 700);
        return list;
    }

    // Opens each page of the sidebar with its data in place, and hands it to `look` (more than once for
    // pages with a second screen: the seat map after the day list).
    void walkPages(MainList &list, const std::function<void(const QString &)> &look,
                   const std::function<void()> &beforeEach = {})
    {
        for (const QString &tag : PageFactory::tags()) {
            if (beforeEach)
                beforeEach();
            list.setSelected(tag == u"home" ? std::nullopt : std::optional<QString>(tag));
            flushRequests();
            look(tag);
            if (tag == u"dorm") {
                // A chosen stay, with slots both set and unset, read on the selection's fill.
                auto *stays = list.page()->findChild<QListWidget *>(QStringLiteral("dormList"));
                QVERIFY(stays);
                QListWidgetItem *mixed = nullptr;
                for (int row = 0; row < stays->count() && !mixed; ++row) {
                    const QVariantList flags = stays->item(row)->data(DormRowDelegate::FlagsRole).toList();
                    if (flags.contains(QVariant(qint64(0))) && flags.contains(QVariant(qint64(1))))
                        mixed = stays->item(row);
                }
                QVERIFY2(mixed, "the demo has a stay with set and unset slots");
                QTest::mouseClick(stays->viewport(), Qt::LeftButton, {}, stays->visualItemRect(mixed).center());
                QVERIFY(mixed->isSelected());
                // The editor that opens beside the list, laid out.
                auto *editor = list.page()->findChild<QWidget *>(QStringLiteral("dormEditor"));
                QTRY_VERIFY(editor && editor->isVisible() &&
                            list.rect().contains(QRect(editor->mapTo(&list, QPoint()), editor->size())));
                flushRequests();
                look(tag + QStringLiteral("/selected"));
            }
            if (tag == u"reserve") {
                auto *days = list.page()->findChild<QListWidget *>(QStringLiteral("dayList"));
                QVERIFY(days);
                QListWidgetItem *today = days->item(0);
                QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualItemRect(today).center());
                // Then the first area of the day, for its seat map.
                QListWidget *areas = nullptr;
                QTRY_VERIFY((areas = list.page()->findChild<QListWidget *>(QStringLiteral("areaList"))) &&
                            areas->isVisible() && areas->count() > 0);
                QListWidgetItem *area = nullptr;
                for (int row = 0; row < areas->count() && !area; ++row)
                    if (areas->item(row)->flags() & Qt::ItemIsSelectable)
                        area = areas->item(row);
                QVERIFY(area);
                QTest::mouseClick(areas->viewport(), Qt::LeftButton, {},
                                  areas->visualItemRect(area).center());
                const auto seatShown = [&list] {
                    const auto seats = list.page()->findChildren<ReserveButton *>();
                    return std::any_of(seats.cbegin(), seats.cend(),
                                       [](ReserveButton *seat) { return seat->isVisible(); });
                };
                QTRY_VERIFY(seatShown());
                flushRequests();
                look(tag + QStringLiteral("/seats"));
            }
        }
    }

    // The colour a symbol is drawn in: its most opaque pixel.
    static QColor inkOf(const QIcon &icon)
    {
        const QImage image = icon.pixmap(QSize(16, 16)).toImage();
        QColor ink;
        int best = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() > best) {
                    best = c.alpha();
                    ink = c;
                }
        ink.setAlpha(255);
        return ink;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        seedDemoData(fake());
        m_relay = std::make_unique<FakeRealtimeServer>();
        QVERIFY(m_relay->start());
        seedDemoReserve(fake(), *m_relay);
        runTask(TokenStore::instance().load());
        // Signed in as the demo's sign-in page does it.
        const QString token = runTask(ZARNClient::postToken(QStringLiteral("demo-code")));
        QVERIFY(!token.isEmpty());
        TokenStore::instance().setToken(token);
        AuthManager::shared().setAccessToken(token);
        // The seat page's one-time notice is a window of its own; it would stand over the day list.
        Settings::showInitialReserveMessage.set(false);
    }

    void cleanup()
    {
        Settings::darkMode.set(QStringLiteral("default"));
        ColourScheme::apply(QStringLiteral("default"));
    }

    void paintedTextIsReadable_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("builtIn"); // the scheme each page was made in, when another
        QTest::newRow("default") << "default" << QString();
        QTest::newRow("dark") << "dark" << QString();
        QTest::newRow("light") << "light" << QString();
        QTest::newRow("dark, switched from light") << "dark"
                                                   << "light";
        QTest::newRow("light, switched from dark") << "light"
                                                   << "dark";
    }

    void paintedTextIsReadable()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, builtIn);
        const auto useScheme = [](const QString &name) {
            Settings::darkMode.set(name);
            ColourScheme::apply(name);
        };
        useScheme(builtIn.isEmpty() ? scheme : builtIn);
        UserService users;
        runTask(users.refreshUser());
        auto list = makeList(users);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        runTask(list->refresh());
        QStringList failures;
        QSet<QString> drawnBy;
        const auto buildInOtherScheme = [&] {
            if (!builtIn.isEmpty())
                useScheme(builtIn);
        };
        walkPages(
            *list,
            [&](const QString &tag) {
                // A page already on screen when the scheme changes follows it.
                if (!builtIn.isEmpty())
                    useScheme(scheme);
                for (const PaintedText::Run &run : PaintedText::of(list.get())) {
                    if (!run.widget || run.text.trimmed().isEmpty())
                        continue;
                    if (qobject_cast<QAbstractItemView *>(run.widget->parentWidget()))
                        drawnBy << tag;
                    if (qobject_cast<ReserveButton *>(run.widget))
                        drawnBy << QStringLiteral("seats");
                    // Disabled controls (a seat not open, a greyed button) are left out by the guidelines.
                    if (!run.widget->isEnabled())
                        continue;
                    if (run.ratio() < 4.5)
                        failures << QStringLiteral("%1: \"%2\" (%3) %4 on %5: %6:1")
                                        .arg(tag, run.text.left(30),
                                             QString::fromLatin1(run.widget->metaObject()->className()),
                                             run.colour.name(), run.background.name())
                                        .arg(run.ratio(), 0, 'f', 2);
                }
            },
            buildInOtherScheme);
        failures.removeDuplicates();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
        // The rows that delegates draw were there to be measured.
        for (const QString &tag :
             {QStringLiteral("noti"), QStringLiteral("dorm"), QStringLiteral("out"), QStringLiteral("seats")})
            QVERIFY2(drawnBy.contains(tag), qPrintable(tag));
    }

    // Our symbols take the colour of the text where they stand: 3:1 at least against their ground, as
    // the guidelines ask of graphics, in both schemes.
    void symbolsStandOut_data() { paintedTextIsReadable_data(); }

    void symbolsStandOut()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, builtIn);
        const auto useScheme = [](const QString &name) {
            Settings::darkMode.set(name);
            ColourScheme::apply(name);
        };
        useScheme(builtIn.isEmpty() ? scheme : builtIn);
        UserService users;
        runTask(users.refreshUser());
        auto list = makeList(users);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        runTask(list->refresh());
        QStringList faint;
        int seen = 0;
        const auto check = [&](const QString &where, const QIcon &icon, const QColor &ground) {
            ++seen;
            const double ratio = contrastRatio(inkOf(icon), ground);
            if (ratio < 3.0)
                faint << QStringLiteral("%1: %2:1").arg(where).arg(ratio, 0, 'f', 2);
        };
        walkPages(
            *list,
            [&](const QString &tag) {
                if (!builtIn.isEmpty())
                    useScheme(scheme);
                for (QAbstractButton *button : list->findChildren<QAbstractButton *>()) {
                    if (!button->isVisible() || !button->isEnabled() || button->icon().isNull())
                        continue;
                    const auto *tool = qobject_cast<QToolButton *>(button);
                    const QColor ground = tool && tool->autoRaise()
                                              ? backgroundBehind(button)
                                              : button->palette().color(QPalette::Button);
                    check(tag + u' ' + button->objectName() + u' ' + button->text(), button->icon(), ground);
                }
                for (QListWidget *view : list->findChildren<QListWidget *>()) {
                    if (!view->isVisible())
                        continue;
                    for (int row = 0; row < view->count(); ++row)
                        if (!view->item(row)->icon().isNull() && !view->item(row)->isSelected())
                            check(tag + u' ' + view->objectName() + u' ' + view->item(row)->text(),
                                  view->item(row)->icon(), view->palette().color(QPalette::Base));
                }
            },
            [&] {
                if (!builtIn.isEmpty())
                    useScheme(builtIn);
            });
        QVERIFY(seen > 0);
        faint.removeDuplicates();
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(u'\n')));
    }

    // The room picker's chosen segment stands apart from the others (3:1, as the guidelines ask of the
    // parts of a control), measured on the pixels each segment draws, in every scheme.
    void roomPickerShowsItsChoice_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("default") << "default";
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }

    void roomPickerShowsItsChoice()
    {
        QFETCH(QString, scheme);
        Settings::darkMode.set(scheme);
        ColourScheme::apply(scheme);
        UserService users;
        runTask(users.refreshUser());
        auto list = makeList(users);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        list->setSelected(QStringLiteral("reserve"));
        flushRequests();
        auto *days = list->page()->findChild<QListWidget *>(QStringLiteral("dayList"));
        QVERIFY(days);
        QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualItemRect(days->item(0)).center());
        QList<QAbstractButton *> segments;
        QTRY_VERIFY((segments = list->page()->findChildren<QAbstractButton *>(
                         QRegularExpression(QStringLiteral("^room_")))).size() >= 3 &&
                    segments.first()->isVisible());
        // A segment's face: the colour most of its pixels have, leaving out its text (which a fallback
        // font may draw as boxes over most of a small segment) and its frame.
        const auto faceOf = [](QAbstractButton *segment) {
            const QImage image = segment->grab().toImage();
            const qreal scale = image.devicePixelRatio();
            QRect text = segment->fontMetrics().boundingRect(segment->text());
            text.moveCenter(segment->rect().center());
            text = QRect((QPointF(text.topLeft()) * scale).toPoint(), (QSizeF(text.size()) * scale).toSize())
                       .adjusted(-2, -2, 2, 2);
            const QRect inside = image.rect().adjusted(3, 3, -3, -3);
            QHash<QRgb, int> counts;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    if (!text.contains(x, y))
                        ++counts[image.pixel(x, y)];
            QRgb most = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > counts.value(most))
                    most = it.key();
            return QColor(most);
        };
        for (QAbstractButton *chosen : segments) {
            chosen->click();
            QVERIFY(chosen->isChecked());
            const QColor chosenFace = faceOf(chosen);
            for (QAbstractButton *other : segments) {
                if (other == chosen)
                    continue;
                const QColor otherFace = faceOf(other);
                QVERIFY2(contrastRatio(chosenFace, otherFace) >= 3.0,
                         qPrintable(QStringLiteral("%1 %2 against %3 %4: %5:1")
                                        .arg(chosen->text(), chosenFace.name(), other->text(), otherFace.name())
                                        .arg(contrastRatio(chosenFace, otherFace), 0, 'f', 2)));
            }
            // Its own text reads on it.
            for (const PaintedText::Run &run : PaintedText::of(list.get()))
                if (run.widget == chosen && !run.text.trimmed().isEmpty())
                    QVERIFY2(run.ratio() >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(run.text).arg(run.ratio())));
        }
    }

    // In both schemes every Tab stop of the penalty page shows that it has the focus: drawn with it,
    // it differs from its drawing without it by a colour a user tells apart (3:1, as for graphics).
    void penaltyTabStopsShowTheFocus_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("dark") << "dark";
        QTest::newRow("light") << "light";
    }

    void penaltyTabStopsShowTheFocus()
    {
        QFETCH(QString, scheme);
        Settings::darkMode.set(scheme);
        ColourScheme::apply(scheme);
        UserService users;
        runTask(users.refreshUser());
        auto list = makeList(users);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        list->setSelected(QStringLiteral("penalty"));
        flushRequests();
        QWidget *page = list->page();
        auto *sidebar = list->findChild<QWidget *>(QStringLiteral("sidebar"));
        QVERIFY(page && sidebar);
        // The record in view, its chart among the stops.
        QWidget *chart = nullptr;
        QTRY_VERIFY((chart = page->findChild<QWidget *>(QStringLiteral("penaltyChart"))) && chart->isVisible());
        sidebar->setFocus(Qt::TabFocusReason);
        QStringList stops;
        QStringList unseen;
        for (int step = 0; step < 40; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *stop = QApplication::focusWidget();
            if (!stop || stop == sidebar)
                break;
            if (!page->isAncestorOf(stop))
                continue;
            const QString name = QString::fromLatin1(stop->metaObject()->className()) + u' ' + stop->objectName();
            if (stops.contains(name))
                break;
            stops << name;
            const QImage focused = stop->grab().toImage();
            sidebar->setFocus(Qt::TabFocusReason);
            const QImage plain = stop->grab().toImage();
            stop->setFocus(Qt::TabFocusReason);
            int changed = 0;
            for (int y = 0; y < std::min(focused.height(), plain.height()); ++y)
                for (int x = 0; x < std::min(focused.width(), plain.width()); ++x)
                    if (contrastRatio(focused.pixelColor(x, y), plain.pixelColor(x, y)) >= 3.0)
                        ++changed;
            // At least a line's worth along its shorter side.
            if (changed < std::min(stop->width(), stop->height()))
                unseen << QStringLiteral("%1: %2 pixels").arg(name).arg(changed);
        }
        QVERIFY2(stops.size() >= 3, qPrintable(stops.join(u'\n')));
        QVERIFY2(stops.contains(QStringLiteral("QChartView ")), qPrintable(stops.join(u'\n')));
        QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(u'\n') + QStringLiteral("\nof\n") + stops.join(u'\n')));
    }

    // A button with only a symbol on it is read out by its name; a tooltip is not a name.
    void iconOnlyButtonsHaveNames()
    {
        UserService users;
        runTask(users.refreshUser());
        auto list = makeList(users);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        runTask(list->refresh());
        QStringList unnamed;
        int seen = 0;
        walkPages(*list, [&](const QString &tag) {
            for (QAbstractButton *button : list->findChildren<QAbstractButton *>()) {
                if (!button->isVisible())
                    continue;
                const auto *tool = qobject_cast<QToolButton *>(button);
                const bool iconOnly =
                    button->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly);
                if (!iconOnly)
                    continue;
                ++seen;
                QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(button);
                if (!spoken || spoken->text(QAccessible::Name).trimmed().isEmpty())
                    unnamed << QStringLiteral("%1: %2 (%3)")
                                   .arg(tag, button->objectName(),
                                        QString::fromLatin1(button->metaObject()->className()));
            }
        });
        QVERIFY(seen > 0);
        unnamed.removeDuplicates();
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
    }
};

QTEST_MAIN(TestReadability)
#include "TestReadability.moc"
