/*
 * Tests the helpers that turn instants into Seoul texts and back. These cover the "yyyyMMdd" day
 * key and the HH:mm time, strict parsing of day keys and of ISO UTC texts, ISO formatting, and the
 * Korean labels for a day or a time range relative to a given now. Each parse must give a UTC
 * instant, and each key and formatted ISO text must read back to the same instant. The relative
 * texts take now as an argument so their rows stay fixed. The dates straddle Seoul midnight, a new
 * year and the Los Angeles daylight-saving switch, where the Seoul and UTC days differ.
 */
#include "client/DateFormat.h"

#include <QTest>

// Every "now" and instant is fixed in UTC, and every expectation is a Seoul day, so the results must not
// change with the machine's zone (this executable runs under Asia/Seoul, UTC and America/Los_Angeles).
namespace {

// "yyyy-MM-ddTHH:mm:ss[.zzz]" as a UTC instant, built from date and time so that no local zone (and none of
// its daylight-saving gaps) is ever involved.
QDateTime utc(const char *iso)
{
    // The first ten characters are the date; mid(11) skips the 'T' and takes the time with any
    // milliseconds.
    const QString text = QString::fromLatin1(iso);
    return QDateTime(QDate::fromString(text.left(10), Qt::ISODate),
                     QTime::fromString(text.mid(11), Qt::ISODateWithMs), Qt::UTC);
}

// 16:00 UTC on Friday 8 March is 01:00 on Saturday 9 March in Seoul, but still the 8th in UTC and in LA.
const char *const SplitNow = "2024-03-08T16:00:00.000";

} // namespace

// Each test slot is paired with a _data slot that fills its rows.
class TestDateFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void seoulDayAndTime_data();
    void seoulDayAndTime();
    void parseDayKey_data();
    void parseDayKey();
    void parseISODate_data();
    void parseISODate();
    void formatISODate_data();
    void formatISODate();
    void relativeDayString_data();
    void relativeDayString();
    void timeRangeString_data();
    void timeRangeString();
    void formatDormDay_data();
    void formatDormDay();
};

void TestDateFormat::seoulDayAndTime_data()
{
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("time");

    // Seoul is nine hours ahead of UTC in every row: 23:30 UTC on the 3rd plus nine hours is 08:30
    // on the 4th.
    QTest::newRow("23:30 UTC on the 3rd is the 4th in Seoul") << utc("2024-03-03T23:30:00") << "20240304" << "08:30";
    // 14:59:59.999 UTC is 23:59:59.999 in Seoul; the time is cut to whole minutes, 23:59, never
    // rounded up into the next day.
    QTest::newRow("last moment of a Seoul day") << utc("2024-03-03T14:59:59.999") << "20240303" << "23:59";
    QTest::newRow("Seoul midnight") << utc("2024-03-03T15:00:00") << "20240304" << "00:00";
    QTest::newRow("Seoul new year") << utc("2023-12-31T15:00:00") << "20240101" << "00:00";
    // 10:30 UTC is just after Los Angeles moves its clocks on 10 March; Seoul has no such switch,
    // so the result is plainly 19:30.
    QTest::newRow("LA daylight-saving switch") << utc("2024-03-10T10:30:00") << "20240310" << "19:30";
}

void TestDateFormat::seoulDayAndTime()
{
    QFETCH(QDateTime, instant);
    QFETCH(QString, key);
    QFETCH(QString, time);

    QCOMPARE(dayKey(instant), key);
    QCOMPARE(timeString(instant), time);
    // The same instant handed over in the machine's zone must give the same Seoul texts.
    QCOMPARE(dayKey(instant.toLocalTime()), key);
    QCOMPARE(timeString(instant.toLocalTime()), time);
}

