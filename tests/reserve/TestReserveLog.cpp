// Log lines and the Korean particles their texts use.

#include "reserve/ObjectParticle.h"
#include "reserve/ReserveLog.h"

#include <QtTest>

Q_DECLARE_METATYPE(ParticleForm)
Q_DECLARE_METATYPE(ReserveLog::Color)

class TestReserveLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void logLine_data()
    {
        QTest::addColumn<QString>("instant");
        QTest::addColumn<QString>("message");
        QTest::addColumn<ReserveLog::Color>("color");
        QTest::addColumn<QString>("text");

        // Stamped on the school's clock, whatever the machine's zone.
        QTest::newRow("morning in Seoul") << "2024-03-04T22:08:09.012Z" << "테스트" << ReserveLog::Color::white
                                          << "[03/05 07:08:09.012] 테스트";
        QTest::newRow("midnight in Seoul, a new year") << "2023-12-31T15:00:00.000Z" << "오프라인"
                                                       << ReserveLog::Color::red << "[01/01 00:00:00.000] 오프라인";
        QTest::newRow("afternoon, 24-hour clock") << "2024-07-01T06:30:59.999Z" << "서버 공지: <b>안내</b>"
                                                  << ReserveLog::Color::blue << "[07/01 15:30:59.999] 서버 공지: <b>안내</b>";
    }

    void logLine()
    {
        QFETCH(QString, instant);
        QFETCH(QString, message);
        QFETCH(ReserveLog::Color, color);
        const QDateTime at = QDateTime::fromString(instant, Qt::ISODateWithMs);

        const ReserveLog line = makeReserveLog(at, message, color);
        QTEST(line.text, "text");
        QCOMPARE(line.color, color);
        // Rows are keyed by id: two lines of the same millisecond still differ.
        const ReserveLog twin = makeReserveLog(at, message, color);
        QVERIFY(!line.id.isNull());
        QVERIFY(twin.id != line.id);
    }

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
        QTest::newRow("syllable with a combining mark") << QString::fromUtf16(u"집\u0301") << direction << "으로";
        // Anything else names both particles.
        QTest::newRow("Latin letter") << "Alex" << subject << "이(가)";
        QTest::newRow("Latin, object") << "Alex" << object << "을(를)";
        QTest::newRow("punctuation") << "홍길동!" << direction << "으로(로)";
        QTest::newRow("emoji") << QString::fromUtf16(u"나\U0001F44D") << topic << "은(는)";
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
