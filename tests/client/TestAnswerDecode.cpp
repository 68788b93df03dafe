#include "client/AnswerDecode.h"
#include "client/FetcherError.h"
#include "support/CallOutcome.h"
#include "support/TaskRunner.h"

#include <QThread>
#include <QtTest>
#include <atomic>

namespace {

// Where the last build ran, and what it was given. A build keeps no state of its own; these are the
// test's window into it.
std::atomic<QThread *> builtOn = nullptr;

qsizetype elementCount(const std::optional<QJsonValue> &json)
{
    builtOn = QThread::currentThread();
    if (!json || !json->isArray())
        throw FetcherError::runtimeError();
    return json->toArray().size();
}

// An array of `count` numbers padded with blanks to exactly `size` bytes.
QByteArray arrayOfSize(qsizetype size, int count)
{
    QByteArray body = "[";
    for (int i = 0; i < count; ++i)
        body += (i ? "," : "") + QByteArray::number(i);
    body += ']';
    return body.leftJustified(size, ' ');
}

} // namespace

class TestAnswerDecode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A long answer is read and built off the GUI thread, a short one in place; either way the caller
    // gets the same records, or the same failure.
    void decodes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("onWorker");
        QTest::addColumn<QString>("expected");
        const qsizetype limit = 64 * 1024;
        QTest::newRow("short") << arrayOfSize(limit - 1, 1000) << false << "ok:1000";
        QTest::newRow("long") << arrayOfSize(limit, 1000) << true << "ok:1000";
        QTest::newRow("short, failing") << QByteArray("{}") << false << "runtime";
        QTest::newRow("long, failing") << QByteArray(limit, 'x') << true << "runtime";
    }
    void decodes()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, onWorker);
        builtOn = nullptr;
        std::optional<qsizetype> count;
        QString got = outcome(AnswerDecode::decode<qsizetype>(body, &elementCount), &count);
        if (count)
            got += QLatin1Char(':') + QString::number(*count);
        QTEST(got, "expected");
        QVERIFY(builtOn.load() != nullptr);
        QCOMPARE(builtOn.load() != QThread::currentThread(), onWorker);
    }

    // The caller's coroutine goes on in its own thread, and only after its event loop has turned: what
    // was queued before the long answer came runs before the records land.
    void longAnswerResumesFromTheEventLoop()
    {
        bool turned = false;
        QThread *resumedOn = nullptr;
        bool turnedBeforeRecords = false;
        auto decoding = [&]() -> QCoro::Task<void> {
            QMetaObject::invokeMethod(this, [&] { turned = true; }, Qt::QueuedConnection);
            co_await AnswerDecode::decode<qsizetype>(arrayOfSize(64 * 1024, 1), &elementCount);
            turnedBeforeRecords = turned;
            resumedOn = QThread::currentThread();
        };
        runTask(decoding());
        QVERIFY(turnedBeforeRecords);
        QCOMPARE(resumedOn, QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(TestAnswerDecode)
#include "TestAnswerDecode.moc"