void TestDateFormat::parseDayKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid = no value

    // A key stands for midnight in Seoul, which is 15:00 UTC on the day before.
    QTest::newRow("key is Seoul midnight, 15:00 UTC the day before")
        << "20240304" << utc("2024-03-03T15:00:00");
    QTest::newRow("new year") << "20240101" << utc("2023-12-31T15:00:00");
    QTest::newRow("leap day") << "20240229" << utc("2024-02-28T15:00:00");
    QTest::newRow("dashes") << "2024-03-04" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
    // Only exactly eight ASCII digits naming a real calendar date are accepted: no blanks or line
    // ends, no dashes, no full-width digits, no 30 February or month 13.
    QTest::newRow("seven digits") << "2024034" << QDateTime();
    QTest::newRow("nine digits") << "202403041" << QDateTime();
    QTest::newRow("leading blank") << " 20240304" << QDateTime();
    QTest::newRow("trailing line feed") << "20240304\n" << QDateTime();
    QTest::newRow("trailing CR LF") << "20240304\r\n" << QDateTime();
    QTest::newRow("no 30 February") << "20240230" << QDateTime();
    QTest::newRow("no month 13") << "20241301" << QDateTime();
    QTest::newRow("full-width digits") << QStringLiteral("２０２４０３０４") << QDateTime();
}

void TestDateFormat::parseDayKey()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);

    // The leading :: calls the free function, which the slot of the same name would otherwise
    // hide.
    const std::optional<QDateTime> parsed = ::parseDayKey(text);
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (parsed) {
        QCOMPARE(*parsed, expected);
        QCOMPARE(parsed->timeSpec(), Qt::UTC);
        // The parsed instant must give back the very key it came from.
        QCOMPARE(dayKey(*parsed), text);
    }
}

void TestDateFormat::parseISODate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid = no value

    QTest::newRow("with millis and Z") << "2024-03-04T09:00:00.000Z" << utc("2024-03-04T09:00:00");
    QTest::newRow("millis kept") << "2024-03-04T23:59:59.123Z" << utc("2024-03-04T23:59:59.123");
    // 02:30 on this day does not exist as Los Angeles wall time, but it is a perfectly good UTC instant.
    QTest::newRow("inside LA daylight-saving gap") << "2024-03-10T02:30:00.000Z" << utc("2024-03-10T02:30:00");
    // The form is fixed: exactly three millisecond digits, an upper-case Z and nothing around it;
    // any numeric offset, even +00:00, is refused.
    QTest::newRow("no millis") << "2024-03-04T09:00:00Z" << QDateTime();
    QTest::newRow("two-digit millis") << "2024-03-04T09:00:00.00Z" << QDateTime();
    QTest::newRow("four-digit millis") << "2024-03-04T09:00:00.0000Z" << QDateTime();
    QTest::newRow("numeric offset") << "2024-03-04T09:00:00.000+09:00" << QDateTime();
    QTest::newRow("zero offset") << "2024-03-04T09:00:00.000+00:00" << QDateTime();
    QTest::newRow("no zone") << "2024-03-04T09:00:00.000" << QDateTime();
    QTest::newRow("lower-case z") << "2024-03-04T09:00:00.000z" << QDateTime();
    QTest::newRow("blank for T") << "2024-03-04 09:00:00.000Z" << QDateTime();
    QTest::newRow("trailing text") << "2024-03-04T09:00:00.000Zx" << QDateTime();
    QTest::newRow("trailing line feed") << "2024-03-04T09:00:00.000Z\n" << QDateTime();
    // Hour 24 and a day that does not exist are refused rather than rolled over into the next day.
    QTest::newRow("hour 24") << "2024-03-04T24:00:00.000Z" << QDateTime();
    QTest::newRow("no 30 February") << "2024-02-30T09:00:00.000Z" << QDateTime();
    QTest::newRow("leading blank") << " 2024-03-04T09:00:00.000Z" << QDateTime();
    QTest::newRow("full-width digit") << QStringLiteral("2024-03-04T09:00:0\uFF10.000Z") << QDateTime();
    QTest::newRow("sign for a digit") << "2024-03-04T09:+0:00.000Z" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
}

