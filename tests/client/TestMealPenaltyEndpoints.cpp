/*
 * Tests the client's meal and penalty endpoints against a fake HTTP service. One ServiceFixture is
 * built for the whole run, and init() clears its recorded requests and routes before every test,
 * so each test scripts its own answer for a method and target. Each test calls a client task and
 * reduces it with outcome() to a string such as "ok", "runtime" or "bad:<status>", optionally
 * capturing the parsed value. It also covers Meal's stored form and cache codec, per-read penalty
 * identities and PenaltyRecord running totals. StderrCapture redirects file descriptor 2 into a
 * temporary file to check what getMeals prints.
 */
#include "client/PenaltyRecord.h"
#include "client/ZARNClient.h"
#include "support/CallOutcome.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

// Parses ISO text with milliseconds; every literal here ends in Z, so each instant is UTC.
static QDateTime utc(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs); }

// Collects what is written to stderr while it lives.
class StderrCapture {
public:
    // Flushes stderr before redirecting so earlier buffered output goes to the real stream. It
    // then keeps a duplicate of descriptor 2 and points descriptor 2 at the temporary file until
    // finish().
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    // Flushes again so everything written lands in the file, restores descriptor 2 from the saved
    // copy and closes the copy. It then rewinds the file to read from the start; the destructor
    // does none of this, so finish() must be called.
    QByteArray finish()
    {
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    QTemporaryFile m_file;
    // -1 until the constructor stores the duplicated descriptor.
    int m_saved = -1;
};

Q_DECLARE_METATYPE(Meal)

class TestMealPenaltyEndpoints : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // Valid only after initTestCase() has built the fixture.
    FakeService &fake() { return m_fixture->service(); }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    void init()
    {
        fake().clearRequests();
        fake().clearRoutes();
    }

