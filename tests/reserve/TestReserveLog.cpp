// Log lines, the log the model keeps, and the Korean particles the lines use.

#include "ReserveTestData.h"
#include "reserve/ObjectParticle.h"
#include "reserve/ReserveLog.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QtTest>

#include <ctime>

namespace {

// Builds the JSON body handleMessageEvent takes for a relay notice, a single "message" field
// holding the text.
QString notice(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("message"), text}}).toJson());
}

// The process's time zone set to `zone` for a scope, as the device's settings would set it.
class ZoneScope {
public:
    // Saves whether TZ was set and its old value before replacing it; tzset makes the C library
    // reread TZ so local-time conversions use the new zone at once.
    explicit ZoneScope(const QByteArray &zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // Restores TZ as it was, unsetting it again if it had been absent, since an empty TZ is not
    // the same as none.
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope &) = delete;
    ZoneScope &operator=(const ZoneScope &) = delete;

private:
    // Needed because qgetenv gives an empty array both for an unset TZ and for an empty one.
    bool m_had;
    QByteArray m_previous;
};

} // namespace

Q_DECLARE_METATYPE(ParticleForm)
Q_DECLARE_METATYPE(ReserveLog::Color)

class TestReserveLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each instant is stamped in three zones: 22:08:09.012Z on March 4 is 07:08 the next day in
    // Seoul (UTC+9) and 14:08 in Los Angeles, still on standard time (UTC-8); in July Los Angeles
    // is on UTC-7, so 06:30:59.999Z falls on 06/30 at 23:30.
    void logLine_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("instant");
        QTest::addColumn<QString>("message");
        QTest::addColumn<ReserveLog::Color>("color");
        QTest::addColumn<QString>("text");

        // Stamped on the device's clock, in whatever zone it is set to.
        const QByteArray seoul = "Asia/Seoul", utc = "UTC", losAngeles = "America/Los_Angeles";
        const auto white = ReserveLog::Color::white, red = ReserveLog::Color::red, blue = ReserveLog::Color::blue;
        QTest::newRow("Seoul, morning") << seoul << "2024-03-04T22:08:09.012Z" << "테스트" << white
                                        << "[03/05 07:08:09.012] 테스트";
        QTest::newRow("UTC, evening before") << utc << "2024-03-04T22:08:09.012Z" << "테스트" << white
                                             << "[03/04 22:08:09.012] 테스트";
        QTest::newRow("Los Angeles, standard time") << losAngeles << "2024-03-04T22:08:09.012Z" << "테스트" << white
                                                    << "[03/04 14:08:09.012] 테스트";
        QTest::newRow("Seoul, midnight of a new year") << seoul << "2023-12-31T15:00:00.000Z" << "오프라인" << red
                                                       << "[01/01 00:00:00.000] 오프라인";
        QTest::newRow("UTC, the old year") << utc << "2023-12-31T15:00:00.000Z" << "오프라인" << red
                                           << "[12/31 15:00:00.000] 오프라인";
        QTest::newRow("Los Angeles, the old year") << losAngeles << "2023-12-31T15:00:00.000Z" << "오프라인" << red
                                                   << "[12/31 07:00:00.000] 오프라인";
        // Markup in the message passes through unchanged into the line text.
        const QString notice = QStringLiteral("서버 공지: <b>안내</b>");
        QTest::newRow("Seoul, 24-hour clock") << seoul << "2024-07-01T06:30:59.999Z" << notice << blue
                                              << "[07/01 15:30:59.999] " + notice;
        QTest::newRow("UTC, 24-hour clock") << utc << "2024-07-01T06:30:59.999Z" << notice << blue
                                            << "[07/01 06:30:59.999] " + notice;
        QTest::newRow("Los Angeles, daylight saving time") << losAngeles << "2024-07-01T06:30:59.999Z" << notice
                                                           << blue << "[06/30 23:30:59.999] " + notice;
    }

    void logLine()
    {
        QFETCH(QByteArray, zone);
        const ZoneScope scope(zone);
        QFETCH(QString, instant);
        QFETCH(QString, message);
        QFETCH(ReserveLog::Color, color);
        // The trailing Z makes this a UTC instant; only the zone set by ZoneScope changes how it
        // is printed.
        const QDateTime at = QDateTime::fromString(instant, Qt::ISODateWithMs);

        const ReserveLog line = makeReserveLog(at, message, color);
        QTEST(line.text, "text");
        QCOMPARE(line.color, color);
        // The message given in pieces makes the same line.
        const QStringView whole(message);
        const ReserveLog pieced =
            makeReserveLog(at, {whole.left(1), QStringView(), whole.mid(1, 2), whole.mid(3)}, color);
        QCOMPARE(pieced.text, line.text);
        QCOMPARE(pieced.color, color);
        // Rows are keyed by id: two lines of the same millisecond still differ.
        const ReserveLog twin = makeReserveLog(at, message, color);
        QVERIFY(!line.id.isNull());
        QVERIFY(twin.id != line.id);
    }

    // A message from outside is kept whole up to the limit and cut with "…" beyond it, never inside a
    // character written as a surrogate pair.
    void longMessageIsCut_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kept");
        // Over the limit, the line keeps limit - 1 UTF-16 units and adds "…", so a cut message is
        // exactly limit long; at the limit nothing is cut.
        const qsizetype limit = 1000;
        const QString full(limit, QChar(u'가'));
        QTest::newRow("at the limit") << full << full;
        QTest::newRow("one over") << full + u'!' << full.left(limit - 1) + u'…';
        QTest::newRow("a megabyte") << QString(1 << 20, u'x') << QString(limit - 1, u'x') + u'…';
        const QString emoji = QString::fromUtf16(u"\U0001F600");
        // 998 'a's, a two-unit emoji and 'b' make 1001 units; keeping 999 would end on the emoji's
        // high surrogate, so the whole emoji goes and only 998 'a's remain before "…".
        QTest::newRow("cut would split a pair") << QString(limit - 2, u'a') + emoji + u'b'
                                                << QString(limit - 2, u'a') + u'…';
        // 997 'a's plus the emoji fill exactly 999 units, so the pair fits before "…" and only
        // "bc" is dropped.
        QTest::newRow("pair kept whole") << QString(limit - 3, u'a') + emoji + QStringLiteral("bc")
                                         << QString(limit - 3, u'a') + emoji + u'…';
    }
    void longMessageIsCut()
    {
        QFETCH(QString, message);
        const ZoneScope scope("Asia/Seoul");
        const QDateTime at = QDateTime::fromString(QStringLiteral("2024-03-04T22:08:09.012Z"), Qt::ISODateWithMs);
        const ReserveLog line = makeReserveLog(at, message, ReserveLog::Color::blue);
        // Strips the 21-character stamp so only the kept message is compared.
        QTEST(line.text.mid(QStringLiteral("[03/05 07:08:09.012] ").size()), "kept");
        QVERIFY(line.text.startsWith(QStringLiteral("[03/05 07:08:09.012] ")));
        // Cut the same when it comes in pieces, wherever they meet.
        const QStringView whole(message);
        // Splitting at 998 falls just before the emoji in the first pair row and between its two
        // surrogates in the second, so the cut must not depend on where pieces meet.
        const qsizetype split = ReserveLog::MaxMessageLength - 2;
        QCOMPARE(makeReserveLog(at, {whole.left(split), whole.mid(split)}, ReserveLog::Color::blue).text, line.text);
    }

    // The stamp on every day of a leap year and its turn of the year, against Qt's own calendar, in
    // each zone the test runs under.
    void stampFollowsTheCalendar()
    {
        // Starts one millisecond before the Seoul new year; each step adds a day plus 1 h 1 s 1
        // ms, so hours, seconds and milliseconds keep shifting as 370 steps run through leap-year
        // 2024 and into 2025.
        QDateTime at = QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999), QTimeZone("Asia/Seoul"));
        for (int day = 0; day < 370; ++day) {
            const QString expected = at.toLocalTime().toString(QStringLiteral("[MM/dd HH:mm:ss.zzz] "));
            QCOMPARE(makeReserveLog(at, QString(), ReserveLog::Color::white).text, expected);
            at = at.addMSecs(86400000 + 3601001);
        }
    }

    // The zone is followed from one line to the next as TZ is set, changed and taken away (then the
    // system's zone applies), however close together the lines are made.
    void zoneFollowedFromLineToLine()
    {
        const QDateTime at = QDateTime::fromString(QStringLiteral("2024-03-04T22:08:09.012Z"), Qt::ISODateWithMs);
        const auto stamp = [&] { return makeReserveLog(at, QString(), ReserveLog::Color::white).text; };
        const ZoneScope outer("Asia/Seoul");
        QCOMPARE(stamp(), QStringLiteral("[03/05 07:08:09.012] "));
        {
            // Only the environment changes here: the line itself must notice.
            const ZoneScope inner("America/Los_Angeles");
            QCOMPARE(stamp(), QStringLiteral("[03/04 14:08:09.012] "));
            // With TZ gone the system zone applies, whatever it is, so its stamp is checked
            // against Qt's own local conversion and reused later.
            qunsetenv("TZ");
            const QString systemZone = stamp();
            QCOMPARE(systemZone, at.toLocalTime().toString(QStringLiteral("[MM/dd HH:mm:ss.zzz] ")));
            qputenv("TZ", "Asia/Seoul");
            QCOMPARE(stamp(), QStringLiteral("[03/05 07:08:09.012] "));
            qputenv("TZ", "America/Los_Angeles");
            QCOMPARE(stamp(), QStringLiteral("[03/04 14:08:09.012] "));
            qunsetenv("TZ");
            QCOMPARE(stamp(), systemZone);
        }
        // The inner scope saw TZ set by the outer one, so its destructor puts Seoul back rather
        // than unsetting TZ.
        QCOMPARE(stamp(), QStringLiteral("[03/05 07:08:09.012] "));
    }

    // The model keeps the newest lines only, and an upload sends what it keeps. A long notice from the
    // relay is stored cut.
    void logKeepsTheNewestLines()
    {
        const ZoneScope scope("Asia/Seoul");
        ServiceFixture fixture;
        const QByteArray logPath = "/api/v1/analytics/reservelogs";
        // Scripts a 200 reply with an empty object for the log upload so the upload task can
        // finish.
        fixture.service().setAnswer("PUT", logPath, ScriptedAnswer::json(200, QJsonObject{}));
        const QDateTime now = QDateTime::fromString(QStringLiteral("2024-03-05T00:00:00.000Z"), Qt::ISODateWithMs);
        ReserveService s(ReserveTestData::offlineRealtime(), [&] { return now; });

        const qsizetype limit = 10000;
        s.handleMessageEvent(notice(QString(3000, u'공')));
        // The 1000-unit cut applies to the whole logged message, its notice prefix included, so
        // the line is the 21-character stamp plus exactly 1000 units.
        QCOMPARE(s.logs().constLast().text.size(), QStringLiteral("[03/05 09:00:00.000] ").size() + 1000);
        QVERIFY(s.logs().constLast().text.endsWith(QStringLiteral("공공…")));
        // Adds limit + 24 notices after the long one, limit + 25 lines in all; keeping limit drops
        // 25, the long notice and notices 1 to 24, so notice 25 comes first.
        for (int i = 1; i < limit + 25; ++i)
            s.handleMessageEvent(notice(QString::number(i)));
        QCOMPARE(s.logs().size(), limit);
        QCOMPARE(s.droppedLogLines(), 25);
        QVERIFY(s.logs().constFirst().text.endsWith(QStringLiteral("서버 공지: 25")));
        QVERIFY(s.logs().constLast().text.endsWith(QStringLiteral("서버 공지: %1").arg(limit + 24)));

        // runTask runs the upload to completion; the upload logs its own line first, which pushes
        // out notice 25, so the sent list starts at 26 and ends with that line while the count
        // stays at limit.
        runTask(s.uploadReserveLogs(QStringLiteral("manual")));
        const QJsonArray sent =
            fixture.service().last("PUT", logPath)->json().toObject().value("entries").toObject().value("logs").toArray();
        QCOMPARE(sent.size(), limit);
        QVERIFY(sent.first().toString().endsWith(QStringLiteral("서버 공지: 26")));
        QVERIFY(sent.last().toString().endsWith(QStringLiteral("] 로그 전송중...")));
        QCOMPARE(s.logs().size(), limit);
    }

    // A final consonant takes 이, 을, 은, 으로, an open syllable takes 가, 를, 는, 로, and a final ㄹ takes
    // 로; a trailing digit is read by its Sino-Korean name, so 0, 3 and 6 take 으로 while 1, 7 and 8,
    // like the open 2, 4, 5 and 9, take 로.
    void particle_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<ParticleForm>("form");
        QTest::addColumn<QString>("particle");

        const auto subject = ParticleForm::subject;
        const auto object = ParticleForm::object;
        const auto direction = ParticleForm::direction;
        const auto topic = ParticleForm::topic;

        QTest::newRow("홍길동이") << "홍길동" << subject << "이";
        QTest::newRow("김민수가") << "김민수" << subject << "가";
        QTest::newRow("책을") << "책" << object << "을";
        QTest::newRow("사과를") << "사과" << object << "를";
        QTest::newRow("학생은") << "학생" << topic << "은";
        QTest::newRow("나는") << "나" << topic << "는";
        QTest::newRow("서울로 (final ㄹ)") << "서울" << direction << "로";
        QTest::newRow("집으로") << "집" << direction << "으로";
        QTest::newRow("바다로") << "바다" << direction << "로";
        // Seat ids end in a digit, read in Sino-Korean.
        QTest::newRow("a100으로 (영)") << "a100" << direction << "으로";
        QTest::newRow("a101로 (일)") << "a101" << direction << "로";
        QTest::newRow("a102로 (이)") << "a102" << direction << "로";
        QTest::newRow("a103으로 (삼)") << "a103" << direction << "으로";
        QTest::newRow("a104로 (사)") << "a104" << direction << "로";
        QTest::newRow("a105로 (오)") << "a105" << direction << "로";
        QTest::newRow("a106으로 (육)") << "a106" << direction << "으로";
        QTest::newRow("a107로 (칠)") << "a107" << direction << "로";
        QTest::newRow("a108로 (팔)") << "a108" << direction << "로";
        QTest::newRow("a109로 (구)") << "a109" << direction << "로";
        QTest::newRow("a102가") << "a102" << subject << "가";
        QTest::newRow("a101이") << "a101" << subject << "이";
        QTest::newRow("a103은") << "a103" << topic << "은";
        QTest::newRow("b109를") << "b109" << object << "를";
        // The last user-perceived character decides, however it is encoded.
        QTest::newRow("decomposed 각 takes 을") << QString::fromUtf16(u"가\u1100\u1161\u11A8") << object << "을";
        QTest::newRow("decomposed 가 takes 를") << QString::fromUtf16(u"\u1100\u1161") << object << "를";
        // The combining mark joins 집 in one grapheme, so 집 still decides.
        QTest::newRow("syllable with a combining mark") << QString::fromUtf16(u"집\u0301") << direction << "으로";
        // Anything else names both particles.
        QTest::newRow("Latin letter") << "Alex" << subject << "이(가)";
        QTest::newRow("Latin, object") << "Alex" << object << "을(를)";
        QTest::newRow("punctuation") << "홍길동!" << direction << "으로(로)";
        QTest::newRow("emoji") << QString::fromUtf16(u"나\U0001F44D") << topic << "은(는)";
        // 1, U+FE0F and U+20E3 form one keycap grapheme, which is not read as the digit 1.
        QTest::newRow("a digit with a keycap is no digit") << QString::fromUtf16(u"1\uFE0F\u20E3") << topic << "은(는)";
        QTest::newRow("empty") << "" << subject << "";
    }

    void particle()
    {
        QFETCH(QString, word);
        QFETCH(ParticleForm, form);
        QTEST(objectParticle(word, form), "particle");
    }
};

QTEST_GUILESS_MAIN(TestReserveLog)
#include "TestReserveLog.moc"
