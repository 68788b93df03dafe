/*
 * Tests the meal cache service against a scripted service, a persistent settings group and an
 * injected clock. The clock returns m_now in UTC, so tests move time by assigning m_now, while the
 * expected days are the Seoul days. The store keeps three keys: the encoded cache, the Seoul day
 * of the last full refresh and the last cached day. Services built later read back what earlier
 * ones wrote. init removes those keys and sets the clock to 15:00 Seoul before each test. Covered
 * are when a refresh is due, full refresh, its failures, reading a damaged store, clearing,
 * choosing the current meal by the Seoul hour, and fetching a single missing day.
 */
#include "campus/MealService.h"
#include "client/DateFormat.h"
#include "client/FetcherError.h"
#include "client/SettingsStore.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QtTest>

namespace {

QDateTime seoul(int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    // Every test time is built in the Seoul zone, so results do not depend on the machine's zone.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), seoulTimeZone());
}

// What the service sends for a day, and the meal it becomes: every dish names its day and meal.
QJsonArray serviceDay(const QString &key)
{
    // Breakfast, lunch and dinner. Breakfast holds two dishes in one string separated by a
    // newline, which the service splits into the two-dish list that dayMeal expects.
    return {key + QStringLiteral(" 쌀밥\n") + key + QStringLiteral(" 우유"), key + QStringLiteral(" 점심"),
            key + QStringLiteral(" 저녁")};
}
Meal dayMeal(const QString &key)
{
    return Meal{{key + QStringLiteral(" 쌀밥"), key + QStringLiteral(" 우유")},
                {key + QStringLiteral(" 점심")},
                {key + QStringLiteral(" 저녁")}};
}
// QMap keeps the days sorted by key, matching the sorted keys the stored JSON is compared against.
QMap<QString, Meal> cacheOf(const QStringList &keys)
{
    QMap<QString, Meal> cache;
    for (const QString &key : keys)
        cache.insert(key, dayMeal(key));
    return cache;
}

// The shared settings group the service reads and writes; it persists between tests.
SettingsStore &group() { return SettingsStore::appGroup(); }

const QString cacheKey = QStringLiteral("mealCache");
const QString updatedKey = QStringLiteral("mealCacheUpdated");
const QString lastDateKey = QStringLiteral("mealCacheLastDate");

// A null variant removes the key; anything else is stored as it is.
void put(const QString &key, const QVariant &value)
{
    if (value.isNull())
        group().remove(key);
    else
        group().setValue(key, QJsonValue::fromVariant(value));
}

// The stored cache as the widgets would read it; an empty object when absent or unreadable.
QJsonObject storedCache()
{
    return QJsonDocument::fromJson(group().data(cacheKey).value_or(QByteArray())).object();
}

// The three keys as they are in the store, absent ones as undefined.
QList<QJsonValue> storedKeys() { return {group().value(cacheKey), group().value(updatedKey), group().value(lastDateKey)}; }

} // namespace