    // A meal answer is a three-element array of breakfast, lunch and dinner. Each element is split
    // on '\n' and empty lines are dropped, so "쌀밥\n\n미역국\n" gives two lines and "\n\n" gives none.
    void mealOfOneDay_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<Meal>("meal");
        const auto ok = [](const QJsonArray &a) { return ScriptedAnswer::json(200, a); };
        QTest::newRow("lines split, empty lines dropped")
            << ok({"쌀밥\n\n미역국\n", "\n\n", "김치"}) << "ok"
            << Meal{{"쌀밥", "미역국"}, {}, {"김치"}};
        // Lines are neither trimmed nor split on '\r', so whitespace-only lines and a trailing
        // '\r' survive.
        QTest::newRow("spaces stay a line") << ok({"  ", " a \r", ""}) << "ok" << Meal{{"  "}, {" a \r"}, {}};
        // Elements past the third are ignored, but fewer than three is an error (see "two
        // elements").
        QTest::newRow("fourth element ignored") << ok({"a", "b", "c", "d"}) << "ok" << Meal{{"a"}, {"b"}, {"c"}};
        // Non-text elements are read as text: 5 gives "5", true gives "true", and null gives no
        // lines.
        QTest::newRow("number and null read as text") << ok({5, QJsonValue::Null, true}) << "ok"
                                                       << Meal{{"5"}, {}, {"true"}};
        // A 404 is a success that yields an empty Meal; every status other than 200 and 404, even
        // 201 with a valid body, is reported as bad.
        QTest::newRow("404 is a day without meals")
            << ScriptedAnswer::json(404, QJsonObject{{"message", "not_found"}}) << "ok" << Meal{};
        QTest::newRow("two elements") << ok({"a", "b"}) << "runtime" << Meal{};
        QTest::newRow("object") << ScriptedAnswer::json(200, QJsonObject{{"0", "a"}}) << "runtime" << Meal{};
        QTest::newRow("200 not json") << ScriptedAnswer::raw(200, "<html>", "text/html") << "runtime" << Meal{};
        QTest::newRow("201") << ScriptedAnswer::json(201, QJsonArray{"a", "b", "c"}) << "bad:201" << Meal{};
        QTest::newRow("401") << ScriptedAnswer::json(401, QJsonObject{}) << "bad:401" << Meal{};
        QTest::newRow("500") << ScriptedAnswer::empty(500) << "bad:500" << Meal{};
    }
    void mealOfOneDay()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(Meal, meal);
        fake().setAnswer("GET", "/api/v1/meals/20240301", answer);
        std::optional<Meal> got;
        // 03:00Z on 1 March is noon in Seoul, so the request targets 20240301.
        QTEST(outcome(ZARNClient::getMeal(utc("2024-03-01T03:00:00.000Z")), &got), "expected");
        if (got)
            QCOMPARE(*got, meal);
        // Exactly one request per call, whatever the answer.
        QCOMPARE(fake().requests().size(), 1);
    }

    // The day key is the Seoul (UTC+9) date. For example, 20:30Z on 29 February plus 9 hours is
    // 05:30 on 1 March, and 14:59:59.999Z is still 23:59:59.999 on 29 February.
    void mealDayKeyIsTheSeoulDay_data()
    {
        QTest::addColumn<QString>("instant");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("late in the UTC day") << "2024-02-29T20:30:00.000Z" << QByteArray("/api/v1/meals/20240301");
        QTest::newRow("last Seoul minute") << "2024-02-29T14:59:59.999Z" << QByteArray("/api/v1/meals/20240229");
        QTest::newRow("Seoul midnight") << "2024-02-29T15:00:00.000Z" << QByteArray("/api/v1/meals/20240301");
        QTest::newRow("year end") << "2023-12-31T16:00:00.000Z" << QByteArray("/api/v1/meals/20240101");
    }
    void mealDayKeyIsTheSeoulDay()
    {
        QFETCH(QString, instant);
        QFETCH(QByteArray, target);
        // Only the expected target is routed, and the three empty elements keep the answer valid,
        // so "ok" depends on the key alone.
        fake().setAnswer("GET", target, ScriptedAnswer::json(200, QJsonArray{"", "", ""}));
        QCOMPARE(outcome(ZARNClient::getMeal(utc(qPrintable(instant)))), QStringLiteral("ok"));
        const auto r = fake().requests().value(0);
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.target, target);
        QVERIFY(r.body.isEmpty());
    }

    // The full answer is an object from day key to meal array. A null or short member fails the
    // whole answer, an empty 200 body is an error, and an array answer yields an empty map.
    void allMeals_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("days");
        const QJsonObject two{{"20240301", QJsonArray{"밥\n국", "", "빵"}}, {"20240302", QJsonArray{"", "", ""}}};
        QTest::newRow("two days") << ScriptedAnswer::json(200, two) << "ok" << QStringList{"20240301", "20240302"};
        QTest::newRow("empty object") << ScriptedAnswer::json(200, QJsonObject{}) << "ok" << QStringList{};
        QTest::newRow("array answer") << ScriptedAnswer::json(200, QJsonArray{"a", "b", "c"}) << "ok"
                                      << QStringList{};
        QJsonObject withNull = two;
        withNull.insert("20240303", QJsonValue::Null);
        QTest::newRow("one member null") << ScriptedAnswer::json(200, withNull) << "runtime" << QStringList{};
        QJsonObject withShort = two;
        withShort.insert("20240303", QJsonArray{"a", "b"});
        QTest::newRow("one member short") << ScriptedAnswer::json(200, withShort) << "runtime" << QStringList{};
        QTest::newRow("200 empty") << ScriptedAnswer::empty(200) << "runtime" << QStringList{};
        QTest::newRow("404") << ScriptedAnswer::json(404, QJsonObject{}) << "bad:404" << QStringList{};
    }
    void allMeals()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QStringList, days);
        fake().setAnswer("GET", "/api/v1/meals", answer);
        std::optional<QMap<QString, Meal>> got;
        QTEST(outcome(ZARNClient::getMeals(), &got), "expected");
        if (got) {
            // QMap keys come back in ascending order, which matches the listed days.
            QCOMPARE(got->keys(), days);
            if (got->contains("20240301"))
                QCOMPARE(got->value("20240301"), (Meal{{"밥", "국"}, {}, {"빵"}}));
        }
        const auto r = fake().requests().value(0);
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.target, QByteArray("/api/v1/meals"));
    }

    // getMeals must echo the answer to stderr as compact one-line JSON ending in a newline.
    void allMealsAnswerGoesToTheConsole()
    {
        const QJsonObject answer{{"20240301", QJsonArray{"밥", "", ""}}};
        fake().setAnswer("GET", "/api/v1/meals", ScriptedAnswer::json(200, answer));
        StderrCapture capture;
        const QString result = outcome(ZARNClient::getMeals());
        // The capture is finished before any check, so a failing check cannot return early with
        // stderr still redirected.
        const QString printed = QString::fromUtf8(capture.finish());
        QCOMPARE(result, QStringLiteral("ok"));
        QVERIFY2(printed.contains(QStringLiteral("{\"20240301\":[\"밥\",\"\",\"\"]}\n")), qPrintable(printed));
    }

    // The stored form names the meals breakfast, lunch and dinner, and round-trips through
    // fromJson. The cache is one compact object keyed by day with no newline.
    void storedMealForm()
    {
        const Meal meal{{"쌀밥", "국"}, {}, {" "}};
        const QJsonObject json = meal.toJson();
        QCOMPARE(json, (QJsonObject{{"breakfast", QJsonArray{"쌀밥", "국"}}, {"lunch", QJsonArray{}},
                                    {"dinner", QJsonArray{" "}}}));
        QCOMPARE(Meal::fromJson(json), meal);

        const QMap<QString, Meal> cache{{"20240301", meal}, {"20240302", Meal{}}};
        const QByteArray bytes = Meal::encodeCache(cache);
        QVERIFY(!bytes.contains('\n'));
        const QJsonObject stored = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(stored.keys(), (QStringList{"20240301", "20240302"}));
        QCOMPARE(stored.value("20240301").toObject(), json);
        QCOMPARE(Meal::decodeCache(bytes), cache);
    }

    void decodeStoredMeal_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("decodes");
        // Member order does not matter and extra members are ignored; all three must be arrays of
        // text.
        QTest::newRow("all three") << QByteArray(R"({"dinner":["c"],"lunch":[],"breakfast":["a"]})") << true;
        QTest::newRow("extra member") << QByteArray(R"({"breakfast":[],"lunch":[],"dinner":[],"snack":1})") << true;
        QTest::newRow("no dinner") << QByteArray(R"({"breakfast":[],"lunch":[]})") << false;
        QTest::newRow("null lunch") << QByteArray(R"({"breakfast":[],"lunch":null,"dinner":[]})") << false;
        QTest::newRow("number line") << QByteArray(R"({"breakfast":[1],"lunch":[],"dinner":[]})") << false;
        QTest::newRow("text member") << QByteArray(R"({"breakfast":"a","lunch":[],"dinner":[]})") << false;
    }
    void decodeStoredMeal()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, decodes);
        const QJsonValue meal = QJsonDocument::fromJson(stored).object();
        QCOMPARE(Meal::fromJson(meal).has_value(), decodes);
        // One bad day spoils the whole cache.
        const QByteArray cache = R"({"20240301":{"breakfast":[],"lunch":[],"dinner":[]},"20240302":)" + stored + "}";
        QCOMPARE(Meal::decodeCache(cache).has_value(), decodes);
    }

    void decodeCacheRefusesOtherDocuments()
    {
        // The cache must be a JSON object; non-JSON text and an array both fail, while an empty
        // object gives an empty map.
        QVERIFY(!Meal::decodeCache("not json"));
        QVERIFY(!Meal::decodeCache("[]"));
        QCOMPARE(Meal::decodeCache("{}"), (QMap<QString, Meal>{}));
    }

    // A penalty answer holds a data array plus positive, negative and effective totals. effective
    // given as "1.5" still reads 1.5, missing totals read 0, and missing data gives no entries.
    void penalties_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QList<float>>("totals");
        const QJsonObject entry{{"date", "2024-03-01T09:30:00.000Z"},
                                {"points", 1},
                                {"reason", "지각"},
                                {"giver", QJsonObject{{"name", "김선생"}}}};
        QJsonObject noMillis = entry;
        noMillis.insert("date", "2024-03-01T09:30:00Z");
        QJsonObject offset = entry;
        offset.insert("date", "2024-03-01T09:30:00.000+09:00");
        const QJsonObject totals{{"positive", 3}, {"negative", -1.5}, {"effective", "1.5"}};
        // Copies the totals and adds the given data array, so rows differ only in their entries.
        auto with = [&](QJsonArray data) {
            QJsonObject o = totals;
            o.insert("data", data);
            return ScriptedAnswer::json(200, o);
        };
        QTest::newRow("entries and totals") << with({entry, entry}) << "ok" << 2 << QList<float>{3, -1.5, 1.5};
        QTest::newRow("no data") << ScriptedAnswer::json(200, totals) << "ok" << 0 << QList<float>{3, -1.5, 1.5};
        QTest::newRow("no totals") << ScriptedAnswer::json(200, QJsonObject{{"data", QJsonArray{entry}}}) << "ok"
                                   << 1 << QList<float>{0, 0, 0};
        // Dates must carry milliseconds and a Z; one entry without them fails the whole answer.
        QTest::newRow("date without millis") << with({entry, noMillis}) << "runtime" << 0 << QList<float>{};
        QTest::newRow("date with offset") << with({offset}) << "runtime" << 0 << QList<float>{};
        QTest::newRow("200 not json") << ScriptedAnswer::raw(200, "ok", "text/plain") << "runtime" << 0
                                      << QList<float>{};
        QTest::newRow("401") << ScriptedAnswer::json(401, QJsonObject{}) << "bad:401" << 0 << QList<float>{};
    }
    void penalties()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(int, entries);
        QFETCH(QList<float>, totals);
        fake().setAnswer("GET", "/api/v1/penalties", answer);
        std::optional<PenaltyResponse> got;
        QTEST(outcome(ZARNClient::getPenalties(), &got), "expected");
        if (got) {
            QCOMPARE(got->penalties.size(), entries);
            QCOMPARE((QList<float>{got->positive, got->negative, got->effective}), totals);
        }
        const auto r = fake().requests().value(0);
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.target, QByteArray("/api/v1/penalties"));
    }

    void penaltyEntryFields_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<float>("points");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("giverName");
        const QString date = "2024-03-01T23:59:59.123Z";
        QTest::newRow("full") << QJsonObject{{"date", date}, {"points", -2}, {"reason", "봉사"},
                                             {"giver", QJsonObject{{"name", "이선생"}}}}
                              << -2.0f << "봉사" << "이선생";
        // Points given as text are read as a number, and a missing reason or giver gives empty
        // text.
        QTest::newRow("points as text") << QJsonObject{{"date", date}, {"points", "2.5"}} << 2.5f << "" << "";
        QTest::newRow("no giver") << QJsonObject{{"date", date}, {"points", 1}, {"reason", "x"}} << 1.0f << "x"
                                  << "";
        // A giver that is not an object gives an empty name, and absent points read as 0.
        QTest::newRow("giver not an object") << QJsonObject{{"date", date}, {"giver", "이선생"}} << 0.0f << "" << "";
    }
    void penaltyEntryFields()
    {
        QFETCH(QJsonObject, entry);
        fake().setAnswer("GET", "/api/v1/penalties",
                         ScriptedAnswer::json(200, QJsonObject{{"data", QJsonArray{entry}}}));
        // runTask yields the value directly, so it is used only where the call must succeed.
        const PenaltyResponse got = runTask(ZARNClient::getPenalties());
        QCOMPARE(got.penalties.size(), 1);
        const Penalty &p = got.penalties.first();
        QTEST(p.points, "points");
        QTEST(p.reason, "reason");
        QTEST(p.giverName, "giverName");
        // The milliseconds (.123) survive parsing.
        QCOMPARE(p.date, utc("2024-03-01T23:59:59.123Z"));
        // Each parsed entry receives a non-null id.
        QVERIFY(!p.id.isNull());
    }

    // Identity is new for each read. Two identical JSON entries in one answer differ, a second
    // read differs again, and the set drops only the repeated first.at(0), leaving 4.
    void sameEntryReadTwiceIsTwoEntries()
    {
        const QJsonObject entry{{"date", "2024-03-01T09:30:00.000Z"}, {"points", 1}, {"reason", "지각"}};
        fake().setAnswer("GET", "/api/v1/penalties",
                         ScriptedAnswer::json(200, QJsonObject{{"data", QJsonArray{entry, entry}}}));
        const auto first = runTask(ZARNClient::getPenalties()).penalties;
        const auto second = runTask(ZARNClient::getPenalties()).penalties;
        QVERIFY(first.at(0) != first.at(1));
        QVERIFY(first.at(0) != second.at(0));
        const QSet<Penalty> all{first.at(0), first.at(1), second.at(0), second.at(1), first.at(0)};
        QCOMPARE(all.size(), 4);
    }

    // Input is newest first and the output is oldest first with cumulative points. For example, 1
    // and then 1-2 give -1, and -1+5 gives 4. A final record at now repeats the total 4.
    void runningTotals()
    {
        const QDateTime now = utc("2024-03-10T00:00:00.000Z");
        const QDateTime d1 = utc("2024-03-03T00:00:00.000Z"), d2 = utc("2024-03-02T00:00:00.000Z"),
                        d3 = utc("2024-03-01T00:00:00.000Z");
        // The service's order: newest first.
        const QList<Penalty> entries{{QUuid::createUuid(), d1, 5, "a", ""},
                                     {QUuid::createUuid(), d2, -2, "b", ""},
                                     {QUuid::createUuid(), d3, 1, "c", ""}};
        const auto records = PenaltyRecord::runningTotals(entries, now);
        QCOMPARE(records.size(), 4);
        const QList<QPair<QDateTime, float>> expected{{d3, 1}, {d2, -1}, {d1, 4}, {now, 4}};
        QSet<QUuid> ids;
        for (int i = 0; i < records.size(); ++i) {
            QCOMPARE(records.at(i).date, expected.at(i).first);
            QCOMPARE(records.at(i).totalPoints, expected.at(i).second);
            ids.insert(records.at(i).id);
        }
        // All four records, the closing one included, have distinct ids.
        QCOMPARE(ids.size(), 4);

        // With no entries there is still one record, at now with total 0.
        const auto none = PenaltyRecord::runningTotals({}, now);
        QCOMPARE(none.size(), 1);
        QCOMPARE(none.first().date, now);
        QCOMPARE(none.first().totalPoints, 0.0f);
    }
};

// Runs under a QCoreApplication with no GUI; the .moc include after it compiles the Q_OBJECT class
// declared in this file.
QTEST_GUILESS_MAIN(TestMealPenaltyEndpoints)
#include "TestMealPenaltyEndpoints.moc"