void TestDateFormat::parseISODate()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);

    const std::optional<QDateTime> parsed = ::parseISODate(text);
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (parsed) {
        // Compared as milliseconds since the epoch, since only the instant matters; the spec is
        // checked separately.
        QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        QCOMPARE(parsed->timeSpec(), Qt::UTC);
    }
}

void TestDateFormat::formatISODate_data()
{
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("text");

    QTest::newRow("09:00 UTC sharp") << utc("2024-03-04T09:00:00") << "2024-03-04T09:00:00.000Z";
    QTest::newRow("millis padded") << utc("2024-03-04T09:00:00.007") << "2024-03-04T09:00:00.007Z";
    // 18:00 in Seoul is 09:00 UTC, so the output is in UTC whatever zone the input carries.
    QTest::newRow("given in Seoul") << QDateTime(QDate(2024, 3, 4), QTime(18, 0), seoulTimeZone())
                                    << "2024-03-04T09:00:00.000Z";
    QTest::newRow("given in the machine's zone") << utc("2024-03-10T02:30:00.500").toLocalTime()
                                                 << "2024-03-10T02:30:00.500Z";
}

void TestDateFormat::formatISODate()
{
    QFETCH(QDateTime, instant);
    QFETCH(QString, text);

    QCOMPARE(::formatISODate(instant), text);
    // Formatting then parsing must land on the same millisecond, so no precision is lost on the
    // way.
    const std::optional<QDateTime> back = ::parseISODate(::formatISODate(instant));
    QVERIFY(back);
    QCOMPARE(back->toMSecsSinceEpoch(), instant.toMSecsSinceEpoch());
}

void TestDateFormat::relativeDayString_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("expected");

    // Now is 01:00 on Saturday 9 March in Seoul.
    const QDateTime split = utc(SplitNow);
    // 14:59:59 UTC on the 9th is 23:59:59 on Saturday in Seoul, the same Seoul day as now, so the
    // label is today's.
    QTest::newRow("today by Seoul, yesterday by UTC") << split << utc("2024-03-09T14:59:59") << "오늘";
    QTest::newRow("Seoul midnight is today") << split << utc("2024-03-08T15:00:00") << "오늘";
    // 14:59 UTC on the 8th is 23:59 on Friday in Seoul, one Seoul day before now, so the label is
    // yesterday's.
    QTest::newRow("a minute before is yesterday") << split << utc("2024-03-08T14:59:00") << "어제";
    QTest::newRow("tomorrow") << split << utc("2024-03-09T15:00:00") << "내일";
    // Beyond yesterday and tomorrow the label is month and day, with no year while the Seoul year
    // matches now's.
    QTest::newRow("two days ahead") << split << utc("2024-03-10T15:00:00") << "3월 11일";
    QTest::newRow("two days back") << split << utc("2024-03-07T03:00:00") << "3월 7일";

    const QDateTime noon4th = utc("2024-03-04T03:00:00"); // 12:00 on 4 March in Seoul
    QTest::newRow("3월 6일") << noon4th << utc("2024-03-06T03:00:00") << "3월 6일";
    QTest::newRow("December, single digits") << noon4th << utc("2024-12-01T00:00:00") << "12월 1일";
    // 14:00 UTC on 31 December 2023 is 23:00 that day in Seoul, a different Seoul year from now,
    // so the full yyyy.MM.dd form is used.
    QTest::newRow("last year") << noon4th << utc("2023-12-31T14:00:00") << "2023.12.31";
    // 15:00 UTC is already 1 January 2024 in Seoul, the same year as now, so only month and day
    // are shown.
    QTest::newRow("UTC's last year, Seoul's this year") << noon4th << utc("2023-12-31T15:00:00") << "1월 1일";
    QTest::newRow("next year by Seoul") << noon4th << utc("2024-12-31T15:00:00") << "2025.01.01";

    // Just after Seoul's new year: yesterday wins over the year test.
    QTest::newRow("yesterday across new year") << utc("2024-12-31T15:30:00") << utc("2024-12-31T10:00:00")
                                               << "어제";
}

