// The reservation log as the student reads it: where it stays while lines arrive, the divider under
// each line, tooltips, sideways reach, and a long notice from the relay.

#include "../ReserveTestData.h"
#include "reserve/ui/FrameThrottle.h"
#include "reserve/ui/ReserveLogDelegate.h"
#include "reserve/ui/ReserveLogModel.h"
#include "reserve/ui/ReserveLogView.h"
#include "reserve/ui/ReserveDetailView.h"
#include "reserve/ui/ReserveView.h"
#include "client/SettingsKeys.h"
#include "support/FakeRealtimeServer.h"
#include "support/ResidentMemory.h"
#include "support/QueuedWork.h"
#include "support/ResponsivenessProbe.h"
#include "support/ServiceFixture.h"
#include "support/TestCertificates.h"
#include "support/ThreadedRelay.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QFontDatabase>

#include <QFontMetrics>
#include <QJsonDocument>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace ReserveTestData;
using namespace std::chrono_literals;

namespace {

QString notice(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("message"), text}}).toJson());
}

// What a tooltip shows of its text: QToolTip's label renders it as markup when it looks like markup.
QString shownTooltip(const QString &text)
{
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// Counts the events of one type that reach a widget.
class EventCounter : public QObject {
public:
    EventCounter(QObject *watched, QEvent::Type type, std::function<void()> counted)
        : m_type(type), m_counted(std::move(counted))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            m_counted();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_counted;
};

// Runs everything already queued on the GUI thread, the view's own queued work included: a call
// queued now runs after it.
bool settleQueued() { return runQueuedWork(5000); }

// How long a flood of notices may take to arrive: a busy machine's minute, several under the sanitizers.
// Both rows' waits fit inside the test's own limit (tests/reserve/CMakeLists.txt, scaled there alike).
#if defined(__SANITIZE_ADDRESS__)
constexpr int FloodWaitMs = 600'000;
#else
constexpr int FloodWaitMs = 120'000;
#endif

} // namespace

