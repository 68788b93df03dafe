/*
 * Checks SeatMapReader::read, which finds the seat map inside a response body, against the general
 * reading that ReserveDataResponse::fromBody must match. Each canned answer from seatMapAnswers()
 * must give the same outcome both ways, and the direct reader must take exactly the answers marked
 * direct. Other row sets feed seat maps in other forms through answerWith and compare the
 * flattened seats, the data's order set aside. A last check compares sex-letter buffers with
 * MinimalUser::sexLetter to show they are shared.
 */
#include "SeatMapAnswers.h"
#include "client/SeatMapReader.h"
#include "support/SnapshotOutcome.h"

#include <QtTest>

class TestSeatMapReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every answer reads the same whether the seat map is read from the bytes or from the parsed
    // document; `direct` says which answers the direct reading takes on itself.
    void sameAsTheGeneralReading_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("direct");

        // Each answer becomes a row named after it, so a failure names the answer that caused it.
        for (const SeatMapAnswer &answer : seatMapAnswers())
            QTest::newRow(answer.name.constData()) << answer.body << answer.direct;
    }

    void sameAsTheGeneralReading()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, direct);
        // An empty optional means the direct reading declined this body and left it to the general
        // one.
        const auto seatMap = SeatMapReader::read(body);
        QCOMPARE(seatMap.has_value(), direct);
        // The general reading's outcome, turned into text, is the reference the reader's own
        // outcome must equal.
        const QString expected = SnapshotOutcome::outcome([&] { return SnapshotOutcome::generalReading(body); });
        QCOMPARE(SnapshotOutcome::outcome([&] { return ReserveDataResponse::fromBody(body); }), expected);
        if (seatMap) {
            // The seat map's bytes are exactly the span it names.
            QCOMPARE(body.at(seatMap->begin), '{');
            QCOMPARE(body.at(seatMap->end - 1), '}');
        }
    }

    // The forms the service may send beside its usual one are read from the map's bytes, to the seats
    // they always gave.
    void otherFormsGiveTheSameSeats_data()
    {
        QTest::addColumn<QByteArray>("seatMap");
        QTest::addColumn<QStringList>("seats");

        QTest::newRow("usual form")
            << QByteArray(R"({"a101":{"student_id":"20231","name":"홍길동","sex":"m"},)"
                          R"("a102":{"student_id":"20232","name":"김영희","sex":"f"}})")
            << QStringList{"a101=20231/홍길동/m", "a102=20232/김영희/f"};
        QTest::newRow("last student id a number")
            << QByteArray(R"({"a101":{"student_id":"20231","name":"홍길동","sex":"m"},)"
                          R"("a102":{"student_id":20232,"name":"김영희","sex":"f"}})")
            << QStringList{"a101=20231/홍길동/m", "a102=20232/김영희/f"};
        // A missing sex reads as none; the number 7 as a name becomes the text "7", and a null
        // name stays a null string.
        QTest::newRow("every student id a number, one negative, a name a number")
            << QByteArray(R"({"a101":{"student_id":0,"name":7},"a102":{"student_id":-3,"name":null,"sex":"f"}})")
            << QStringList{"a101=0/7/none", "a102=-3/null/f"};
        QTest::newRow("a nested member per seat")
            << QByteArray(R"({"a101":{"student_id":"20231","name":"홍길동","sex":"m","detail":{"grade":1}},)"
                          R"("a102":{"detail":{"grade":2,"clubs":["밴드",{"id":3}]},"student_id":"20232",)"
                          R"("name":"김영희","sex":"f"}})")
            << QStringList{"a101=20231/홍길동/m", "a102=20232/김영희/f"};
        // Read the general way, each from its own bytes, the seats around them still from the map's.
        QTest::newRow("last student id a fraction")
            << QByteArray(R"({"a101":{"student_id":"20231","name":"홍길동","sex":"m"},)"
                          R"("a102":{"student_id":20232.5,"name":"김영희","sex":"f"}})")
            << QStringList{"a101=20231/홍길동/m", "a102=20232.5/김영희/f"};
        // The number is rendered from its value, so 2.0e4 gives "20000" rather than its written
        // form.
        QTest::newRow("last student id written 2.0e4")
            << QByteArray(R"({"a101":{"student_id":"20231","name":"홍길동","sex":"m"},)"
                          R"("a102":{"student_id":2.0e4,"name":"김영희","sex":"f"}})")
            << QStringList{"a101=20231/홍길동/m", "a102=20000/김영희/f"};
        // A null seat still appears in the result, with no id, no name and no sex.
        QTest::newRow("last seat null")
            << QByteArray(R"({"a101":{"student_id":"20231","name":"홍길동","sex":"m"},"a102":null})")
            << QStringList{"a101=20231/홍길동/m", "a102=null/null/none"};
        // Only text gives a sex letter; the numbers 1 and 0.5 both leave it absent.
        QTest::newRow("a number for sex")
            << QByteArray(R"({"a101":{"student_id":"20231","name":"홍길동","sex":1},)"
                          R"("a102":{"student_id":"20232","name":"김영희","sex":0.5}})")
            << QStringList{"a101=20231/홍길동/none", "a102=20232/김영희/none"};
        // With a repeated member the later "나" wins; a text or a list in place of a seat gives an
        // empty seat, and the seat beside them still reads fully.
        QTest::newRow("a student twice, a text, a list")
            << QByteArray(R"({"a101":{"name":"가","name":"나"},"a102":"x","a103":[{"name":"다"}],)"
                          R"("a104":{"student_id":"4","name":"라","sex":"m"}})")
            << QStringList{"a101=null/나/none", "a102=null/null/none", "a103=null/null/none", "a104=4/라/m"};
    }

    void otherFormsGiveTheSameSeats()
    {
        QFETCH(QByteArray, seatMap);
        QFETCH(QStringList, seats);
        const QByteArray body = answerWith(seatMap);
        // Every row must stay on the direct path, the fraction rows included, whose odd seats are
        // read on their own.
        QVERIFY(SeatMapReader::read(body));
        const ReserveDataResponse read = ReserveDataResponse::fromBody(body);
        QStringList got;
        for (auto it = read.data.cbegin(); it != read.data.cend(); ++it) {
            // Null fields print as "null" and a missing sex as "none", so absence stays distinct
            // from empty text.
            got << it.key() + u'=' + (it->studentId.isNull() ? QStringLiteral("null") : it->studentId) + u'/' +
                       (it->name.isNull() ? QStringLiteral("null") : it->name) + u'/' +
                       it->sex.value_or(QStringLiteral("none"));
        }
        // Sorting keeps the check independent of the order data iterates in.
        got.sort();
        QCOMPARE(got, seats);
        // The body answerWith builds carries version 42, and it must survive alongside the seats.
        QCOMPARE(read.version, 42);
    }

    // The letters the service sends for sex are one shared text each, however many seats carry them.
    void sexLettersAreShared()
    {
        const auto seatMap = SeatMapReader::read(
            answerWith(R"({"a101":{"sex":"m"},"a102":{"sex":"m"},"a103":{"sex":"f"}})"));
        QVERIFY(seatMap);
        // The data pointers are compared, so equality means the very same buffer, not just equal
        // letters.
        const auto letter = [&](const char *seat) { return seatMap->seats.constFind(seat)->sex->constData(); };
        QCOMPARE(letter("a101"), MinimalUser::sexLetter(true).constData());
        QCOMPARE(letter("a102"), MinimalUser::sexLetter(true).constData());
        QCOMPARE(letter("a103"), MinimalUser::sexLetter(false).constData());
    }
};

QTEST_GUILESS_MAIN(TestSeatMapReader)
#include "TestSeatMapReader.moc"