void TestDateFormat::relativeDayString()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, date);
    QFETCH(QString, expected);

    // The date comes first and now second.
    QCOMPARE(::relativeDayString(date, now), expected);
}

void TestDateFormat::timeRangeString_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QString>("expected");

    // "Today" is Saturday 9 March in Seoul throughout.
    QTest::newRow("same day") << utc("2024-03-09T00:00:00") << utc("2024-03-09T03:00:00") << "오늘 09:00 ~ 12:00";
    // The end gets its own day label only on a different Seoul day: 12:00 UTC is 21:00 Saturday
    // and 22:00 UTC is 07:00 Sunday in Seoul.
    QTest::newRow("across midnight") << utc("2024-03-09T12:00:00") << utc("2024-03-09T22:00:00")
                                     << "오늘 21:00 ~ 내일 07:00";
    QTest::newRow("same UTC day, two Seoul days") << utc("2024-03-09T14:00:00") << utc("2024-03-09T16:00:00")
                                                  << "오늘 23:00 ~ 내일 01:00";
    // 16:30 UTC on the 8th is 01:30 on Saturday in Seoul, the same Seoul day as the 11:00 end, so
    // the end carries no label.
    QTest::newRow("two UTC days, one Seoul day") << utc("2024-03-08T16:30:00") << utc("2024-03-09T02:00:00")
                                                 << "오늘 01:30 ~ 11:00";
    // Past tomorrow, both ends show month and day: 23:00 UTC on the 10th is 08:00 on the 11th in
    // Seoul.
    QTest::newRow("later days") << utc("2024-03-10T23:00:00") << utc("2024-03-11T23:00:00")
                                << "3월 11일 08:00 ~ 3월 12일 08:00";
}

void TestDateFormat::timeRangeString()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QString, expected);

    // Every row is measured against the same now, 01:00 on Saturday 9 March in Seoul.
    QCOMPARE(::timeRangeString(start, end, utc(SplitNow)), expected);
}

void TestDateFormat::formatDormDay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Now is 01:00 on Saturday 9 March in Seoul (still Friday the 8th in UTC and LA).
    QTest::newRow("sat") << "sat" << "토요일 기본값";
    QTest::newRow("sun") << "sun" << "일요일 기본값";
    QTest::newRow("today, a Saturday") << "20240309" << "3월 9일 토요일 (오늘)";
    QTest::newRow("tomorrow") << "20240310" << "3월 10일 일요일 (내일)";
    // Only today and tomorrow are marked; yesterday gets the plain date and weekday.
    QTest::newRow("yesterday is plain") << "20240308" << "3월 8일 금요일";
    QTest::newRow("monday") << "20240311" << "3월 11일 월요일";
    QTest::newRow("tuesday") << "20240312" << "3월 12일 화요일";
    QTest::newRow("wednesday") << "20240313" << "3월 13일 수요일";
    QTest::newRow("thursday") << "20240314" << "3월 14일 목요일";
    // The weekday comes from the date itself: 9 March 2025 is a Sunday, and a date a year on is
    // not today.
    QTest::newRow("a year later, same date") << "20250309" << "3월 9일 일요일";
    // Matching is case-sensitive, and any text that is neither a known name nor an eight-digit key
    // is returned unchanged.
    QTest::newRow("capital SAT is not sat") << "SAT" << "SAT";
    QTest::newRow("dashed date unchanged") << "2024-03-09" << "2024-03-09";
    QTest::newRow("empty unchanged") << "" << "";
}

void TestDateFormat::formatDormDay()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(::formatDormDay(text, utc(SplitNow)), expected);
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestDateFormat)
#include "TestDateFormat.moc"
