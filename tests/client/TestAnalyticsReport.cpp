/*
 * Runs the client's analytics report against a fake service and checks the JSON body the service
 * captured. That body is a device id beside an entries object holding seven fixed device members
 * plus those of nine settings that are stored, each sent in its stored JSON type. The helpers
 * report() and entries() run putAnalyticsReport to completion and read back the last PUT to the
 * report path. Each test therefore acts only through stored settings, the published widget file,
 * the push permission and the app version. init() resets all of these, plus the fake's routes and
 * requests and the request timeout, so no row sees what an earlier one stored or scripted.
 */
#include "client/AuthManager.h"
#include "client/SettingsKeys.h"
#include "client/ZARNClient.h"
#include "platform/WidgetCenter.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Used both to script the fake's answer and to look the captured request up again, so the two
// always name the same path.
const QByteArray ReportPath = "/api/v1/analytics/reports";

// The settings the report carries when they are stored.
const QStringList ReportedSettings = {
    Settings::darkMode.key(),      Settings::showPenaltyGraph.key(),    Settings::showAllRooms.key(),
    Settings::useHoverEffect.key(), Settings::useOptimizedLayouts.key(), Settings::displayImage.key(),
    Settings::inspectorSize.key(), Settings::slimAreaSelection.key(),   Settings::infoAtTop.key(),
};

// The members every report has, whatever the user stored.
const QStringList FixedMembers = {
    "appVersion", "os", "osVersion", "deviceModel", "hasPenaltyWidget", "hasMealWidget", "hasNotificationPermission",
};

