// How much the reservation model adds on top of what it cannot avoid:
//  - a burst of in-order "reserve-event"s through the fake relay into ReserveService, beside a bare websocket
//    that receives the same frames and parses each frame and its data (the JSON inside the frame);
//  - the snapshot of every seat of the primary layout read and applied, beside a bare parse of the same JSON.
// The relay runs in a thread of its own and has queued the whole burst before the clock starts, so the
// sender's work is in neither timed region. Each floor is measured in the same run; the ratios are what
// to watch, and the model's should stay at most 2.

#include "client/JsonRead.h"
#include "client/ReserveConfig.h"
#include "reserve/ReserveService.h"
#include "support/FakeRealtimeServer.h"
#include "support/ServiceFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSslConfiguration>
#include <QThread>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int Events = 10000;
constexpr int Rounds = 5;
constexpr int SnapshotRuns = 200;
const QString Channel = QStringLiteral("reserve-channel");
const QString Day = QStringLiteral("20240305");
const QDateTime Now = QDateTime::fromString(QStringLiteral("2024-03-05T00:00:00.000Z"), Qt::ISODateWithMs);

// Runs the event loop until `done` holds; false after a minute.
bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "BenchReserveEvents: %s\n", what);
    std::exit(1);
}

QJsonObject student(int n)
{
    return QJsonObject{{QStringLiteral("student_id"), QString::number(20000 + n)},
                       {QStringLiteral("name"), QStringLiteral("학생%1").arg(n)},
                       {QStringLiteral("sex"), n % 2 ? QStringLiteral("m") : QStringLiteral("f")}};
}

// Versions 1…Events: seats of the primary layout taken in layout order, given up on the next pass.
QList<QJsonObject> eventPayloads()
{
    const QStringList &seats = ReserveConfig::allSeatIds();
    QList<QJsonObject> payloads;
    payloads.reserve(Events);
    for (int i = 0; i < Events; ++i) {
        const int seatIndex = i % int(seats.size());
        const bool giveUp = (i / seats.size()) % 2 == 1;
        QJsonObject p{{QStringLiteral("date"), Day},
                      {QStringLiteral("user"), student(seatIndex)},
                      {QStringLiteral("version"), i + 1},
                      {QStringLiteral("seat"), seats.at(seatIndex)}};
        if (giveUp)
            p.insert(QStringLiteral("type"), QStringLiteral("cancel"));
        payloads.append(p);
    }
    return payloads;
}

QByteArray fullSnapshot()
{
    QJsonObject seats;
    QHash<QString, int> areas;
    int n = 0;
    for (const QString &seat : ReserveConfig::allSeatIds()) {
        seats.insert(seat, student(n++));
        ++areas[seat.left(2)];
    }
    QJsonArray areaCounts;
    for (auto it = areas.cbegin(); it != areas.cend(); ++it)
        areaCounts.append(QJsonObject{{QStringLiteral("area_name"), it.key()}, {QStringLiteral("occupied"), it.value()}});
    const QJsonObject snapshot{
        {QStringLiteral("available"), true},
        {QStringLiteral("time"), QJsonObject{{QStringLiteral("from"), QStringLiteral("2024-03-05T00:00:00.000Z")},
                                             {QStringLiteral("to"), QStringLiteral("2024-03-05T12:00:00.000Z")}}},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("data"), seats},
                                             {QStringLiteral("areaCountData"), areaCounts},
                                             {QStringLiteral("version"), 0}}},
        {QStringLiteral("user_info"), QJsonObject{{QStringLiteral("student_id"), QStringLiteral("20000")}}},
        {QStringLiteral("limit"), 10},
    };
    return QJsonDocument(snapshot).toJson(QJsonDocument::Compact);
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
    // Runs `work` in the relay's thread and waits for it.
    void call(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }
    // Hands every event to the relay and returns once it has framed and queued them all.
    void queueBurst(const QList<QJsonObject> &payloads)
    {
        call([this, &payloads] {
            for (const QJsonObject &payload : payloads)
                m_relay->sendEvent(Channel, QStringLiteral("reserve-event"), payload);
        });
    }
    int openConnections()
    {
        int open = 0;
        call([this, &open] { open = m_relay->openConnectionCount(); });
        return open;
    }

private:
    QThread m_thread;
    QObject m_context;
    FakeRealtimeServer *m_relay = nullptr;
};

PusherClient::Options relayOptions(const FakeRealtimeServer &relay)
{
    PusherClient::Options o;
    o.key = QStringLiteral("benchkey");
    o.host = relay.host();
    o.extraCaCertificates = relay.caCertificatePath();
    return o;
}

// The floor: a websocket subscribed to the channel that parses each frame and the data inside it.
qint64 bareReceive(RelayThread &relay, const QList<QJsonObject> &payloads)
{
    QWebSocket socket;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(relay.relay().caCertificatePath());
    socket.setSslConfiguration(ssl);
    int received = 0;
    bool established = false;
    bool subscribed = false;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [&](const QString &text) {
        if (!subscribed) {
            established = established || text.contains(QStringLiteral("pusher:connection_established"));
            subscribed = text.contains(QStringLiteral("pusher_internal:subscription_succeeded"));
            return;
        }
        const QJsonDocument frame = QJsonDocument::fromJson(text.toUtf8());
        const QJsonDocument data =
            QJsonDocument::fromJson(frame.object().value(QStringLiteral("data")).toString().toUtf8());
        if (data.object().value(QStringLiteral("version")).toInt() > 0)
            ++received;
    });
    socket.open(QUrl(QStringLiteral("wss://%1/app/benchkey?protocol=7&client=bench&version=1").arg(relay.relay().host())));
    if (!waitUntil([&] { return established; }))
        fail("the bare websocket was not established");
    socket.sendTextMessage(QStringLiteral(R"({"event":"pusher:subscribe","data":{"channel":"reserve-channel"}})"));
    if (!waitUntil([&] { return subscribed; }))
        fail("the bare websocket was not subscribed");

    relay.queueBurst(payloads);
    QElapsedTimer timer;
    timer.start();
    if (!waitUntil([&] { return received == Events; }))
        fail("the bare websocket missed events");
    const qint64 elapsed = timer.nsecsElapsed();
    socket.close();
    waitUntil([&] { return relay.openConnections() == 0; });
    return elapsed;
}

