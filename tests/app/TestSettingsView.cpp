/*
 * Drives SettingsView over the two settings stores, standard and appGroup, and reads back what its
 * controls show and what they write. With empty stores the view shows defaults and stores nothing.
 * Clicking or picking a control writes only that control's key, and the JSON kind survives a
 * reload. A change made to a store while the view is open shows at once and is not written back.
 * Other tests cover the meal cache clear button, the widget and web-data buttons with their
 * injected hooks, and the update button's exit hook. init empties both stores and the WidgetCenter
 * reload log before each test, so the key and reload counts start from zero.
 */
#include "app/ComboBoxAccessible.h"
#include "app/QuitForUpdateCheck.h"
#include "app/SettingsView.h"
#include "client/SettingsKeys.h"
#include "client/SettingsStore.h"
#include "platform/WidgetCenter.h"
#include "support/AccessibleTree.h"
#include "support/ServiceFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>



using Kind = SettingsStore::Kind;
// Registering the enum lets Kind be used as a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(SettingsStore::Kind)

namespace {

// Removes every key one at a time. init calls it on both stores.
void clearStore(SettingsStore &store)
{
    for (const QString &key : store.keys())
        store.remove(key);
}

// What a control shows: checked state, the picked number (-1 when nothing is picked) or its text.
QVariant shown(QWidget *control)
{
    // The combo box reports its item data as an int, not its index. It reports -1 when no item is
    // current, for example after a stored value that no item carries.
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentIndex() < 0 ? QVariant(-1) : QVariant(combo->currentData().toInt());
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->isChecked();
    return {};
}

// Same value with the same JSON kind; an integer must stay an integer (not 2.0, not "2", not true).
bool sameJson(const QJsonValue &actual, const QJsonValue &expected)
{
    // QJsonValue equality alone can treat an integer and a double of the same value as equal, so
    // the variant types are also compared. For example, qint64(2) gives LongLong and 2.0 gives
    // Double, so the result is false.
    return actual == expected && actual.toVariant().metaType() == expected.toVariant().metaType();
}

QString describe(const QJsonValue &value)
{
    // The value is wrapped in an array because a QJsonDocument holds only an array or an object.
    // The compact output reads like [2] or ["dark"], and an undefined value prints as "(absent)".
    return value.isUndefined() ? QStringLiteral("(absent)")
                               : QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

} // namespace

class TestSettingsView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;

    // A missing control stops the whole run with its name through qFatal instead of failing later
    // on a null pointer. T defaults to QWidget for a plain lookup.
    template <typename T = QWidget>
    static T *control(SettingsView &view, const QString &name)
    {
        T *found = view.findChild<T *>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }

    // Runs before every test function and every data row. Clearing the reload log keeps
    // actionButtons' reload list to that row's presses only.
    void init()
    {
        clearStore(SettingsStore::standard());
        clearStore(SettingsStore::appGroup());
        WidgetCenter::shared().clearReloads();
    }

    void emptyStoreShowsDefaults()
    {
        SettingsView view;
        QCOMPARE(view.windowTitle(), QStringLiteral("앱 설정"));
        QVERIFY(control<QRadioButton>(view, "darkModeDefault")->isChecked());
        QCOMPARE(control<QRadioButton>(view, "darkModeDefault")->text(), QStringLiteral("시스템 설정 사용"));
        for (const char *on : {"showPenaltyGraph", "useVibration", "displayImage"})
            QVERIFY2(control<QCheckBox>(view, on)->isChecked(), on);
        for (const char *off : {"showAllRooms", "slimAreaSelection", "infoAtTop"})
            QVERIFY2(!control<QCheckBox>(view, off)->isChecked(), off);
        QCOMPARE(control<QComboBox>(view, "useOptimizedLayouts")->currentText(), QStringLiteral("항상"));
        QCOMPARE(control<QLabel>(view, "mealCacheUpdated")->text(), QStringLiteral("없음"));
        QVERIFY(!control(view, "clearMealCacheButton")->isEnabled());
        // Showing the defaults stores none of them.
        QVERIFY(SettingsStore::standard().keys().isEmpty());
        QVERIFY(SettingsStore::appGroup().keys().isEmpty());
    }