class TestMealService : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // The current instant as a Seoul-zone time.
    QDateTime m_now;
    FakeService &fake() { return m_fixture->service(); }
    MealService::Clock clock()
    {
        return [this] { return m_now.toUTC(); }; // as the system clock gives it
    }
    // Scripts the full-list answer, one entry per day key.
    void answerMeals(const QStringList &keys)
    {
        QJsonObject days;
        for (const QString &key : keys)
            days.insert(key, serviceDay(key));
        fake().setAnswer("GET", "/api/v1/meals", ScriptedAnswer::json(200, days));
    }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    // Removes only the three cache keys; any other key a test stores must be removed by that test.
    void init()
    {
        fake().clearRequests();
        fake().clearRoutes();
        for (const QString &key : {cacheKey, updatedKey, lastDateKey})
            group().remove(key);
        m_now = seoul(2024, 3, 3, 15);
    }

    // A missing, empty or non-day-key value for either key makes a refresh due. Otherwise no
    // refresh is due if the last cached day starts at least five whole days from now, or if the
    // last refresh was on today's Seoul day or later.
    void refreshNeeded_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QVariant>("lastDate");
        QTest::addColumn<QVariant>("updated");
        QTest::addColumn<bool>("due");
        const QDateTime afternoon = seoul(2024, 3, 3, 15);
        const QVariant absent;
        QTest::newRow("nothing stored") << afternoon << absent << absent << true;
        QTest::newRow("no last date") << afternoon << absent << QVariant("20240303") << true;
        QTest::newRow("no updated day") << afternoon << QVariant("20240305") << absent << true;
        QTest::newRow("updated day empty") << afternoon << QVariant("20240320") << QVariant("") << true;
        QTest::newRow("last date empty") << afternoon << QVariant("") << QVariant("20240303") << true;
        QTest::newRow("last date no day key") << afternoon << QVariant("2024-03-05") << QVariant("20240303") << true;
        QTest::newRow("updated day no day key") << afternoon << QVariant("20240305") << QVariant("yesterday") << true;
        // The last cached day starts 5 days 9 hours from now: enough ahead, however old the refresh.
        QTest::newRow("cached 6 days ahead, refreshed a week ago")
            << afternoon << QVariant("20240309") << QVariant("20240225") << false;
        // The 8th starts 4 days 9 hours after 15:00 on the 3rd, short of five whole days.
        QTest::newRow("cached 5 days ahead, refreshed a week ago")
            << afternoon << QVariant("20240308") << QVariant("20240225") << true;
        // From midnight, the 8th is exactly 5 × 24 hours ahead, and that boundary counts as
        // enough.
        QTest::newRow("exactly 5 whole days ahead")
            << seoul(2024, 3, 3, 0) << QVariant("20240308") << QVariant("20240225") << false;
        QTest::newRow("a second under 5 whole days")
            << seoul(2024, 3, 3, 0, 0, 1) << QVariant("20240308") << QVariant("20240225") << true;
        QTest::newRow("cached 2 days ahead, refreshed yesterday")
            << afternoon << QVariant("20240305") << QVariant("20240302") << true;
        QTest::newRow("cached 2 days ahead, refreshed today")
            << afternoon << QVariant("20240305") << QVariant("20240303") << false;
        // The refresh-day check follows Seoul midnight: 23:59:59 is still the same day, and 00:00
        // on the 4th makes the 3rd yesterday.
        QTest::newRow("refreshed today, last Seoul second")
            << seoul(2024, 3, 3, 23, 59, 59) << QVariant("20240305") << QVariant("20240303") << false;
        QTest::newRow("refreshed yesterday, Seoul midnight")
            << seoul(2024, 3, 4, 0) << QVariant("20240305") << QVariant("20240303") << true;
        QTest::newRow("refreshed 'tomorrow'") << afternoon << QVariant("20240305") << QVariant("20240304") << false;
        // A last cached day in the past is not enough on its own; a refresh already made today
        // still suppresses another.
        QTest::newRow("cache ran out, refreshed today")
            << afternoon << QVariant("20240228") << QVariant("20240303") << false;
        QTest::newRow("cache ran out, refreshed yesterday")
            << afternoon << QVariant("20240228") << QVariant("20240302") << true;
    }
    void refreshNeeded()
    {
        QFETCH(QDateTime, now);
        QFETCH(QVariant, lastDate);
        QFETCH(QVariant, updated);
        m_now = now;
        put(lastDateKey, lastDate);
        put(updatedKey, updated);
        MealService service(nullptr, clock());
        // QTEST compares the result with the current row's "due" column.
        QTEST(service.mealCacheNeedsRefresh(), "due");
    }

    void refreshReplacesAndStoresTheCache()
    {
        answerMeals({QStringLiteral("20240220")});
        MealService service(nullptr, clock());
        // The first refresh stores a day that the second refresh must not keep, since a refresh
        // replaces the cache instead of merging.
        runTask(service.refreshMealCache());

        // Early on the Seoul day, while it is still the day before in UTC and in Los Angeles.
        m_now = seoul(2024, 3, 3, 0, 30);
        answerMeals({QStringLiteral("20240304"), QStringLiteral("20240302"), QStringLiteral("20240303")});
        runTask(service.refreshMealCache());

        QCOMPARE(fake().count("GET", "/api/v1/meals"), 2);
        const auto expected = cacheOf({"20240302", "20240303", "20240304"});
        QCOMPARE(service.mealCache(), expected);
        // The refresh day is the Seoul day, the 3rd, even though UTC is still on the 2nd.
        QCOMPARE(group().value(updatedKey), QJsonValue("20240303"));
        // The last date is the greatest day key, taken whatever the order of the answer.
        QCOMPARE(group().value(lastDateKey), QJsonValue("20240304"));

        // The layout the widgets read: day key → {"breakfast", "lunch", "dinner"} arrays of dish lines.
        const QJsonObject stored = storedCache();
        QCOMPARE(stored.keys(), QStringList({"20240302", "20240303", "20240304"}));
        const QJsonObject day = stored.value("20240303").toObject();
        // QJsonObject returns its keys sorted, so dinner precedes lunch here.
        QCOMPARE(day.keys(), QStringList({"breakfast", "dinner", "lunch"}));
        QCOMPARE(day.value("breakfast"), QJsonValue(QJsonArray{"20240303 쌀밥", "20240303 우유"}));
        QCOMPARE(day.value("lunch"), QJsonValue(QJsonArray{"20240303 점심"}));
        QCOMPARE(day.value("dinner"), QJsonValue(QJsonArray{"20240303 저녁"}));

        // A new service (the next start) reads it back, and no refresh is due today.
        MealService next(nullptr, clock());
        QCOMPARE(next.mealCache(), expected);
        // The reread refresh day is today, so a fresh start does not refresh again.
        QVERIFY(!next.mealCacheNeedsRefresh());
    }

    void emptyRefreshKeepsTheLastDate()
    {
        put(lastDateKey, "20240228");
        fake().setAnswer("GET", "/api/v1/meals", ScriptedAnswer::json(200, QJsonObject()));
        MealService service(nullptr, clock());
        runTask(service.refreshMealCache());
        // An empty answer still writes an empty cache and today's refresh day, but leaves the
        // stored last date as it was.
        QCOMPARE(group().data(cacheKey), std::optional<QByteArray>("{}"));
        QCOMPARE(group().value(updatedKey), QJsonValue("20240303"));
        QCOMPARE(group().value(lastDateKey), QJsonValue("20240228"));
    }

    void failedRefreshKeepsTheOldCache_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::newRow("500") << ScriptedAnswer::json(500, QJsonObject{{"message", "down"}});
        QTest::newRow("200 without JSON") << ScriptedAnswer::raw(200, "<html>", "text/html");
        // Only one day is malformed (two entries instead of three), yet the whole answer is
        // rejected.
        QTest::newRow("one day unreadable")
            << ScriptedAnswer::json(200, QJsonObject{{"20240305", serviceDay("20240305")},
                                                     {"20240306", QJsonArray{"a", "b"}}});
    }
    void failedRefreshKeepsTheOldCache()
    {
        QFETCH(ScriptedAnswer, answer);
        m_now = seoul(2024, 3, 1, 10);
        answerMeals({QStringLiteral("20240301"), QStringLiteral("20240302")});
        MealService service(nullptr, clock());
        runTask(service.refreshMealCache());
        const QList<QJsonValue> before = storedKeys();

        // Time is moved two days on, so a refresh day written by mistake would differ from the
        // saved one.
        m_now = seoul(2024, 3, 3, 10);
        fake().setAnswer("GET", "/api/v1/meals", answer);
        QVERIFY_THROWS_EXCEPTION(FetcherError, runTask(service.refreshMealCache()));
        QCOMPARE(service.mealCache(), cacheOf({"20240301", "20240302"}));
        // On any failure, both the in-memory cache and all three stored values stay as they were.
        QCOMPARE(storedKeys(), before);
    }

    void loadReadsTheStoredCache_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QStringList>("days");
        // Wraps raw bytes as a base64 string value, the form in which setValue must hold cache
        // bytes for the service to read them as data.
        const auto data = [](const QByteArray &bytes) { return QJsonValue(QString::fromLatin1(bytes.toBase64())); };
        // With nothing stored, loading leaves the previously loaded cache in place. Every
        // malformed store below empties it instead, because a single bad day, dish or top-level
        // shape discards the whole cache.
        QTest::newRow("nothing stored: unchanged") << QJsonValue(QJsonValue::Undefined) << QStringList{"20240302"};
        QTest::newRow("another cache") << data(Meal::encodeCache(cacheOf({"20240310", "20240311"})))
                                       << QStringList{"20240310", "20240311"};
        QTest::newRow("empty object") << data("{}") << QStringList{};
        QTest::newRow("not JSON") << data("{\"20240310\":") << QStringList{};
        QTest::newRow("a list") << data("[]") << QStringList{};
        QTest::newRow("a day without dinner")
            << data(R"({"20240310":{"breakfast":[],"lunch":[]}})") << QStringList{};
        QTest::newRow("a dish that is no text")
            << data(R"({"20240310":{"breakfast":[1],"lunch":[],"dinner":[]}})") << QStringList{};
        QTest::newRow("no data at all") << QJsonValue(5) << QStringList{};
    }
    void loadReadsTheStoredCache()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QStringList, days);
        group().setData(cacheKey, Meal::encodeCache(cacheOf({"20240302"})));
        MealService service(nullptr, clock());
        // The constructor already reads the stored cache, before any explicit loadMealCache call.
        QCOMPARE(service.mealCache(), cacheOf({"20240302"}));

        group().setValue(cacheKey, stored); // undefined removes
        service.loadMealCache();
        QCOMPARE(service.mealCache(), cacheOf(days));
        QCOMPARE(group().value(cacheKey), stored); // reading never rewrites
    }

    void clearingRemovesOnlyTheStoredKeys()
    {
        group().setData(cacheKey, Meal::encodeCache(cacheOf({"20240302", "20240303"})));
        put(updatedKey, "20240303");
        put(lastDateKey, "20240303");
        put(QStringLiteral("otherKey"), "kept");
        // Built before clearing, so its in-memory cache holds the two stored days.
        MealService mainList(nullptr, clock());

        // The settings page builds its own service just to clear.
        MealService settingsPage(nullptr, clock());
        settingsPage.clearMealCache();

        QCOMPARE(storedKeys(), QList<QJsonValue>(3, QJsonValue(QJsonValue::Undefined)));
        // Reads the file itself, so the removal must have reached disk and not only the in-memory
        // store.
        QFile file(group().filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject onDisk = QJsonDocument::fromJson(file.readAll()).object();
        for (const QString &key : {cacheKey, updatedKey, lastDateKey})
            QVERIFY2(!onDisk.contains(key), qPrintable(key));
        QCOMPARE(onDisk.value("otherKey"), QJsonValue("kept"));

        // Clearing touches the store only; neither service's in-memory cache changes.
        QCOMPARE(mainList.mealCache(), cacheOf({"20240302", "20240303"}));
        QCOMPARE(settingsPage.mealCache(), cacheOf({"20240302", "20240303"}));
        // With the date keys gone, a refresh becomes due.
        QVERIFY(mainList.mealCacheNeedsRefresh());

        // A later single-day fetch writes the main list's whole cache back, without the date keys.
        fake().setAnswer("GET", "/api/v1/meals/20240304", ScriptedAnswer::json(200, serviceDay("20240304")));
        runTask(mainList.updateMeal(seoul(2024, 3, 4, 12)));
        QCOMPARE(storedCache().keys(), QStringList({"20240302", "20240303", "20240304"}));
        QVERIFY(!group().contains(updatedKey));
        QVERIFY(!group().contains(lastDateKey));
        QVERIFY(mainList.mealCacheNeedsRefresh());
        // init does not remove this key, so the test removes it itself.
        group().remove(QStringLiteral("otherKey"));
    }

    void currentMealByTheSeoulHour_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QStringList>("dishes");
        QTest::addColumn<QDateTime>("publishedDate");
        // The member pointer picks which of a day's three lists a row expects.
        const auto row = [](const char *name, const QDateTime &date, const QString &time, const QString &day,
                            QStringList Meal::*meal, const QDateTime &published) {
            QTest::newRow(name) << date << time << dayMeal(day).*meal << published;
        };
        // 2 and 3 March 2024 are a Saturday and a Sunday, 4 March a Monday.
        const QDateTime monday = seoul(2024, 3, 4, 0);
        row("midnight", monday, "breakfast", "20240304", &Meal::breakfast, monday);
        row("07:59", seoul(2024, 3, 4, 7, 59), "breakfast", "20240304", &Meal::breakfast, seoul(2024, 3, 4, 7, 59));
        row("08:30 Saturday", seoul(2024, 3, 2, 8, 30), "breakfast", "20240302", &Meal::breakfast,
            seoul(2024, 3, 2, 8, 30));
        row("08:00 Sunday", seoul(2024, 3, 3, 8), "breakfast", "20240303", &Meal::breakfast, seoul(2024, 3, 3, 8));
        row("08:30 Friday", seoul(2024, 3, 1, 8, 30), "lunch", "20240301", &Meal::lunch, seoul(2024, 3, 1, 8, 30));
        row("08:30 Monday", seoul(2024, 3, 4, 8, 30), "lunch", "20240304", &Meal::lunch, seoul(2024, 3, 4, 8, 30));
        row("12:59", seoul(2024, 3, 4, 12, 59), "lunch", "20240304", &Meal::lunch, seoul(2024, 3, 4, 12, 59));
        row("13:00", seoul(2024, 3, 4, 13), "dinner", "20240304", &Meal::dinner, seoul(2024, 3, 4, 13));
        row("18:59", seoul(2024, 3, 4, 18, 59), "dinner", "20240304", &Meal::dinner, seoul(2024, 3, 4, 18, 59));
        row("19:00 is the next day's breakfast", seoul(2024, 3, 3, 19), "tomorrow", "20240304", &Meal::breakfast,
            seoul(2024, 3, 4, 19));
        row("23:59 Saturday", seoul(2024, 3, 2, 23, 59), "tomorrow", "20240303", &Meal::breakfast,
            seoul(2024, 3, 3, 23, 59));
        // The day after 29 February rolls into 1 March.
        row("19:00 on leap day", seoul(2024, 2, 29, 19), "tomorrow", "20240301", &Meal::breakfast,
            seoul(2024, 3, 1, 19));
    }
    void currentMealByTheSeoulHour()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, time);
        QFETCH(QStringList, dishes);
        QFETCH(QDateTime, publishedDate);
        // All four days are cached, so choosing a meal should need no fetch.
        group().setData(cacheKey, Meal::encodeCache(cacheOf({"20240301", "20240302", "20240303", "20240304"})));
        MealService service(nullptr, clock());

        // Whichever change is heard first, the other published fields are already in place.
        QStringList heard;
        // Each handler records its signal's name only if all three published values are already
        // final, so the expected list proves that every emission comes after all values are set,
        // in the order date, time, meal.
        const auto listen = [&](auto signal, const char *name) {
            connect(&service, signal, &service, [&, name] {
                if (service.date() == publishedDate && service.currentTime() == time && service.currentMeal() == dishes)
                    heard << QString::fromLatin1(name);
            });
        };
        listen(&MealService::dateChanged, "date");
        listen(&MealService::currentTimeChanged, "time");
        listen(&MealService::currentMealChanged, "meal");

        // Passing UTC shows that only the instant matters; the hour is read in Seoul.
        const MealService::Choice choice = runTask(service.updateMeal(date.toUTC()));
        QCOMPARE(choice, MealService::Choice(time, dishes));
        QCOMPARE(service.currentTime(), std::optional<QString>(time));
        QCOMPARE(service.currentMeal(), std::optional<QStringList>(dishes));
        QCOMPARE(service.date(), publishedDate);
        QCOMPARE(service.isTomorrow(), time == "tomorrow");
        QCOMPARE(service.isToday(), time != "tomorrow");
        QCOMPARE(heard, QStringList({"date", "time", "meal"}));
        // Apart from the sentinel's own probes, no request reached the fake service.
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(RequestSentinel::countBesideProbes(fake()), 0);
    }

    void missingDayIsFetched_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<int>("failure"); // status thrown, -1 for a runtime error, 0 for none
        QTest::addColumn<QStringList>("dishes");
        QTest::newRow("fetched and cached") << ScriptedAnswer::json(200, serviceDay("20240305")) << 0
                                            << QStringList{"20240305 점심"};
        // A 404 counts as a day with no meals: empty lists and no error.
        QTest::newRow("404: a day without meals")
            << ScriptedAnswer::json(404, QJsonObject{{"message", "not_found"}}) << 0 << QStringList{};
        QTest::newRow("500") << ScriptedAnswer::json(500, QJsonObject{{"message", "down"}}) << 500 << QStringList{};
        // A day whose answer is not three entries fails with an error that carries no status.
        QTest::newRow("unreadable day") << ScriptedAnswer::json(200, QJsonArray{"a", "b"}) << -1 << QStringList{};
    }
    void missingDayIsFetched()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(int, failure);
        QFETCH(QStringList, dishes);
        group().setData(cacheKey, Meal::encodeCache(cacheOf({"20240304"})));
        put(updatedKey, "20240304");
        put(lastDateKey, "20240304");
        const QList<QJsonValue> before = storedKeys();
        // The clock value at construction, which is the date the service still publishes if the
        // fetch fails.
        const QDateTime constructed = m_now;
        MealService service(nullptr, clock());
        fake().setAnswer("GET", "/api/v1/meals/20240305", answer);

        // Noon on a day absent from the cache, so updateMeal must fetch that single day.
        m_now = seoul(2024, 3, 5, 12);
        try {
            runTask(service.updateMeal(m_now));
            QCOMPARE(failure, 0);
        } catch (const FetcherError &e) {
            QCOMPARE(e.isBadStatus() ? e.status() : -1, failure);
        }
        // Exactly one request, for that single day.
        QCOMPARE(fake().requests().size(), 1);
        QCOMPARE(fake().requests().value(0).target, QByteArray("/api/v1/meals/20240305"));
        QVERIFY(service.isToday()); // the day's flag is set before the fetch

        // On failure, nothing is published and neither the in-memory nor the stored cache changes.
        if (failure) {
            QCOMPARE(service.currentTime(), std::nullopt);
            QCOMPARE(service.currentMeal(), std::nullopt);
            QCOMPARE(service.date(), constructed);
            QCOMPARE(service.mealCache(), cacheOf({"20240304"}));
            QCOMPARE(storedKeys(), before);
            return;
        }
        QCOMPARE(service.currentMeal(), std::optional<QStringList>(dishes));
        // Even the 404 case caches the day, with empty lists, so it is not fetched again.
        QVERIFY(service.mealCache().contains("20240305"));
        QCOMPARE(storedCache().keys(), QStringList({"20240304", "20240305"}));
        // A single-day fetch rewrites the cache but leaves the refresh day and last date
        // unchanged.
        QCOMPARE(group().value(updatedKey), before.at(1));
        QCOMPARE(group().value(lastDateKey), before.at(2));

        // Now it comes from the cache.
        runTask(service.updateMeal(m_now.addSecs(3600)));
        // One hour later it is 13:00, so the cached day gives dinner with no new request.
        QCOMPARE(fake().requests().size(), 1);
        QCOMPARE(service.currentTime(), std::optional<QString>("dinner"));
    }
};

// No widgets are used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestMealService)
#include "TestMealService.moc"