// The model: connected, the day chosen and its (empty) snapshot loaded, then the same burst.
qint64 serviceReceive(RelayThread &relay, const QList<QJsonObject> &payloads)
{
    auto service = std::make_unique<ReserveService>(relayOptions(relay.relay()), [] { return Now; });
    service->connectRealtime();
    service->setSelectedDate(Day);
    service->setDate(Now);
    service->connectReserveChannel();
    if (!waitUntil([&] { return service->clientState() == ClientState::done; }))
        fail("the model did not load the day");

    relay.queueBurst(payloads);
    QElapsedTimer timer;
    timer.start();
    if (!waitUntil([&] { return service->version() == Events; }))
        fail("the model missed events");
    const qint64 elapsed = timer.nsecsElapsed();
    if (service->hasVersionConflict() || service->hasFatalVersionConflict())
        fail("the burst was not applied in order");
    service.reset();
    waitUntil([&] { return relay.openConnections() == 0; });
    return elapsed;
}

// Median, lowest and highest of the runs.
struct Spread {
    qint64 median = 0, lowest = 0, highest = 0;
};

Spread spread(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    const qint64 middle = n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
    return {middle, values.first(), values.last()};
}

double ms(qint64 ns) { return double(ns) / 1e6; }

void printLine(const char *what, const Spread &s, int decimals)
{
    std::printf("  %-31s %9.*f ms  (%.*f–%.*f)\n", what, decimals, ms(s.median), decimals, ms(s.lowest), decimals,
                ms(s.highest));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("zarn.reserve.debug=false"));

    ServiceFixture fixture;
    RelayThread relay;

    // An empty day of version 0: the burst starts at version 1.
    const QJsonObject emptyDay{
        {QStringLiteral("available"), true},
        {QStringLiteral("time"), QJsonObject{{QStringLiteral("from"), QStringLiteral("2024-03-05T00:00:00.000Z")},
                                             {QStringLiteral("to"), QStringLiteral("2024-03-05T12:00:00.000Z")}}},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("data"), QJsonObject{}}, {QStringLiteral("version"), 0}}},
    };
    fixture.service().setAnswer("GET", "/api/v1/reservations/" + Day.toLatin1(), ScriptedAnswer::json(200, emptyDay));

    const QList<QJsonObject> payloads = eventPayloads();
    QList<qint64> floorRuns;
    QList<qint64> serviceRuns;
    for (int round = 0; round < Rounds; ++round) {
        floorRuns.append(bareReceive(relay, payloads));
        serviceRuns.append(serviceReceive(relay, payloads));
    }
    const Spread floorBurst = spread(floorRuns);
    const Spread serviceBurst = spread(serviceRuns);

    const QByteArray snapshotBytes = fullSnapshot();
    QList<qint64> parseRuns;
    QList<qint64> applyRuns;
    ReserveService model(relayOptions(relay.relay()), [] { return Now; });
    model.setDate(Now);
    QElapsedTimer timer;
    // Both sides keep what they made until their next run, and free the last one before the clock starts
    // (the model its seats, the floor its document); the order turns every run.
    QJsonDocument parsed;
    const auto bareParse = [&] {
        parsed = QJsonDocument();
        timer.start();
        QJsonDocument doc = QJsonDocument::fromJson(snapshotBytes);
        parseRuns.append(timer.nsecsElapsed());
        if (!doc.isObject())
            fail("the snapshot did not parse");
        parsed = std::move(doc);
    };
    const auto readAndApply = [&] {
        model.reset(); // every seat arrives on an empty map
        timer.start();
        const auto json = JsonRead::parse(snapshotBytes);
        model.applyFetchResult(ReserveDataResponse::fromJson(*json), Now);
        applyRuns.append(timer.nsecsElapsed());
        if (model.reservedCount() != ReserveConfig::allSeatIds().size())
            fail("the snapshot was not applied");
    };
    for (int run = 0; run < SnapshotRuns; ++run) {
        if (run % 2) {
            bareParse();
            readAndApply();
        } else {
            readAndApply();
            bareParse();
        }
    }
    const Spread floorSnapshot = spread(parseRuns);
    const Spread serviceSnapshot = spread(applyRuns);

    std::printf("reserve-event burst: %d in-order events through the fake relay (median of %d, lowest–highest)\n",
                Events, Rounds);
    printLine("ReserveService", serviceBurst, 2);
    std::printf("  %-31s %9.0f events/s\n", "", Events / (double(serviceBurst.median) / 1e9));
    printLine("floor: bare receive and parse", floorBurst, 2);
    std::printf("  ratio (target <= 2)             %9.2f\n", double(serviceBurst.median) / double(floorBurst.median));
    std::printf("snapshot of every seat of the primary layout: %lld seats, %d bytes (median of %d, lowest–highest)\n",
                qint64(ReserveConfig::allSeatIds().size()), int(snapshotBytes.size()), SnapshotRuns);
    printLine("parse, read and apply", serviceSnapshot, 3);
    printLine("floor: bare JSON parse", floorSnapshot, 3);
    std::printf("  ratio (target <= 2)             %9.2f\n", double(serviceSnapshot.median) / double(floorSnapshot.median));
    return 0;
}
