/*
 * Drives Updater against the fake service from ServiceFixture, using a fixed clock and a presenter
 * that collects every text meant for the user, and checks what each answer leads to. A check the
 * user asks for (checkForUpdates) is traced through every answer shape, down to the single message
 * shown and whether updaterLastCheckTime is written. start() with automatic checks on is tested
 * against the once-a-day rule. Overlapping asks must share one request, and quitForUpdateCheck
 * must remove the last-check time from disk before it exits. init() clears recorded requests and
 * the stored last-check time, so each test and each data row begins as if no check had ever run.
 */
#include "app/QuitForUpdateCheck.h"
#include "app/Updater.h"
#include "client/BuildConfig.h"
#include "client/DateFormat.h"
#include "client/SettingsKeys.h"
#include "client/SettingsStore.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Path of the version request: each test scripts the fake's answer here and counts the requests
// sent to it.
const QByteArray versionPath = "/api/v1/devices/iosversion";
// Exact texts the presenter must receive, compared whole: the up-to-date reply, the failure where
// no answer arrived, and the failure with no usable answer.
const QString upToDate = QStringLiteral("최신 버전을 사용하고 있습니다.");
const QString noConnection = QStringLiteral("업데이트를 확인하지 못했습니다. 인터넷 연결을 확인하고 다시 시도하세요.");
const QString unknown = QStringLiteral("업데이트를 확인하지 못했습니다. 알 수 없는 오류가 발생했습니다.");

// Built at call time because the text names BuildConfig::current().serviceHost; the data table
// stores the placeholder "newer" and userCheckAlwaysAnswers swaps this text in.
QString newerVersion()
{
    return QStringLiteral("새 버전이 있습니다. 서비스 웹사이트(https://%1/)에서 새 버전을 받으세요.")
        .arg(BuildConfig::current().serviceHost);
}

// Reads a store's JSON straight from its file, not from the store's values in memory, so a test
// sees what actually reached disk. A file that cannot be opened gives an empty object, and so do
// bytes that do not parse, since fromJson then yields a null document.
QJsonObject storedOnDisk(SettingsStore &store)
{
    QFile file(store.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}
} // namespace

// An updater with a fixed clock whose messages to the user are caught.
struct CaughtUpdater {
    Updater updater;
    QStringList messages;
    // The presenter appends in order, so a test can assert exactly one message or none; the clock
    // lambda captures now by value, so the updater sees one fixed instant for its whole life.
    explicit CaughtUpdater(const QDateTime &now)
    {
        updater.setPresenter([this](const QString &text) { messages << text; });
        updater.setClock([now] { return now; });
    }
};