    // A screen reader names every control by its label: the layout picker too, with its choice as value.
    void screenReaderNamesThePicker()
    {
        // The combo box accessible is installed before the view is built. Without it, the picker
        // would not report "label = value" as its name.
        ComboBoxAccessible::install(); // as the window does
        SettingsView view;
        view.resize(600, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(accessibleOfRole(&view, QStringLiteral("ComboBox")),
                 QStringList{QStringLiteral("최적화된 레이아웃 사용 = 항상")});
    }

    void appVersion_data()
    {
        QTest::addColumn<QString>("applicationVersion");
        QTest::addColumn<QString>("expected");
        QTest::newRow("named") << "2.2.0" << "2.2.0";
        QTest::newRow("none") << "" << "unknown";
    }
    void appVersion()
    {
        QFETCH(QString, applicationVersion);
        QFETCH(QString, expected);
        // The application version is process-wide, so tests that run later see the last row's
        // value.
        QCoreApplication::setApplicationVersion(applicationVersion);
        SettingsView view;
        QCOMPARE(control<QLabel>(view, "appVersion")->text(), expected);
    }

    // Each control writes its own key, with the key's JSON kind, and nothing else.
    void controlWritesItsKey_data()
    {
        QTest::addColumn<QString>("controlName");
        // Rows for buttons carry -1 here and are clicked instead.
        QTest::addColumn<int>("pick"); // the combo box index to pick; clicked otherwise
        QTest::addColumn<QJsonValue>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("expected");

        // absent means the key is not stored before the view is built.
        const QJsonValue absent(QJsonValue::Undefined);
        QTest::newRow("theme dark") << "darkModeDark" << -1 << absent << "darkMode" << QJsonValue("dark");
        QTest::newRow("theme light") << "darkModeLight" << -1 << absent << "darkMode" << QJsonValue("light");
        QTest::newRow("theme back to system")
            << "darkModeDefault" << -1 << QJsonValue("dark") << "darkMode" << QJsonValue("default");
        // An unknown stored theme is still replaced with "default" when the default radio is
        // clicked.
        QTest::newRow("theme from unknown value")
            << "darkModeDefault" << -1 << QJsonValue("sepia") << "darkMode" << QJsonValue("default");
        QTest::newRow("penalty graph") << "showPenaltyGraph" << -1 << absent << "showPenaltyGraph" << QJsonValue(false);
        QTest::newRow("vibration") << "useVibration" << -1 << absent << "useVibration" << QJsonValue(false);
        QTest::newRow("image") << "displayImage" << -1 << absent << "displayImage" << QJsonValue(false);
        QTest::newRow("all rooms") << "showAllRooms" << -1 << absent << "showAllRooms" << QJsonValue(true);
        QTest::newRow("slim areas") << "slimAreaSelection" << -1 << absent << "slimAreaSelection" << QJsonValue(true);
        QTest::newRow("info at top") << "infoAtTop" << -1 << absent << "infoAtTop" << QJsonValue(true);
        QTest::newRow("toggle back on")
            << "showPenaltyGraph" << -1 << QJsonValue(false) << "showPenaltyGraph" << QJsonValue(true);
        // The three combo entries store the integers 0, 1 and 2 as qint64. The "always" row starts
        // from a stored 0, so picking index 2 is a real change.
        QTest::newRow("layouts never")
            << "useOptimizedLayouts" << 0 << absent << "useOptimizedLayouts" << QJsonValue(qint64(0));
        QTest::newRow("layouts reservation time")
            << "useOptimizedLayouts" << 1 << absent << "useOptimizedLayouts" << QJsonValue(qint64(1));
        QTest::newRow("layouts always")
            << "useOptimizedLayouts" << 2 << QJsonValue(qint64(0)) << "useOptimizedLayouts" << QJsonValue(qint64(2));
        // The getting-started button writes true whether the key was absent or false, so it acts
        // as a set, not a toggle.
        QTest::newRow("getting started never stored")
            << "gettingStartedButton" << -1 << absent << "showGettingStarted" << QJsonValue(true);
        QTest::newRow("getting started after finishing")
            << "gettingStartedButton" << -1 << QJsonValue(false) << "showGettingStarted" << QJsonValue(true);
    }
    void controlWritesItsKey()
    {
        QFETCH(QString, controlName);
        QFETCH(int, pick);
        QFETCH(QJsonValue, before);
        QFETCH(QString, key);
        QFETCH(QJsonValue, expected);
        SettingsStore &store = SettingsStore::standard();
        // The value is written before the view exists, so the view reads it at construction.
        if (!before.isUndefined())
            store.setValue(key, before);

        SettingsView view;
        QWidget *target = control(view, controlName);
        if (auto *combo = qobject_cast<QComboBox *>(target))
            combo->setCurrentIndex(pick);
        else
            qobject_cast<QAbstractButton *>(target)->click();

        // Compared with sameJson, so an integer written as a double or a string fails. On failure,
        // describe prints the stored value.
        QVERIFY2(sameJson(store.value(key), expected), qPrintable(describe(store.value(key))));
        // Exactly one key in the standard store and none in appGroup: the control touches nothing
        // else.
        QCOMPARE(store.keys(), QStringList{key});
        QVERIFY(SettingsStore::appGroup().keys().isEmpty());
        // And the kind survives the trip to disk.
        store.reload();
        QVERIFY2(sameJson(store.value(key), expected), qPrintable(describe(store.value(key))));
    }

    // A write or removal by another part of the app shows at once, and is not written back.
    void changeElsewhereShows_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("before");
        // An undefined after value means the key is removed instead of set.
        QTest::addColumn<QJsonValue>("after"); // undefined: removed
        QTest::addColumn<QString>("controlName");
        QTest::addColumn<QVariant>("expected");

        const QJsonValue removed(QJsonValue::Undefined);
        const Kind standard = Kind::Standard;
        QTest::newRow("theme set") << standard << "darkMode" << removed << QJsonValue("dark") << "darkModeDark"
                                   << QVariant(true);
        QTest::newRow("theme removed") << standard << "darkMode" << QJsonValue("light") << removed
                                       << "darkModeDefault" << QVariant(true);
        // An unknown theme leaves no radio checked, so the dark radio that was checked before
        // turns off.
        QTest::newRow("theme unknown picks nothing")
            << standard << "darkMode" << QJsonValue("dark") << QJsonValue("sepia") << "darkModeDark" << QVariant(false);
        QTest::newRow("toggle off") << standard << "showPenaltyGraph" << removed << QJsonValue(false)
                                    << "showPenaltyGraph" << QVariant(false);
        QTest::newRow("toggle removed, default on")
            << standard << "displayImage" << QJsonValue(false) << removed << "displayImage" << QVariant(true);
        QTest::newRow("toggle on") << standard << "infoAtTop" << removed << QJsonValue(true) << "infoAtTop"
                                   << QVariant(true);
        QTest::newRow("toggle removed, default off")
            << standard << "showAllRooms" << QJsonValue(true) << removed << "showAllRooms" << QVariant(false);
        QTest::newRow("layouts set") << standard << "useOptimizedLayouts" << removed << QJsonValue(qint64(1))
                                     << "useOptimizedLayouts" << QVariant(1);
        // With the key removed, the picker falls back to 2. A stored 7 matches no entry, so
        // nothing is picked and shown returns -1.
        QTest::newRow("layouts removed") << standard << "useOptimizedLayouts" << QJsonValue(qint64(0)) << removed
                                         << "useOptimizedLayouts" << QVariant(2);
        QTest::newRow("layouts not offered") << standard << "useOptimizedLayouts" << removed
                                             << QJsonValue(qint64(7)) << "useOptimizedLayouts" << QVariant(-1);
        // The meal cache date lives in the appGroup store. An empty string and a removed key both
        // show the same placeholder text.
        QTest::newRow("meal cache refreshed") << Kind::AppGroup << "mealCacheUpdated" << removed
                                              << QJsonValue("20240314") << "mealCacheUpdated" << QVariant("20240314");
        QTest::newRow("meal cache emptied") << Kind::AppGroup << "mealCacheUpdated" << QJsonValue("20240314")
                                            << QJsonValue("") << "mealCacheUpdated" << QVariant("없음");
        QTest::newRow("meal cache removed") << Kind::AppGroup << "mealCacheUpdated" << QJsonValue("20240314")
                                            << removed << "mealCacheUpdated" << QVariant("없음");
    }
    void changeElsewhereShows()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, key);
        QFETCH(QJsonValue, before);
        QFETCH(QJsonValue, after);
        QFETCH(QString, controlName);
        QFETCH(QVariant, expected);
        SettingsStore &store = SettingsStore::of(kind);
        if (!before.isUndefined())
            store.setValue(key, before);

        // The view is built after before and before after, so the change lands while the view is
        // live.
        SettingsView view;
        if (after.isUndefined())
            store.remove(key);
        else
            store.setValue(key, after);

        // Checked without spinning the event loop, so the view must react to the store change
        // synchronously.
        QCOMPARE(shown(control(view, controlName)), expected);
        QCOMPARE(store.contains(key), !after.isUndefined());
        if (!after.isUndefined())
            QVERIFY(sameJson(store.value(key), after));
        // A total of one key, or zero after a removal, across both stores proves the view wrote
        // nothing back.
        QCOMPARE(SettingsStore::standard().keys().size() + SettingsStore::appGroup().keys().size(),
                 after.isUndefined() ? 0 : 1);
    }

    void clearingMealCacheShowsNoneAtOnce()
    {
        // Three meal keys plus accessToken are set. After the clear, the assertions expect only
        // accessToken left in appGroup.
        Settings::mealCache.set(QByteArrayLiteral("{}"));
        Settings::mealCacheUpdated.set(QStringLiteral("20240314"));
        Settings::mealCacheLastDate.set(QStringLiteral("20240322"));
        Settings::accessToken.set(QStringLiteral("kept"));

        SettingsView view;
        auto *row = control<QLabel>(view, "mealCacheUpdated");
        auto *clear = control<QPushButton>(view, "clearMealCacheButton");
        QCOMPARE(row->text(), QStringLiteral("20240314"));
        QVERIFY(clear->isEnabled());

        // The label text and the disabled state both change within the click itself.
        clear->click();
        QCOMPARE(row->text(), QStringLiteral("없음"));
        QVERIFY(!clear->isEnabled());
        QCOMPARE(SettingsStore::appGroup().keys(), QStringList{QStringLiteral("accessToken")});
        // Reloading confirms the removals reached disk.
        SettingsStore::appGroup().reload();
        QCOMPARE(SettingsStore::appGroup().keys(), QStringList{QStringLiteral("accessToken")});
    }

    void actionButtons_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("firstLabel");
        QTest::addColumn<QString>("doneLabel");
        // The web-data row has no widget kind, so it is checked through the clearer counter
        // instead of the reload log.
        QTest::addColumn<QString>("widgetKind"); // empty: clears the web data instead
        QTest::newRow("penalty widget") << "penaltyWidgetButton" << "벌점 위젯 강제 새로고침" << "벌점 위젯 새로고침됨"
                                        << "PenaltyWidget";
        QTest::newRow("meal widget") << "mealWidgetButton" << "급식 위젯 강제 새로고침" << "급식 위젯 새로고침됨"
                                     << "MealInfoWidget";
        QTest::newRow("web data") << "webCacheButton" << "자습실 WebView 캐시 삭제" << "자습실 WebView 캐시 삭제됨"
                                  << "";
    }
    void actionButtons()
    {
        QFETCH(QString, buttonName);
        QFETCH(QString, firstLabel);
        QFETCH(QString, doneLabel);
        QFETCH(QString, widgetKind);
        // The counter is declared outside the inner block, so it outlives the view, and the checks
        // below run after the view is destroyed.
        int cleared = 0;
        {
            SettingsView view;
            // The injected callback stands in for clearing web data, so presses can be counted.
            view.setWebDataClearer([&cleared] { ++cleared; });
            auto *button = control<QPushButton>(view, buttonName);
            QCOMPARE(button->text(), firstLabel);
            button->click();
            QCOMPARE(button->text(), doneLabel);
            // Stays enabled and keeps its second label; every press asks again.
            QVERIFY(button->isEnabled());
            button->click();
            QCOMPARE(button->text(), doneLabel);
        }
        if (widgetKind.isEmpty()) {
            // Two presses call the clearer twice and trigger no widget reload.
            QCOMPARE(cleared, 2);
            QVERIFY(WidgetCenter::shared().reloads().isEmpty());
        } else {
            QCOMPARE(cleared, 0);
            // Each widget button asks WidgetCenter to reload its own kind once per press, and
            // never calls the clearer.
            const QList<std::optional<QString>> twice{widgetKind, widgetKind};
            QCOMPARE(WidgetCenter::shared().reloads(), twice);
        }
        // None of the action buttons stores a setting.
        QVERIFY(SettingsStore::standard().keys().isEmpty());
        // A page built anew starts with the first label again.
        SettingsView again;
        QCOMPARE(control<QPushButton>(again, buttonName)->text(), firstLabel);
    }

    void updateButtonQuitsForUpdateCheck()
    {
        std::optional<int> exitStatus;
        // The hook replaces the real exit so the test process keeps running. It is reset after the
        // view closes so that later code gets the default behaviour back.
        setQuitForUpdateCheckExit([&exitStatus](int status) { exitStatus = status; });
        // Two keys are set. After the click and a reload, only showPenaltyGraph remains, so the
        // button removes updaterLastCheckTime and leaves other settings in place.
        Settings::updaterLastCheckTime.set(QStringLiteral("2024-03-14T09:30:15Z"));
        Settings::showPenaltyGraph.set(false);
        {
            SettingsView view;
            control<QPushButton>(view, "updateButton")->click();
        }
        setQuitForUpdateCheckExit({});
        // The hook must have been called, and with status 0.
        QCOMPARE(exitStatus, std::optional<int>(0));
        SettingsStore::standard().reload();
        QCOMPARE(SettingsStore::standard().keys(), QStringList{QStringLiteral("showPenaltyGraph")});
    }
};

QTEST_MAIN(TestSettingsView)
#include "TestSettingsView.moc"
