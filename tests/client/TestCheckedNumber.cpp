// Numbers from outside turned into integers and summed without wrapping.

#include "client/CheckedNumber.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <limits>

namespace {
// The bounds of qint64 that saturating results clamp to and that an exact integer may still reach.
constexpr qint64 Max = std::numeric_limits<qint64>::max();
constexpr qint64 Min = std::numeric_limits<qint64>::min();

// The number as the service would write it in JSON.
QJsonValue fromWire(const QByteArray &number)
{
    // Wraps the number in a one-member object so it goes through QJsonDocument's parser as a
    // number in a JSON answer would, then returns that member.
    return QJsonDocument::fromJson("{\"n\":" + number + "}").object().value(QStringLiteral("n"));
}
} // namespace

class TestCheckedNumber : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void integer_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("small") << QByteArray("42") << std::optional<qint64>(42);
        QTest::newRow("2^63-1 exactly") << QByteArray("9223372036854775807") << std::optional<qint64>(Max);
        QTest::newRow("-2^63 exactly") << QByteArray("-9223372036854775808") << std::optional<qint64>(Min);
        // One past Max cannot be held, so it gives no value rather than a wrapped or clamped one.
        QTest::newRow("2^63 is out") << QByteArray("9223372036854775808") << std::optional<qint64>();
        QTest::newRow("1e300 is out") << QByteArray("1e300") << std::optional<qint64>();
        // Fractions are cut toward zero: -2.9 gives -2, not -3.
        QTest::newRow("fraction truncated") << QByteArray("-2.9") << std::optional<qint64>(-2);
        QTest::newRow("text is no number") << QByteArray("\"5\"") << std::optional<qint64>();
        QTest::newRow("true is no number") << QByteArray("true") << std::optional<qint64>();
    }
    void integer()
    {
        QFETCH(QByteArray, wire);
        QFETCH(std::optional<qint64>, expected);
        QCOMPARE(CheckedNumber::integer(fromWire(wire)), expected);
    }

    // 2^63 as a double lies just past Max and is refused; NaN and the infinities have no integer
    // value.
    void truncated()
    {
        QCOMPARE(CheckedNumber::truncated(1.9), std::optional<qint64>(1));
        QCOMPARE(CheckedNumber::truncated(9223372036854775808.0), std::nullopt);
        QCOMPARE(CheckedNumber::truncated(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
        QCOMPARE(CheckedNumber::truncated(-std::numeric_limits<double>::infinity()), std::nullopt);
    }

    void wholeNumber()
    {
        QCOMPARE(CheckedNumber::wholeNumber(fromWire("7")), std::optional<qint64>(7));
        // Unlike integer, a number with a fraction gives no value at all here.
        QCOMPARE(CheckedNumber::wholeNumber(fromWire("7.5")), std::nullopt);
    }

    // Results that overflow stick at the bound instead of wrapping: 0 - Min would be 2^63, so it
    // gives Max, as does Min * -1; toInt clamps a qint64 to the int range the same way.
    void arithmeticSaturates()
    {
        QCOMPARE(CheckedNumber::add(Max, 1), Max);
        QCOMPARE(CheckedNumber::add(Min, -1), Min);
        QCOMPARE(CheckedNumber::add(2, 3), qint64(5));
        QCOMPARE(CheckedNumber::subtract(Min, 1), Min);
        QCOMPARE(CheckedNumber::subtract(Max, -1), Max);
        QCOMPARE(CheckedNumber::subtract(0, Min), Max);
        QCOMPARE(CheckedNumber::multiply(Max, 2), Max);
        QCOMPARE(CheckedNumber::multiply(Max, -2), Min);
        QCOMPARE(CheckedNumber::multiply(Min, -1), Max);
        QCOMPARE(CheckedNumber::multiply(-4, 5), qint64(-20));
        QCOMPARE(CheckedNumber::toInt(Max), std::numeric_limits<int>::max());
        QCOMPARE(CheckedNumber::toInt(Min), std::numeric_limits<int>::min());
        QCOMPARE(CheckedNumber::toInt(-7), -7);
    }
};

QTEST_GUILESS_MAIN(TestCheckedNumber)
#include "TestCheckedNumber.moc"