class TestReserveLogView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    const QDateTime m_now = QDateTime::fromString(QStringLiteral("2024-03-05T03:00:00.000Z"), Qt::ISODateWithMs);

    struct Shown {
        std::unique_ptr<ReserveService> service;
        std::unique_ptr<ReserveLogView> view;
        QListView *list() const { return view->list(); }
        QScrollBar *bar() const { return list()->verticalScrollBar(); }
        QString topLine() const { return list()->indexAt(QPoint(4, 1)).data().toString(); }
        void add(int lines, const QString &prefix = QStringLiteral("line "))
        {
            for (int i = 0; i < lines; ++i)
                service->handleMessageEvent(notice(prefix + QString::number(service->droppedLogLines() +
                                                                            service->logs().size())));
        }
        // The view has laid out every row it holds (asking for the last row's place runs a layout that
        // is due, as painting would).
        bool laidOut() const
        {
            const int rows = view->model()->rowCount();
            if (rows == 0)
                return true;
            const int content = rows * view->model()->rowSize().height();
            return !list()->visualRect(view->model()->index(rows - 1)).isEmpty() &&
                   bar()->maximum() == std::max(0, content - list()->viewport()->height());
        }
    };

    Shown show(PusherClient::Options realtime = offlineRealtime())
    {
        Shown shown;
        shown.service = std::make_unique<ReserveService>(realtime, [this] { return m_now; });
        shown.view = std::make_unique<ReserveLogView>(*shown.service);
        shown.view->resize(400, 500);
        shown.view->show();
        if (!QTest::qWaitForWindowExposed(shown.view.get()))
            QTest::qFail("the log view was never exposed", __FILE__, __LINE__);
        return shown;
    }

    // Whether the loop kept turning, by the wall clock (a blocked thread counts), within a bound that only
    // a thread that stops fails. Both clocks are printed.
    static bool answered(const ResponsivenessProbe &probe)
    {
        using std::chrono::duration_cast, std::chrono::milliseconds;
        const milliseconds wall = duration_cast<milliseconds>(probe.longestWallGap());
        qInfo("the loop's longest stand-still: %lld ms wall time, %lld ms of this thread's CPU time",
              qint64(wall.count()), qint64(duration_cast<milliseconds>(probe.longestCpuGap()).count()));
        return wall < ResponsivenessProbe::Allowed;
    }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }

    // Someone who scrolled up to read keeps reading the same line while new lines arrive, also once
    // the log is full and the oldest lines leave; at the end, the log follows the new lines.
    void logStaysWhereTheUserScrolled_data()
    {
        QTest::addColumn<int>("before");
        QTest::newRow("log growing") << 200;
        QTest::newRow("log full, oldest lines dropped") << 10000;
    }
    void logStaysWhereTheUserScrolled()
    {
        QFETCH(int, before);
        Shown shown = show();
        shown.add(before);
        WAIT_VERIFY(shown.laidOut() && shown.view->isAtEnd() && shown.bar()->maximum() > 0);
        QVERIFY(shown.topLine() != QString());

        shown.bar()->setValue(shown.bar()->maximum() / 2);
        const QString reading = shown.topLine();
        shown.add(30);
        QCOMPARE(shown.service->droppedLogLines() > 0, before + 30 > 10000); // the log keeps 10,000 lines
        QVERIFY(settleQueued()); // a follow to the end would have been queued before this
        WAIT_VERIFY(shown.laidOut());
        QCOMPARE(shown.topLine(), reading);
        QVERIFY(!shown.view->isAtEnd());

        // Back at the end: the newest line comes into view, and the one after it too.
        shown.bar()->setValue(shown.bar()->maximum());
        shown.add(30, QStringLiteral("newest "));
        const auto last = [&] { return shown.view->model()->index(shown.view->model()->rowCount() - 1); };
        WAIT_VERIFY(last().data().toString().contains(QStringLiteral("newest")));
        WAIT_VERIFY(shown.laidOut() && shown.view->isAtEnd() &&
                    shown.list()->viewport()->rect().contains(shown.list()->visualRect(last())));
    }

    // At the end, the log stays at its end when it gets shorter (the window made smaller), so the newest
    // line does not slip out of view below it.
    void newestLineStaysInViewWhenTheLogShrinks()
    {
        Shown shown = show();
        shown.add(200);
        WAIT_VERIFY(shown.laidOut() && shown.view->isAtEnd() && shown.bar()->maximum() > 0);
        shown.view->resize(400, 300);
        const QModelIndex last = shown.view->model()->index(shown.view->model()->rowCount() - 1);
        WAIT_VERIFY(shown.laidOut() && shown.list()->viewport()->height() < 300);
        QVERIFY(shown.view->isAtEnd());
        QVERIFY(shown.list()->viewport()->rect().contains(shown.list()->visualRect(last)));
    }

    // A log opened again on a day that already has lines shows the newest one, and follows what comes.
    void logOpensAtTheNewestLine()
    {
        Shown shown;
        shown.service = std::make_unique<ReserveService>(offlineRealtime(), [this] { return m_now; });
        shown.add(200);
        shown.view = std::make_unique<ReserveLogView>(*shown.service);
        shown.view->resize(400, 500);
        shown.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.view.get()));
        const auto lastShown = [&] {
            const QModelIndex last = shown.view->model()->index(shown.view->model()->rowCount() - 1);
            return shown.list()->viewport()->rect().contains(shown.list()->visualRect(last));
        };
        WAIT_VERIFY(shown.bar()->maximum() > 0 && shown.view->isAtEnd() && lastShown());

        shown.add(30, QStringLiteral("newest "));
        QVERIFY(settleQueued());
        WAIT_VERIFY(shown.view->isAtEnd() && lastShown());
    }

    // The log as the window shows it: made hidden in a day screen's inspector and shown by "로그 보기", on
    // the first day screen and on every later one (back to "‹ 자습 신청", the day again), and each time
    // the inspector opens again, also after the reader scrolled back. Each time it opens at its newest
    // line and follows what arrives.
    void logInTheInspectorOpensAtTheNewestLine()
    {
        Settings::displayImage.set(false);
        ReserveService service(offlineRealtime(), [this] { return m_now; });
        ReserveView page(false, service, m_now, m_now.addSecs(86400), m_now.addSecs(-86400), ReserveSettings());
        page.resize(1200, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        int added = 0;
        const auto add = [&](int lines) {
            for (int i = 0; i < lines; ++i)
                service.handleMessageEvent(notice(QStringLiteral("line %1").arg(added++)));
        };
        // The newest line is the last row, and it is in view.
        const auto newestInView = [&](ReserveLogView *log) {
            const QModelIndex last = log->model()->index(log->model()->rowCount() - 1);
            return last.data().toString().endsWith(QStringLiteral("line %1").arg(added - 1)) && log->isAtEnd() &&
                   log->list()->viewport()->rect().contains(log->list()->visualRect(last));
        };
        add(200);
        for (int screen = 1; screen <= 2; ++screen) {
            page.choose(QStringLiteral("20240305"));
            ReserveDetailView *detail = page.detail();
            QVERIFY(detail);
            auto *logButton = detail->findChild<QPushButton *>(QStringLiteral("logButton"));
            for (int opened = 1; opened <= 2; ++opened) {
                const QString round = QStringLiteral("day screen %1, opened %2 times").arg(screen).arg(opened);
                logButton->click();
                QVERIFY(detail->isConsolePresented());
                ReserveLogView *log = detail->logView();
                QVERIFY2(waitUntil([&] { return newestInView(log); }), qPrintable(round));
                add(30);
                QVERIFY(settleQueued());
                QVERIFY2(waitUntil([&] { return newestInView(log); }), qPrintable(round + QStringLiteral(", lines added")));
                // The reader scrolls back to the first line; the next opening starts at the newest again.
                log->list()->verticalScrollBar()->setValue(0);
                QVERIFY(!log->isAtEnd());
                logButton->click();
                QVERIFY(!detail->isInspectorPresented());
                add(5); // lines arrive while the log is closed
            }
            page.choose(std::nullopt);
        }
    }

    // Korean and Latin text of a line come from one fixed-width face, so no line reads bolder than the next.
    void logFontHasHangul()
    {
        if (QFontDatabase::families(QFontDatabase::Korean).isEmpty())
            QSKIP("this machine has no font with Korean glyphs (fonts-noto-cjk): nothing to choose from");
        Shown shown = show();
        shown.add(1);
        WAIT_VERIFY(shown.view->model()->rowCount() == 1); // the rows follow the log at the next frame
        for (const QFont &font : {shown.view->model()->font(),
                                  shown.view->model()->index(0).data(Qt::FontRole).value<QFont>()}) {
            const QFontInfo used(font);
            QVERIFY2(QFontDatabase::writingSystems(used.family()).contains(QFontDatabase::Korean),
                     qPrintable(used.family()));
            const QFontMetrics metrics(font);
            QVERIFY(metrics.inFont(QChar(u'좌')));
            // Fixed width: a stamp's digits and letters line up from one line to the next.
            for (const QChar c : QStringLiteral("[]0123456789.:ilMW"))
                QCOMPARE(metrics.horizontalAdvance(c), metrics.horizontalAdvance(QLatin1Char('0')));
        }
    }

    // Each line has a gray divider under it, across the whole width of the log.
    void dividerUnderEachLine()
    {
        Shown shown = show();
        shown.add(3);
        WAIT_VERIFY(shown.laidOut() && !shown.view->showsEmptyText());
        const QImage image = shown.list()->viewport()->grab().toImage();
        const int right = shown.list()->viewport()->width() - 2;
        for (int row = 0; row < 3; ++row) {
            const QRect rect = shown.list()->visualRect(shown.view->model()->index(row));
            QCOMPARE(image.pixelColor(rect.left() + 1, rect.bottom()), ReserveLogDelegate::dividerColor());
            QCOMPARE(image.pixelColor(right, rect.bottom()), ReserveLogDelegate::dividerColor());
            QCOMPARE(image.pixelColor(right, rect.top() + 1), QColor(Qt::black));
        }
    }

    // A tooltip shows the line as it was written, whatever in it looks like markup or an entity.
    void tooltipShowsTheLineAsWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("ampersand") << "A&B";
        QTest::newRow("quote") << "O\"Neil";
        QTest::newRow("entity") << "&amp;";
        QTest::newRow("tag") << "<b>굵게</b>";
        QTest::newRow("two spaces") << "a  b";
        QTest::newRow("long, wrapped") << QString(300, u'x') + QStringLiteral(" A&B  <i>");
    }
    void tooltipShowsTheLineAsWritten()
    {
        QFETCH(QString, name);
        Shown shown = show();
        shown.service->handleMessageEvent(notice(name));
        WAIT_VERIFY(shown.laidOut() && !shown.view->showsEmptyText());
        const QString line = shown.service->logs().constLast().text;
        QVERIFY(line.endsWith(name));

        const QRect rect = shown.list()->visualRect(shown.view->model()->index(0));
        QHelpEvent help(QEvent::ToolTip, rect.center(), shown.list()->viewport()->mapToGlobal(rect.center()));
        QCoreApplication::sendEvent(shown.list()->viewport(), &help);
        QCOMPARE(shownTooltip(QToolTip::text()), line);
        QToolTip::hideText();
    }

    // A line wider than the log is reachable by scrolling sideways, even after many narrower lines.
    void longLineReachableSideways()
    {
        Shown shown = show();
        shown.add(50);
        shown.service->handleMessageEvent(notice(QString(300, u'x') + QStringLiteral("끝")));
        shown.add(50);
        const QString wide = shown.service->logs().at(50).text;
        // The rows follow the log at the next frame; the viewport has its width once they show.
        WAIT_VERIFY(shown.laidOut() && !shown.view->showsEmptyText());
        const int needed = QFontMetrics(shown.view->model()->font()).horizontalAdvance(wide) -
                           shown.list()->viewport()->width();
        QVERIFY(needed > 0);
        WAIT_VERIFY(shown.laidOut() && shown.list()->horizontalScrollBar()->maximum() >= needed);
    }

    // A notice of an eighth of a megabyte from the relay: stored cut, shown without stalling the window
    // (the GUI thread keeps turning its loop) and without taking memory by the hundred megabytes.
    void longNoticeFromTheRelay()
    {
        FakeRealtimeServer relay;
        QVERIFY(relay.start());
        PusherClient::Options realtime;
        realtime.key = QStringLiteral("testkey");
        realtime.host = relay.host();
        realtime.extraCaCertificates = TestCertificates::caCertificatePath();
        Shown shown = show(realtime);
        shown.service->connectRealtime();
        shown.service->connectReserveChannel();
        WAIT_COMPARE(relay.subscriberCount(QStringLiteral("reserve-channel")), 1);
        WAIT_VERIFY(settleQueued() && shown.laidOut());
        shown.list()->viewport()->grab(); // the log's fonts are loaded before the probe starts

        const qint64 before = residentBytes();
        const int lines = int(shown.service->logs().size());
        QString text;
        while (text.size() < 128 * 1024)
            text += QStringLiteral("공지 사항 notice ");
        ResponsivenessProbe probe;
        relay.sendEvent(QStringLiteral("reserve-channel"), QStringLiteral("message-event"),
                        QJsonObject{{QStringLiteral("message"), text}});
        // The notice's own line: the day's load may add its line around it.
        const auto noticeLine = [&]() -> std::optional<QString> {
            const QList<ReserveLog> &logs = shown.service->logs();
            for (qsizetype i = lines; i < logs.size(); ++i) {
                if (logs.at(i).text.contains(QStringLiteral("] 서버 공지: ")))
                    return logs.at(i).text;
            }
            return std::nullopt;
        };
        WAIT_VERIFY(noticeLine().has_value());
        WAIT_VERIFY(settleQueued() && shown.laidOut() && shown.view->isAtEnd());
        shown.list()->viewport()->grab(); // painted with the long line in view
        QVERIFY(answered(probe));

        const QString stored = *noticeLine();
        QCOMPARE(stored.size(), QStringLiteral("[03/05 12:00:00.000] ").size() + 1000);
        QVERIFY(stored.contains(QStringLiteral("] 서버 공지: 공지 사항 notice")));
        QVERIFY(stored.endsWith(u'…'));
        QCOMPARE(shown.service->lastMessage(), text);
        QVERIFY2(residentBytes() - before < 64 * 1024 * 1024,
                 qPrintable(QStringLiteral("grew by %1 MiB").arg((residentBytes() - before) >> 20)));
    }

    // A busy relay: 50,000 ordinary notices of about 900 characters, as fast as the relay can send them,
    // far faster than the window handles them. What the product bounds holds however busy the machine is:
    // each turn of the loop handles at most FramesPerTurn frames, what waits stays within the client's
    // bounds (past them it falls behind and reconnects), and the log follows at most once a turn and once a
    // display frame, laid out and painted then, whether the view is closed (made but hidden, as the
    // inspector keeps it behind the seat map) or open. A closed log measures none of its lines; an open
    // one still reaches sideways to the end of the widest. The window's stand-still is held here only in
    // wall time, against a bound that a stopped thread fails; its milliseconds are BenchReserveFlood's.
    void floodOfNoticesKeepsTheWindowAnswering_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("notices");
        // Sent at once: all of them (a flood, which the client may fall behind), or a batch at a time, the
        // next once the last has arrived (a pace the window keeps up with).
        QTest::addColumn<int>("batch");
        QTest::newRow("log view closed") << false << 50000 << 50000;
        QTest::newRow("log view open") << true << 50000 << 50000;
        // Past the log's 10,000 lines, so that it shows which it keeps.
        QTest::newRow("log view open, at a pace it keeps up with") << true << 10500 << 500;
    }
    void floodOfNoticesKeepsTheWindowAnswering()
    {
        QFETCH(bool, open);
        QFETCH(int, notices);
        QFETCH(int, batch);
        ThreadedRelay relay;
        QVERIFY(relay.isStarted());
        PusherClient::Options realtime;
        realtime.key = QStringLiteral("testkey");
        realtime.host = relay.relay().host();
        realtime.extraCaCertificates = relay.relay().caCertificatePath();
        ReserveService service(realtime, [this] { return m_now; });
        ReserveLogView view(service);
        view.resize(400, 500);
        if (open) {
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
        }
        service.connectRealtime();
        service.connectReserveChannel();
        WAIT_COMPARE(relay.subscribers(QStringLiteral("reserve-channel")), 1);
        WAIT_VERIFY(settleQueued());
        view.list()->viewport()->grab(); // the log's fonts are loaded before the flood

        // Counted between two turns of the loop (a zero timer, as the window's repaints and input are).
        struct Counts {
            int handled = 0, syncs = 0, paints = 0;
        } turn, most;
        int syncs = 0;
        int paints = 0;
        qsizetype mostFrames = 0;
        qint64 mostBytes = 0;
        bool fellBehind = false;
        PusherClient &client = *service.pusher();
        client.bind(QStringLiteral("message-event"), [&](const PusherEvent &) { ++turn.handled; });
        connect(&client, &PusherClient::fellBehind, this, [&] { fellBehind = true; });
        connect(view.model(), &QAbstractItemModel::rowsInserted, this, [&] { ++turn.syncs, ++syncs; });
        EventCounter painted(view.list()->viewport(), QEvent::Paint, [&] { ++turn.paints, ++paints; });
        QTimer turns;
        connect(&turns, &QTimer::timeout, this, [&] {
            most.handled = std::max(most.handled, turn.handled);
            most.syncs = std::max(most.syncs, turn.syncs);
            most.paints = std::max(most.paints, turn.paints);
            mostFrames = std::max(mostFrames, client.backlogFrames());
            mostBytes = std::max(mostBytes, client.backlogBytes());
            turn = {};
        });
        turns.start(0);

        // Each notice is made in the relay's thread as it is sent: the test holds none of them. This thread
        // waits meanwhile, so the flood is there before it reads; only then do the clocks start.
        const auto text = [](int n) {
            QString notice = QStringLiteral("공지 %1: ").arg(n);
            while (notice.size() < 900)
                notice += QStringLiteral("reading room notice 열람실 안내 ");
            return notice.left(900);
        };
        const auto send = [&](int from, int to) {
            relay.call([&] {
                for (int n = from; n < to; ++n)
                    relay.relay().sendEvent(QStringLiteral("reserve-channel"), QStringLiteral("message-event"),
                                            QJsonObject{{QStringLiteral("message"), text(n)}});
            });
        };
        int sent = std::min(batch, notices);
        send(0, sent);
        ResponsivenessProbe probe;
        QElapsedTimer elapsed;
        elapsed.start();
        for (;;) {
            QVERIFY(waitUntil([&] { return fellBehind || service.lastMessage() == text(sent - 1); }, FloodWaitMs));
            if (fellBehind || sent == notices)
                break;
            const int next = std::min(sent + batch, notices);
            send(sent, next);
            sent = next;
        }
        WAIT_VERIFY(settleQueued());
        turns.stop();
        const qint64 frames = elapsed.elapsed() / FrameThrottle::Frame.count() + 2;

        qInfo("%s; at most %d frames handled, %d log syncs and %d paints in a turn; %lld frames (%lld bytes) "
              "waited at most; %d syncs and %d paints in %lld ms",
              fellBehind ? "the client fell behind" : "every notice arrived", most.handled, most.syncs, most.paints,
              qint64(mostFrames), mostBytes, syncs, paints, qint64(elapsed.elapsed()));
        QVERIFY2(most.handled <= PusherClient::FramesPerTurn, qPrintable(QString::number(most.handled)));
        QVERIFY2(mostFrames <= realtime.maxBacklogFrames, qPrintable(QString::number(mostFrames)));
        QVERIFY2(mostBytes <= realtime.maxBacklogBytes, qPrintable(QString::number(mostBytes)));
        QVERIFY(most.syncs <= 1);
        QVERIFY(most.paints <= 1);
        // At most once a display frame: a bound the wall time only loosens on a slow machine.
        QVERIFY2(syncs <= frames, qPrintable(QStringLiteral("%1 syncs in %2 frames").arg(syncs).arg(frames)));
        QVERIFY2(paints <= frames, qPrintable(QStringLiteral("%1 paints in %2 frames").arg(paints).arg(frames)));
        QVERIFY(answered(probe));
        if (batch < notices)
            QVERIFY(!fellBehind);

        if (fellBehind) {
            // Said in the log, which keeps its newest lines only.
            QVERIFY(std::any_of(service.logs().cbegin(), service.logs().cend(), [](const ReserveLog &line) {
                return line.text.contains(QStringLiteral("빨리 와서 연결을 다시 맺습니다"));
            }));
            QVERIFY(service.logs().size() <= ReserveService::MaxLogLines);
        } else {
            // The log keeps its newest 10,000 lines.
            QCOMPARE(service.logs().size(), 10000);
            QVERIFY(service.logs().constFirst().text.endsWith(QStringLiteral("서버 공지: ") + text(notices - 10000)));
            QVERIFY(service.logs().constLast().text.endsWith(QStringLiteral("서버 공지: ") + text(notices - 1)));
        }
        const int widest = QFontMetrics(view.model()->font()).horizontalAdvance(service.logs().constLast().text);
        if (open)
            WAIT_VERIFY(view.model()->rowSize().width() >= widest);
        else
            QCOMPARE(view.model()->rowSize().width(), 0);
    }
};

QTEST_MAIN(TestReserveLogView)
#include "TestReserveLogView.moc"
