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

        for (const SeatMapAnswer &answer : seatMapAnswers())
            QTest::newRow(answer.name.constData()) << answer.body << answer.direct;
    }

    void sameAsTheGeneralReading()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, direct);
        const auto seatMap = SeatMapReader::read(body);
        QCOMPARE(seatMap.has_value(), direct);
        const QString expected = SnapshotOutcome::outcome([&] { return SnapshotOutcome::generalReading(body); });
        QCOMPARE(SnapshotOutcome::outcome([&] { return ReserveDataResponse::fromBody(body); }), expected);
        if (seatMap) {
            // The seat map's bytes are exactly the span it names.
            QCOMPARE(body.at(seatMap->begin), '{');
            QCOMPARE(body.at(seatMap->end - 1), '}');
        }
    }

    // The letters the service sends for sex are one shared text each, however many seats carry them.
    void sexLettersAreShared()
    {
        const auto seatMap = SeatMapReader::read(
            answerWith(R"({"a101":{"sex":"m"},"a102":{"sex":"m"},"a103":{"sex":"f"}})"));
        QVERIFY(seatMap);
        const auto letter = [&](const char *seat) { return seatMap->seats.constFind(seat)->sex->constData(); };
        QCOMPARE(letter("a101"), MinimalUser::sexLetter(true).constData());
        QCOMPARE(letter("a102"), MinimalUser::sexLetter(true).constData());
        QCOMPARE(letter("a103"), MinimalUser::sexLetter(false).constData());
    }
};

QTEST_GUILESS_MAIN(TestSeatMapReader)
#include "TestSeatMapReader.moc"