class TestUpdater : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // Fixed instant, including 250 ms, given to every CaughtUpdater; expected stored times are
    // derived from it through formatISODate rather than written out.
    const QDateTime m_now = QDateTime(QDate(2024, 3, 14), QTime(9, 30, 15, 250), Qt::UTC);
    FakeService &fake() { return m_fixture->service(); }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    // Runs before each test function and each data row: without removing updaterLastCheckTime, a
    // check recorded by one row would make the next row's automatic start look recent and skip its
    // request.
    void init()
    {
        fake().clearRequests();
        Settings::updaterLastCheckTime.remove();
    }

    // Only a JSON object whose has_update is a real boolean counts as answered; the number 1 or
    // the string "true" falls to the unknown-error text, as a missing member or an empty body
    // does. 500, 401 and a 403 with a message each get their own text, the 403 message passed on
    // as is, markup included; a body cut after 4 bytes is the only row mapped to noConnection.
    void userCheckAlwaysAnswers_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("expected"); // "newer" stands for the newer-version text
        QTest::addColumn<bool>("answered");    // the check's time is recorded

        const QJsonObject yes{{"has_update", true}};
        QTest::newRow("newer version") << ScriptedAnswer::json(200, yes) << "newer" << true;
        QTest::newRow("up to date") << ScriptedAnswer::json(200, QJsonObject{{"has_update", false}}) << upToDate
                                    << true;
        QTest::newRow("number is no answer") << ScriptedAnswer::json(200, QJsonObject{{"has_update", 1}}) << unknown
                                             << false;
        QTest::newRow("text is no answer") << ScriptedAnswer::json(200, QJsonObject{{"has_update", "true"}})
                                           << unknown << false;
        QTest::newRow("no member") << ScriptedAnswer::json(200, QJsonObject{}) << unknown << false;
        QTest::newRow("empty body") << ScriptedAnswer::empty(200) << unknown << false;
        // A refusal is the service's answer, not a connection problem.
        QTest::newRow("server error") << ScriptedAnswer::json(500, yes)
                                      << "업데이트를 확인하지 못했습니다. 서버 오류가 발생했습니다." << false;
        QTest::newRow("signed out") << ScriptedAnswer::json(401, QJsonObject{{"message", "unauthorized"}})
                                    << "업데이트를 확인하지 못했습니다. 로그인하지 않았거나 세션이 만료되었습니다."
                                    << false;
        QTest::newRow("refused with a message") << ScriptedAnswer::json(403, QJsonObject{{"message", "<b>막힘</b>"}})
                                                << "업데이트를 확인하지 못했습니다. <b>막힘</b>" << false;
        QTest::newRow("refused without a message") << ScriptedAnswer::empty(403) << unknown << false;
        // Only an answer that never came is about the connection.
        QTest::newRow("cut off") << ScriptedAnswer::cutOff(ScriptedAnswer::json(200, yes), 4,
                                                           ScriptedAnswer::Ending::Close)
                                 << noConnection << false;
    }
    void userCheckAlwaysAnswers()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, expected);
        QFETCH(bool, answered);
        // Replaced here rather than in the table because newerVersion() reads BuildConfig at run
        // time.
        if (expected == "newer")
            expected = newerVersion();
        fake().setAnswer("GET", versionPath, answer);
        CaughtUpdater caught(m_now);
        // The spy is made before the check starts, so a checkFinished emitted at any point after
        // the call is caught.
        QSignalSpy finished(&caught.updater, &Updater::checkFinished);

        caught.updater.checkForUpdates();
        // QSignalSpy::wait runs this thread's event loop until checkFinished arrives or its 5 s
        // default passes, which is what lets the fake answer.
        QVERIFY(finished.wait());
        QCOMPARE(caught.messages, QStringList{expected});
        QCOMPARE(fake().count("GET", versionPath), 1);
        // target is the full request target, so matching the bare path shows no query string was
        // added.
        QCOMPARE(fake().last("GET", versionPath)->target, versionPath);
        // Only answered rows store a time, as formatISODate(m_now); a 500, for example, leaves the
        // setting absent (nullopt), as init() left it.
        QCOMPARE(Settings::updaterLastCheckTime.stored(), answered ? std::optional(formatISODate(m_now)) : std::nullopt);
        QCOMPARE(caught.updater.lastUpdateCheckDate(),
                 answered ? std::optional(m_now) : std::optional<QDateTime>());
    }

    void failedAutomaticCheckAsksAgainAtTheNextStart()
    {
        // A day-old check, so this start is due; the service is down for it.
        const QString dayAgo = formatISODate(m_now.addSecs(-25 * 3600));
        // Trace: the stored time is 25 h before m_now, more than a day, so start() checks. The
        // answer is a reset with 0 bytes sent, which fails silently and leaves dayAgo stored. The
        // next updater's clock is one hour later, making dayAgo 26 h old, so it is due again, and
        // the time stored becomes m_now + 1 h.
        Settings::updaterLastCheckTime.set(dayAgo);
        fake().setAnswer("GET", versionPath, ScriptedAnswer::cutOff(ScriptedAnswer::json(200, QJsonObject{}), 0,
                                                                   ScriptedAnswer::Ending::Reset));
        {
            // Scoped so the first updater is destroyed before the next one starts.
            CaughtUpdater first(m_now);
            QSignalSpy finished(&first.updater, &Updater::checkFinished);
            first.updater.setAutomaticallyChecksForUpdates(true);
            first.updater.start();
            QVERIFY(finished.wait());
            // Quiet, and not counted as a check.
            QCOMPARE(first.messages, QStringList{});
            QCOMPARE(Settings::updaterLastCheckTime.stored(), dayAgo);
        }
        // The next start, an hour later, asks again and hears of the newer version.
        fake().setAnswer("GET", versionPath, ScriptedAnswer::json(200, QJsonObject{{"has_update", true}}));
        CaughtUpdater next(m_now.addSecs(3600));
        QSignalSpy finished(&next.updater, &Updater::checkFinished);
        next.updater.setAutomaticallyChecksForUpdates(true);
        next.updater.start();
        QVERIFY(finished.wait());
        QCOMPARE(next.messages, QStringList{newerVersion()});
        // Two requests in all: the failed automatic check reached the fake even though it was not
        // recorded as a check.
        QCOMPARE(fake().count("GET", versionPath), 2);
        QCOMPARE(Settings::updaterLastCheckTime.stored(), formatISODate(m_now.addSecs(3600)));
    }

    // lastCheckSecondsAgo is how long before m_now the last check is stored; nullopt stores
    // nothing. 3600 is inside the day, so there is no check, and 25*3600 is past it. -7200 puts
    // the last check two hours in the future, which is still treated as due. With automatic checks
    // off, nothing is asked, even with no recorded check.
    void automaticCheckRunsAtMostOnceADay_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<std::optional<qint64>>("lastCheckSecondsAgo");
        QTest::addColumn<bool>("hasUpdate");
        QTest::addColumn<bool>("checks");

        const std::optional<qint64> never;
        QTest::newRow("never checked, newer version") << true << never << true << true;
        QTest::newRow("never checked, up to date") << true << never << false << true;
        QTest::newRow("checked an hour ago") << true << std::optional<qint64>(3600) << true << false;
        QTest::newRow("checked 25 hours ago") << true << std::optional<qint64>(25 * 3600) << true << true;
        QTest::newRow("last check in the future") << true << std::optional<qint64>(-7200) << true << true;
        QTest::newRow("automatic checks off") << false << never << true << false;
    }
    void automaticCheckRunsAtMostOnceADay()
    {
        QFETCH(bool, automatic);
        QFETCH(std::optional<qint64>, lastCheckSecondsAgo);
        QFETCH(bool, hasUpdate);
        QFETCH(bool, checks);
        fake().setAnswer("GET", versionPath, ScriptedAnswer::json(200, QJsonObject{{"has_update", hasUpdate}}));
        // The offset is negated: 3600 stores m_now minus 1 h and -7200 stores m_now plus 2 h. With
        // nothing stored, before stays an empty QString, matching value_or(QString()) below.
        const QString before = lastCheckSecondsAgo ? formatISODate(m_now.addSecs(-*lastCheckSecondsAgo)) : QString();
        if (lastCheckSecondsAgo)
            Settings::updaterLastCheckTime.set(before);
        CaughtUpdater caught(m_now);
        QSignalSpy finished(&caught.updater, &Updater::checkFinished);

        caught.updater.setAutomaticallyChecksForUpdates(automatic);
        caught.updater.start();

        if (checks) {
            QVERIFY(finished.wait());
            QCOMPARE(fake().count("GET", versionPath), 1);
            QCOMPARE(Settings::updaterLastCheckTime.stored(), formatISODate(m_now));
            // A quiet check speaks up only about a newer version.
            QCOMPARE(caught.messages, hasUpdate ? QStringList{newerVersion()} : QStringList{});
        } else {
            // The decision is made at start(): a check would already have recorded its time.
            QCOMPARE(Settings::updaterLastCheckTime.stored().value_or(QString()), before);
            // A later check of another updater goes all the way; a check started before it would have
            // reached the service first.
            CaughtUpdater later(m_now);
            QSignalSpy laterFinished(&later.updater, &Updater::checkFinished);
            // A second updater's user check becomes the only request the fake counts, and the
            // first spy never fired, which shows the skipped updater sent nothing.
            later.updater.checkForUpdates();
            QVERIFY(laterFinished.wait());
            QCOMPARE(fake().count("GET", versionPath), 1);
            QCOMPARE(finished.size(), 0);
            QCOMPARE(caught.messages, QStringList{});
        }
    }

    // Checks asked for while one runs (the user pressing twice, the main list's daily check) join it: the
    // service is asked once, the user is told once, and the daily check has the same answer.
    void checksAskedMeanwhileJoinTheRunningOne()
    {
        // held: the fake keeps the answer back until releaseHeld(), so the first check stays in
        // flight while the others are asked.
        fake().setAnswer("GET", versionPath,
                         ScriptedAnswer::held(ScriptedAnswer::json(200, QJsonObject{{"has_update", true}})));
        CaughtUpdater caught(m_now);
        QSignalSpy finished(&caught.updater, &Updater::checkFinished);
        caught.updater.checkForUpdates();
        // waitUntil keeps the event loop turning until the fake holds the request, so the first
        // check is known to have reached it.
        QVERIFY(waitUntil([&] { return fake().heldCount() == 1; }));

        caught.updater.checkForUpdates();
        // Kept as a task and driven to its end by runTask only after the release.
        QCoro::Task<Updater::VersionAnswer> daily = caught.updater.versionAnswer();
        // Whatever the later asks sent has reached the service before it answers the first.
        QVERIFY(RequestSentinel::flush(fake()));
        // Still one request after the flush: neither the second checkForUpdates nor versionAnswer
        // opened one of its own.
        QCOMPARE(fake().count("GET", versionPath), 1);

        fake().releaseHeld();
        const Updater::VersionAnswer answer = runTask(std::move(daily));
        QCOMPARE(answer.hasUpdate, std::optional<bool>(true));
        // announced is expected to be true alongside a single checkFinished and a single caught
        // message, for the two user asks and the daily ask together.
        QVERIFY(answer.announced);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(caught.messages, QStringList{newerVersion()});
        QCOMPARE(fake().count("GET", versionPath), 1);
    }

    void quitForUpdateCheckForgetsTheLastCheckOnDiskThenExits()
    {
        // Keys in both stores: at exit only the last-check time may be gone, and the other two
        // must still be on disk.
        Settings::updaterLastCheckTime.set(formatISODate(m_now));
        Settings::darkMode.set(QStringLiteral("dark"));
        Settings::mealCacheUpdated.set(QStringLiteral("20240314"));
        std::optional<int> exitStatus;
        QJsonObject standardAtExit;
        QJsonObject appGroupAtExit;
        // The hook stands in for the process exit and reads both files at that moment, so the
        // assertions see what was written before exiting.
        setQuitForUpdateCheckExit([&](int status) {
            exitStatus = status;
            standardAtExit = storedOnDisk(SettingsStore::standard());
            appGroupAtExit = storedOnDisk(SettingsStore::appGroup());
        });

        quitForUpdateCheck();
        // Clears the hook: the lambda captures this test's locals by reference.
        setQuitForUpdateCheckExit({});

        QCOMPARE(exitStatus, 0);
        // The standard store's file must no longer hold SULastCheckTime, while darkMode, written
        // to the same store, survives.
        QVERIFY(!standardAtExit.contains("SULastCheckTime"));
        QCOMPARE(standardAtExit.value("darkMode").toString(), QStringLiteral("dark"));
        QCOMPARE(appGroupAtExit.value("mealCacheUpdated").toString(), QStringLiteral("20240314"));
        // The setting is gone in memory too, not only in the file.
        QVERIFY(!Settings::updaterLastCheckTime.isStored());
    }
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "TestUpdater.moc"
