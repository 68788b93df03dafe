/*
 * Checks SettingsStore and the typed keys in Settings against real JSON files under a temporary
 * XDG_CONFIG_HOME. QtTest runs the slots in declaration order and the stores persist between them,
 * so each test starts from what the earlier ones left. The defaults test runs while nothing is
 * written; the permissions test relies on the standard file written earlier.
 */
#include "client/SettingsKeys.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestSettingsStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Gives an empty object when the file cannot be opened, as when nothing has been written yet.
    static QJsonObject onDisk(const SettingsStore &store)
    {
        QFile file(store.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private Q_SLOTS:
    // Set before any store is touched, so every file path resolves inside the temporary directory.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8()); }

    void storesLiveWhereTheDesktopExpects()
    {
        QCOMPARE(SettingsStore::standard().filePath(), m_dir.filePath("zarnapp/settings.json"));
        QCOMPARE(SettingsStore::appGroup().filePath(), m_dir.filePath("zarnapp/Q7XK2M9LT4.com.zarn.zarnapp.json"));
        // Compared by address: of() must hand back the same app-group instance, not a second one.
        QCOMPARE(&SettingsStore::of(SettingsStore::Kind::AppGroup), &SettingsStore::appGroup());
    }

    void emptyStoreReadsDefaultsAndWritesNothing()
    {
        QCOMPARE(Settings::darkMode.value(), QStringLiteral("default"));
        QCOMPARE(Settings::showGettingStarted.value(), true);
        QCOMPARE(Settings::showAllRooms.value(), false);
        QCOMPARE(Settings::useOptimizedLayouts.value(), 2);
        QCOMPARE(Settings::checkedVersion.value(), QString());
        QCOMPARE(Settings::showInitialReserveMessage.value(false), false); // the reader's own default
        // A reader's default that differs from both the declared one and the type's own wins.
        QCOMPARE(Settings::useOptimizedLayouts.value(5), 5);
        QCOMPARE(Settings::darkMode.value(QStringLiteral("light")), QStringLiteral("light"));
        QCOMPARE(Settings::showGettingStarted.value(false), false);
        QCOMPARE(Settings::showAllRooms.value(true), true);
        // stored() reports absence as an empty optional rather than a default.
        QVERIFY(!Settings::inspectorSize.stored().has_value());
        QVERIFY(!Settings::deviceId.isStored());
        QCOMPARE(Settings::accessToken.value(), QString());
        // Reading defaults must create neither file.
        QVERIFY(!QFile::exists(SettingsStore::standard().filePath()));
        QVERIFY(!QFile::exists(SettingsStore::appGroup().filePath()));
    }

    void valuesKeepTheirJsonTypeAcrossRuns()
    {
        Settings::showPenaltyGraph.set(false);
        Settings::useOptimizedLayouts.set(1);
        Settings::darkMode.set(QStringLiteral("dark"));
        Settings::mealCache.set(QByteArray("{\"20240309\":{}}"));

        const QJsonObject disk = onDisk(SettingsStore::standard());
        QCOMPARE(disk.value("showPenaltyGraph"), QJsonValue(false));
        QCOMPARE(disk.value("useOptimizedLayouts"), QJsonValue(1));
        QCOMPARE(disk.value("darkMode"), QJsonValue("dark"));
        // The integer must be written as a JSON integer, which QJsonValue turns into LongLong
        // rather than double.
        QVERIFY(disk.value("useOptimizedLayouts").toVariant().typeId() == QMetaType::LongLong);

        // A new process reads the file afresh.
        SettingsStore::standard().reload();
        // Both stores reload so every key is read back from disk, not from memory.
        SettingsStore::appGroup().reload();
        QCOMPARE(Settings::showPenaltyGraph.value(), false);
        QCOMPARE(Settings::useOptimizedLayouts.value(), 1);
        QCOMPARE(Settings::darkMode.value(), QStringLiteral("dark"));
        QCOMPARE(Settings::mealCache.value(), QByteArray("{\"20240309\":{}}"));
        QCOMPARE(SettingsStore::standard().value("showPenaltyGraph").type(), QJsonValue::Bool);
    }

    void filesAreOnlyForTheOwner()
    {
        // This write creates the app-group file; the standard one exists from the previous test,
        // so both have permissions to check.
        Settings::accessToken.set(QStringLiteral("secret"));
        for (SettingsStore *store : {&SettingsStore::standard(), &SettingsStore::appGroup()}) {
            const auto perms = QFile::permissions(store->filePath());
            // No group or other bits may be set.
            QCOMPARE(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                     QFileDevice::Permissions());
            QVERIFY(perms & QFile::ReadOwner);
        }
    }

    void everyWriteAndRemovalIsAnnounced()
    {
        QSignalSpy spy(&SettingsStore::standard(), &SettingsStore::changed);
        Settings::infoAtTop.set(true);
        Settings::infoAtTop.remove();
        Settings::infoAtTop.remove(); // already gone: nothing to announce
        // Only the set and the first removal announce a change.
        QCOMPARE(spy.count(), 2);
        // The signal's first argument is the key's name.
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("infoAtTop"));
        // A removed key reads its declared default again.
        QCOMPARE(Settings::infoAtTop.value(), false);
        QVERIFY(!onDisk(SettingsStore::standard()).contains("infoAtTop"));
    }

    void foreignTypesAreReadLeniently()
    {
        SettingsStore &s = SettingsStore::standard();
        // setValue writes raw JSON past the typed key, so the key must interpret a foreign type:
        // the number 0 reads as false.
        s.setValue("displayImage", 0);
        QCOMPARE(Settings::displayImage.value(), false);
        // Text holding a number is parsed into the integer.
        s.setValue("useOptimizedLayouts", QStringLiteral("0"));
        QCOMPARE(Settings::useOptimizedLayouts.value(), 0);
        s.setValue("useOptimizedLayouts", QJsonObject());
        // An object cannot become a number, so the declared default 2 comes back.
        QCOMPARE(Settings::useOptimizedLayouts.value(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "TestSettingsStore.moc"
