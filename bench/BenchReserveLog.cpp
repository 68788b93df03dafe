// What the reservation log costs over a long session: 100,000 in-order "reserve-event"s through the fake
// relay into ReserveService, each of which adds a log line.
//  - memory: the process's resident size after the first 10,000 events and after all 100,000; the log
//    keeps its newest lines only, so the second should be about the first;
//  - time: the same events with the log view open (shown, following the newest line) against the view
//    closed (made but hidden, as the inspector keeps it). The open view should cost at most 2x.
// Events are sent in bursts of 10,000 by a relay in a thread of its own, each burst waited for before
// the next, so the relay's own buffers are the same size at every measurement. Sides alternate round by
// round; medians are printed with the spread.

#include "reserve/ReserveService.h"
#include "reserve/ui/ReserveLogView.h"
#include "support/FakeRealtimeServer.h"
#include "support/ResidentMemory.h"
#include "support/ServiceFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int Events = 100000;
constexpr int Burst = 10000;
constexpr int Rounds = 3;
const QString Channel = QStringLiteral("reserve-channel");
const QString Day = QStringLiteral("20240305");
const QDateTime Now = QDateTime::fromString(QStringLiteral("2024-03-05T00:00:00.000Z"), Qt::ISODateWithMs);

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "BenchReserveLog: %s\n", what);
    std::exit(1);
}

bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 120000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Version `version`: student n takes seat n of 100 on the first pass and gives it up on the next.
QJsonObject payload(int version)
{
    const int n = (version - 1) % 100;
    const bool giveUp = ((version - 1) / 100) % 2 == 1;
    QJsonObject p{{QStringLiteral("date"), Day},
                  {QStringLiteral("user"), QJsonObject{{QStringLiteral("student_id"), QString::number(20000 + n)},
                                                       {QStringLiteral("name"), QStringLiteral("학생%1").arg(n)}}},
                  {QStringLiteral("version"), version},
                  {QStringLiteral("seat"), QStringLiteral("a%1").arg(101 + n)}};
    if (giveUp)
        p.insert(QStringLiteral("type"), QStringLiteral("cancel"));
    return p;
}

// The relay, living in its own thread: everything it does is called there.
class RelayThread {
public:
    RelayThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        call([this] {
            m_relay = new FakeRealtimeServer;
            if (!m_relay->start())
                fail("the fake relay did not start");
        });
    }
    ~RelayThread()
    {
        call([this] { delete m_relay; });
        m_thread.quit();
        m_thread.wait();
    }
    FakeRealtimeServer &relay() { return *m_relay; }
    void call(const std::function<void()> &work) { QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection); }
    void send(int firstVersion, int count)
    {
        call([&] {
            for (int v = firstVersion; v < firstVersion + count; ++v)
                m_relay->sendEvent(Channel, QStringLiteral("reserve-event"), payload(v));
        });
    }
    int openConnections()
    {
        int open = 0;
        call([&] { open = m_relay->openConnectionCount(); });
        return open;
    }

private:
    QThread m_thread;
    QObject m_context;
    FakeRealtimeServer *m_relay = nullptr;
};

struct Run {
    qint64 nanoseconds = 0;
    qint64 residentAfterFirstBurst = 0;
    qint64 residentAtEnd = 0;
    qsizetype logLines = 0;
};

Run receive(RelayThread &relay, bool viewOpen)
{
    PusherClient::Options realtime;
    realtime.key = QStringLiteral("benchkey");
    realtime.host = relay.relay().host();
    realtime.extraCaCertificates = relay.relay().caCertificatePath();
    auto service = std::make_unique<ReserveService>(realtime, [] { return Now; });
    auto view = std::make_unique<ReserveLogView>(*service);
    view->resize(400, 600);
    if (viewOpen)
        view->show();
    service->connectRealtime();
    service->setSelectedDate(Day);
    service->setDate(Now);
    service->connectReserveChannel();
    if (!waitUntil([&] { return service->clientState() == ClientState::done; }))
        fail("the model did not load the day");

    Run run;
    QElapsedTimer timer;
    for (int sent = 0; sent < Events; sent += Burst) {
        timer.start();
        relay.send(sent + 1, Burst);
        if (!waitUntil([&] { return service->version() == sent + Burst; }))
            fail("the model missed events");
        run.nanoseconds += timer.nsecsElapsed();
        if (sent == 0)
            run.residentAfterFirstBurst = residentBytes();
    }
    run.residentAtEnd = residentBytes();
    run.logLines = service->logs().size();
    if (service->hasVersionConflict() || service->hasFatalVersionConflict())
        fail("the events were not applied in order");
    view.reset();
    service.reset();
    waitUntil([&] { return relay.openConnections() == 0; });
    return run;
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double ms(qint64 ns) { return double(ns) / 1e6; }
double mib(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("zarn.reserve.debug=false"));

    ServiceFixture fixture;
    RelayThread relay;
    const QJsonObject emptyDay{
        {QStringLiteral("available"), true},
        {QStringLiteral("time"), QJsonObject{{QStringLiteral("from"), QStringLiteral("2024-03-05T00:00:00.000Z")},
                                             {QStringLiteral("to"), QStringLiteral("2024-03-05T12:00:00.000Z")}}},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("data"), QJsonObject{}}, {QStringLiteral("version"), 0}}},
    };
    fixture.service().setAnswer("GET", "/api/v1/reservations/" + Day.toLatin1(), ScriptedAnswer::json(200, emptyDay));

    QList<qint64> closed;
    QList<qint64> open;
    QList<qint64> growth;
    Run last;
    for (int round = 0; round < Rounds; ++round) {
        const bool openFirst = round % 2 == 1;
        for (const bool viewOpen : {openFirst, !openFirst}) {
            const Run run = receive(relay, viewOpen);
            (viewOpen ? open : closed).append(run.nanoseconds);
            growth.append(run.residentAtEnd - run.residentAfterFirstBurst);
            last = run;
        }
    }
    const auto spread = [](const QList<qint64> &values) {
        const auto [low, high] = std::minmax_element(values.cbegin(), values.cend());
        return std::make_pair(ms(*low), ms(*high));
    };

    std::printf("reservation log: %d in-order events through the fake relay, in bursts of %d (median of %d)\n",
                Events, Burst, Rounds);
    std::printf("  log lines kept at the end        %9lld (at most %lld)\n", qint64(last.logLines),
                qint64(ReserveService::MaxLogLines));
    std::printf("  resident after %6d events     %9.1f MiB\n", Burst, mib(last.residentAfterFirstBurst));
    std::printf("  resident after %6d events     %9.1f MiB\n", Events, mib(last.residentAtEnd));
    std::printf("  growth over the last %d events  %9.1f MiB (median over all runs)\n", Events - Burst,
                mib(median(growth)));
    std::printf("  view closed                      %9.2f ms  (%.2f-%.2f)\n", ms(median(closed)), spread(closed).first,
                spread(closed).second);
    std::printf("  view open                        %9.2f ms  (%.2f-%.2f)\n", ms(median(open)), spread(open).first,
                spread(open).second);
    std::printf("  ratio open/closed                %9.2f\n", double(median(open)) / double(median(closed)));
    return 0;
}