// Takes its argument by value and sorts the copy, so comparing key lists does not depend on the
// order they were written or returned in.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// The fixture is made once in initTestCase and kept for the whole run; fake() dereferences it and
// must not be called before then.
class TestAnalyticsReport : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    QTemporaryDir m_runtime;
    FakeService &fake() { return m_fixture->service(); }

    // The parent directory is made first because opening a file for writing fails when its
    // directory is missing; the open truncates, so a row replaces whatever an earlier row
    // published.
    void publishWidgets(const QByteArray &json)
    {
        QDir().mkpath(QFileInfo(WidgetCenter::configurationsPath()).path());
        QFile file(WidgetCenter::configurationsPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    }

    // Sends one report and gives the body the service received (empty when nothing was sent).
    QJsonObject report()
    {
        // fake().last yields the newest matching captured request or nothing, so a report that
        // never reached the service gives an empty object, and entries() then gives an empty
        // object too.
        runTask(ZARNClient::putAnalyticsReport());
        const auto put = fake().last("PUT", ReportPath);
        return put ? put->json().toObject() : QJsonObject();
    }
    QJsonObject entries() { return report().value("entries").toObject(); }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }
    void init()
    {
        // Routes are cleared and the 200 answer set again because failedPutRaisesNothing replaces
        // it with a failing one; the timeout is reset for the same reason, since that test lowers
        // it to three seconds.
        fake().clearRequests();
        fake().clearRoutes();
        fake().setAnswer("PUT", ReportPath, ScriptedAnswer::json(200, QJsonObject{}));
        ZARNClient::setRequestTimeout(60s);
        ZARNClient::setAppVersion(QStringLiteral("2.2.0"));
        AuthManager::shared().setPushPermissionGranted(false);
        // Removes every stored key, device id included, so each row starts as a user who never
        // changed a setting and has no device id yet.
        for (const QString &key : SettingsStore::standard().keys())
            SettingsStore::standard().remove(key);
        // Without the file, the "nothing published" row of widgetFlags sees no widgets at all.
        QFile::remove(WidgetCenter::configurationsPath());
    }

    void bodyHasExactlyDeviceIdAndEntries()
    {
        const QJsonObject body = report();
        QCOMPARE(sorted(body.keys()), QStringList({"device_id", "entries"}));
        QVERIFY(body.value("entries").isObject());
        // init() removed the device id, so finding it stored proves the report created and kept
        // it, and the body must carry that same value.
        QVERIFY(Settings::deviceId.isStored()); // created for the report
        QCOMPARE(body.value("device_id").toString(), Settings::deviceId.value());

        const auto put = fake().last("PUT", ReportPath);
        QCOMPARE(put->target, ReportPath);
        QCOMPARE(put->header("Content-Type"), QByteArray("application/json"));

        const QJsonObject e = body.value("entries").toObject();
        // os is expected as "macOS" and appVersion as the version init() set; osVersion and
        // deviceModel are only checked for being text, osVersion also for being non-empty.
        QCOMPARE(e.value("os").toString(), QStringLiteral("macOS"));
        QCOMPARE(e.value("appVersion").toString(), QStringLiteral("2.2.0"));
        QVERIFY(!e.value("osVersion").toString().isEmpty());
        QVERIFY(e.value("deviceModel").isString());
    }

    void neverChangedUserSendsNoSettings()
    {
        // Only the seven fixed members appear, none of the nine settings, when nothing is stored.
        QCOMPARE(sorted(entries().keys()), sorted(FixedMembers));
        // Reading for the report stores no defaults either.
        for (const QString &key : ReportedSettings)
            QVERIFY2(!SettingsStore::standard().contains(key), qPrintable(key));
    }

    // Each row stores one raw value and gives the JSON fragment that must appear in the raw body,
    // which checks the type on the wire: true must arrive as true, not "true" or 1. A
    // default-valued flag and a stored zero are still sent, because a setting is reported for
    // being stored, not for its value.
    void storedSettingKeepsItsType_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QByteArray>("onTheWire");
        QTest::newRow("dark mode text") << Settings::darkMode.key() << QJsonValue("dark") << QByteArray(R"("darkMode":"dark")");
        QTest::newRow("false flag") << Settings::showPenaltyGraph.key() << QJsonValue(false)
                                    << QByteArray(R"("showPenaltyGraph":false)");
        QTest::newRow("true flag") << Settings::showAllRooms.key() << QJsonValue(true) << QByteArray(R"("showAllRooms":true)");
        QTest::newRow("default-valued flag") << Settings::displayImage.key() << QJsonValue(true)
                                             << QByteArray(R"("displayImage":true)");
        QTest::newRow("integer") << Settings::useOptimizedLayouts.key() << QJsonValue(2)
                                 << QByteArray(R"("useOptimizedLayouts":2)");
        QTest::newRow("integer zero") << Settings::useOptimizedLayouts.key() << QJsonValue(0)
                                      << QByteArray(R"("useOptimizedLayouts":0)");
        QTest::newRow("inspector size") << Settings::inspectorSize.key() << QJsonValue(320)
                                        << QByteArray(R"("inspectorSize":320)");
        // Sent as stored, even when it is not the type the app reads.
        QTest::newRow("number stored as text") << Settings::useOptimizedLayouts.key() << QJsonValue("1")
                                               << QByteArray(R"("useOptimizedLayouts":"1")");
    }
    void storedSettingKeepsItsType()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);
        QFETCH(QByteArray, onTheWire);
        SettingsStore::standard().setValue(key, stored);

        const QJsonObject e = entries();
        // Checked both as a value and by type, and the entries must hold the fixed members plus
        // that one key and nothing else.
        QCOMPARE(e.value(key), stored);
        QCOMPARE(e.value(key).type(), stored.type());
        QVERIFY2(fake().last("PUT", ReportPath)->body.contains(onTheWire), fake().last("PUT", ReportPath)->body);
        QCOMPARE(sorted(e.keys()), sorted(FixedMembers + QStringList{key}));
    }

    // Every reported setting is stored, and three other settings too; those three must not reach
    // the report.
    void onlyTheNineSettingsAreSent()
    {
        for (const QString &key : ReportedSettings)
            SettingsStore::standard().setValue(key, true);
        Settings::useVibration.set(false);
        Settings::showGettingStarted.set(false);
        Settings::checkedVersion.set(QStringLiteral("2.2.0"));
        QCOMPARE(sorted(entries().keys()), sorted(FixedMembers + ReportedSettings));
    }

    // A null QByteArray means no file is written at all, unlike "[]", an empty list. As the rows
    // expect, only the exact kind "PenaltyWidget" sets the penalty flag, and any other kind, even
    // that word in lower case, sets the meal flag. A repeated kind counts once, and one entry
    // without a kind makes both flags false.
    void widgetFlags_data()
    {
        QTest::addColumn<QByteArray>("published"); // null: no widget file
        QTest::addColumn<bool>("penalty");
        QTest::addColumn<bool>("meal");
        QTest::newRow("nothing published") << QByteArray() << false << false;
        QTest::newRow("no widget") << QByteArray("[]") << false << false;
        QTest::newRow("meal and penalty") << QByteArray(R"([{"kind":"MealInfoWidget"},{"kind":"PenaltyWidget"}])")
                                          << true << true;
        QTest::newRow("penalty only") << QByteArray(R"([{"kind":"PenaltyWidget"},{"kind":"PenaltyWidget"}])") << true
                                      << false;
        QTest::newRow("third kind") << QByteArray(R"([{"kind":"ScheduleWidget"}])") << false << true;
        QTest::newRow("kind differs in case") << QByteArray(R"([{"kind":"penaltywidget"}])") << false << true;
        QTest::newRow("query fails") << QByteArray(R"([{"kind":"PenaltyWidget"},{}])") << false << false;
    }
    void widgetFlags()
    {
        QFETCH(QByteArray, published);
        if (!published.isNull())
            publishWidgets(published);
        QFETCH(bool, penalty);
        QFETCH(bool, meal);
        const QJsonObject e = entries();
        QCOMPARE(e.value("hasPenaltyWidget"), QJsonValue(penalty));
        QCOMPARE(e.value("hasMealWidget"), QJsonValue(meal));
    }

    void notificationPermission_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::newRow("refused") << false;
        QTest::newRow("granted") << true;
    }
    void notificationPermission()
    {
        QFETCH(bool, granted);
        AuthManager::shared().setPushPermissionGranted(granted);
        QCOMPARE(entries().value("hasNotificationPermission"), QJsonValue(granted));
    }

    void appVersion_data()
    {
        QTest::addColumn<QString>("version"); // "<none>": the build has no version
        QTest::newRow("built version") << "2.2.0";
        QTest::newRow("no version") << "<none>";
    }
    void appVersion()
    {
        QFETCH(QString, version);
        ZARNClient::setAppVersion(version == "<none>" ? std::nullopt : std::optional<QString>(version));
        const QJsonObject e = entries();
        QCOMPARE(e.contains("appVersion"), version != "<none>");
        if (version != "<none>")
            QCOMPARE(e.value("appVersion").toString(), version);
    }

    void failedPutRaisesNothing_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::newRow("500") << ScriptedAnswer::raw(500, "<html>oops</html>", "text/html");
        QTest::newRow("404 json") << ScriptedAnswer::json(404, QJsonObject{{"message", "no"}});
        QTest::newRow("204") << ScriptedAnswer::empty(204);
        QTest::newRow("stalled") << ScriptedAnswer::stalled();
    }
    // Each row scripts one failing answer: a server error with HTML, a 404 with JSON, a 204 with
    // no body, or an answer that never comes. The report must end without throwing and must have
    // been sent exactly once, so a failure is not retried.
    void failedPutRaisesNothing()
    {
        QFETCH(ScriptedAnswer, answer);
        // Ends the stalled row; long enough for the connection and the handshake on a busy machine.
        ZARNClient::setRequestTimeout(3s);
        fake().setAnswer("PUT", ReportPath, answer);
        try {
            runTask(ZARNClient::putAnalyticsReport());
        } catch (...) {
            QFAIL("the report raised its failure");
        }
        QCOMPARE(fake().count("PUT", ReportPath), 1);
    }
};

QTEST_GUILESS_MAIN(TestAnalyticsReport)
#include "TestAnalyticsReport.moc"
