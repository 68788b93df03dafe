/*
 * Checks outRequestStatusLabel against a fixed current time. The function turns a request's status
 * code, share value and optional start and end times into a title, symbol and color. rules_data
 * holds one row per rule, and rules builds a minimal record from each row and compares the three
 * outputs. The rows fix the rule order: status -1 is rejected whatever the dates, a missing date
 * means a new request, and otherwise the result depends on whether now has reached the start and
 * then the end.
 */
#include "outrequest/OutRequestStatusLabel.h"

#include <QtTest>

// QTest columns of these types need them registered as metatypes, or addColumn and QFETCH would
// not compile.
Q_DECLARE_METATYPE(OutStatusLabel::Color)
Q_DECLARE_METATYPE(std::optional<QDateTime>)

class TestOutStatusLabel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rules_data()
    {
        QTest::addColumn<qint64>("status");
        QTest::addColumn<qint64>("share");
        QTest::addColumn<std::optional<QDateTime>>("start");
        QTest::addColumn<std::optional<QDateTime>>("end");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<OutStatusLabel::Color>("color");

        using C = OutStatusLabel::Color;
        // A fixed UTC instant keeps the rows independent of the clock, with past and future one
        // hour either side; rules must use the same value.
        const QDateTime now(QDate(2024, 3, 4), QTime(11, 0), Qt::UTC);
        const std::optional<QDateTime> none;
        const std::optional<QDateTime> past = now.addSecs(-3600);
        const std::optional<QDateTime> future = now.addSecs(3600);
        const std::optional<QDateTime> atNow = now;

        QTest::newRow("rejected wins over missing dates") << qint64(-1) << qint64(2) << none << none << "거부됨"
                                                          << "nosign" << C::Red;
        QTest::newRow("rejected wins over passed dates") << qint64(-1) << qint64(0) << past << past << "거부됨"
                                                         << "nosign" << C::Red;
        // With either date missing the new-request label wins even for status 1, so the date check
        // comes before approval.
        QTest::newRow("no end") << qint64(1) << qint64(0) << future << none << "새 신청" << "plus" << C::Primary;
        QTest::newRow("no start") << qint64(0) << qint64(0) << none << future << "새 신청" << "plus" << C::Primary;
        // Before the start, a waiting request's symbol follows share: 2 gives the globe and 1 the
        // filled circle.
        QTest::newRow("waiting, public") << qint64(0) << qint64(2) << future << future << "승인 대기중" << "globe"
                                         << C::Primary;
        QTest::newRow("waiting, by link") << qint64(0) << qint64(1) << future << future << "승인 대기중"
                                          << "smallcircle.filled.circle" << C::Primary;
        // A start equal to now still counts as not started, so the request is waiting rather than
        // timed out.
        QTest::newRow("waiting, start == now") << qint64(0) << qint64(1) << atNow << future << "승인 대기중"
                                               << "smallcircle.filled.circle" << C::Primary;
        // Statuses 1 and 2 both read as approved before the start.
        QTest::newRow("approved before start") << qint64(1) << qint64(0) << future << future << "승인됨"
                                               << "checkmark.circle.fill" << C::Green;
        QTest::newRow("approved, start == now") << qint64(2) << qint64(0) << atNow << future << "승인됨"
                                                << "checkmark.circle.fill" << C::Green;
        // Once the start has passed, a request still at status 0 is timed out, in red.
        QTest::newRow("waiting after start: timed out") << qint64(0) << qint64(2) << past << past << "시간 초과"
                                                        << "clock.fill" << C::Red;
        QTest::newRow("approved, end passed") << qint64(1) << qint64(0) << past << past << "완료됨"
                                              << "checkmark.circle.fill" << C::Purple;
        // The end must be strictly past to count as finished; an end equal to now is still in
        // progress.
        QTest::newRow("approved, end == now: in progress") << qint64(1) << qint64(0) << past << atNow << "진행 중"
                                                           << "play.fill" << C::Green;
        QTest::newRow("approved, in progress") << qint64(1) << qint64(1) << past << future << "진행 중"
                                               << "play.fill" << C::Green;
        // Status -2 is not treated as rejected: it waits before the start and finishes after the
        // end like an approved request.
        QTest::newRow("below -1 waits before the start") << qint64(-2) << qint64(0) << future << future
                                                         << "승인 대기중" << "smallcircle.filled.circle" << C::Primary;
        QTest::newRow("below -1 follows the end after the start") << qint64(-2) << qint64(0) << past << past
                                                                  << "완료됨" << "checkmark.circle.fill"
                                                                  << C::Purple;
    }

    void rules()
    {
        QFETCH(qint64, status);
        QFETCH(qint64, share);
        QFETCH(std::optional<QDateTime>, start);
        QFETCH(std::optional<QDateTime>, end);
        // Must equal the now in rules_data, or past, future and atNow would no longer sit where
        // the row names say.
        const QDateTime now(QDate(2024, 3, 4), QTime(11, 0), Qt::UTC);

        // A local struct with only the dates, status and share is all that is handed to
        // outRequestStatusLabel here.
        struct Row {
            std::optional<QDateTime> startDate;
            std::optional<QDateTime> endDate;
            qint64 status;
            qint64 share;
        } row{start, end, status, share};
        const OutStatusLabel label = outRequestStatusLabel(row, now);
        QTEST(label.title, "title");
        QTEST(label.symbol, "symbol");
        QTEST(label.color, "color");
    }
};

QTEST_MAIN(TestOutStatusLabel)
#include "TestOutStatusLabel.moc"
