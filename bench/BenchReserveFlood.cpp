// A relay that never stops: seat events sent without end, as fast as the connection takes them, into the
// reservation model with its log shown, far faster than the window handles them.
//  - memory: the process's resident size idle (the day loaded) and after 10, 30, 60 and 180 s of the flood;
//    what waits for the window is bounded, so it should stay flat;
//  - stand-still: the longest the GUI thread goes without turning its loop, in wall time and in its own
//    CPU time side by side (a blocked thread shows in the first only, a thread waiting for a core on a busy
//    machine in the first more than in the second); floor: a bare websocket receiving and parsing the same
//    flood for the first seconds;
//  - catch-up: once the flood stops, the seat map the model shows against the service's snapshot of that
//    moment (the client that fell behind reconnects and reloads; one that kept up has every event).
// The relay runs in a thread of its own and keeps at most a few megabytes unsent, so its own memory stays
// flat too. Event n takes or gives up seat n of 100, so the snapshot at any version is known.

#include "BenchSupport.h"

#include "reserve/ReserveService.h"
#include "reserve/ui/ReserveLogView.h"
#include "support/ResidentMemory.h"
#include "support/ResponsivenessProbe.h"
#include "support/ServiceFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>

using namespace Bench;

namespace {

constexpr int Seats = 100;
// Events handed to the relay per turn of its loop, while less than PendingLimit waits unsent.
constexpr int EventsPerTurn = 256;
constexpr qint64 PendingLimit = 4 * 1024 * 1024;
constexpr int FloorSeconds = 10;
const QString Channel = QStringLiteral("reserve-channel");
const QString Day = QStringLiteral("20240305");
const QDateTime Now = QDateTime::fromString(QStringLiteral("2024-03-05T00:00:00.000Z"), Qt::ISODateWithMs);

QString seatOf(int n) { return QStringLiteral("a%1").arg(101 + n); }

// Version `version` (from 1): student n takes seat n on one pass over the seats and gives it up on the next.
QJsonObject payload(qint64 version)
{
    const int n = int((version - 1) % Seats);
    const bool giveUp = ((version - 1) / Seats) % 2 == 1;
    return seatEvent(Day, student(n), int(version), seatOf(n), giveUp);
}

// Who holds which seat once every event up to `version` is applied.
QHash<QString, QString> seatsAt(qint64 version)
{
    const qint64 pass = version / Seats;
    const int into = int(version % Seats);
    QHash<QString, QString> seats;
    for (int n = 0; n < Seats; ++n) {
        // An even number of whole passes leaves the seats taken in the pass under way; an odd number leaves
        // all taken but those given up since.
        const bool taken = pass % 2 == 0 ? n < into : n >= into;
        if (taken)
            seats.insert(seatOf(n), student(n).value(QStringLiteral("student_id")).toString());
    }
    return seats;
}

// The service's answer for the day at `version`.
QJsonObject snapshotAt(qint64 version)
{
    QJsonObject data;
    const QHash<QString, QString> seats = seatsAt(version);
    for (auto it = seats.cbegin(); it != seats.cend(); ++it)
        data.insert(it.key(), student(it.key().mid(1).toInt() - 101));
    return QJsonObject{
        {QStringLiteral("available"), true},
        {QStringLiteral("time"), QJsonObject{{QStringLiteral("from"), QStringLiteral("2024-03-05T00:00:00.000Z")},
                                             {QStringLiteral("to"), QStringLiteral("2024-03-05T12:00:00.000Z")}}},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("data"), data}, {QStringLiteral("version"), version}}},
    };
}

// The flood, run in the relay's thread: every turn of its loop hands it more events while little waits
// unsent. `sent` is the last version handed over, written after the relay has sent it to every subscriber,
// so a snapshot taken at that version misses nothing a new subscriber does not get.
class Flood {
public:
    explicit Flood(ThreadedRelay &relay) : m_relay(relay)
    {
        m_relay.call([this] {
            m_timer = new QTimer;
            m_timer->setInterval(0);
            QObject::connect(m_timer, &QTimer::timeout, [this] { pour(); });
            m_timer->start();
        });
    }
    ~Flood() { stop(); }
    void stop()
    {
        m_relay.call([this] {
            delete m_timer;
            m_timer = nullptr;
        });
    }
    qint64 sent() const { return m_sent.load(); }
    // Events that reached a subscriber's connection.
    qint64 delivered() const { return m_delivered.load(); }

private:
    void pour()
    {
        FakeRealtimeServer &relay = m_relay.relay();
        const bool listened = relay.subscriberCount(Channel) > 0;
        if (listened && relay.pendingBytes() >= PendingLimit)
            return;
        qint64 version = m_sent.load();
        for (int i = 0; i < EventsPerTurn; ++i)
            relay.sendEvent(Channel, QStringLiteral("reserve-event"), payload(++version));
        m_sent.store(version);
        if (listened)
            m_delivered += EventsPerTurn;
    }

    ThreadedRelay &m_relay;
    QTimer *m_timer = nullptr;
    std::atomic<qint64> m_sent{0};
    std::atomic<qint64> m_delivered{0};
};

double mib(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

// Runs the event loop for `seconds`.
void runFor(qint64 milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

struct StandStill {
    double wallMs = 0;
    double cpuMs = 0;
};

StandStill longest(const ResponsivenessProbe &probe)
{
    return {double(probe.longestWallGap().count()) / 1e6, double(probe.longestCpuGap().count()) / 1e6};
}

// The floor: a bare websocket subscribed to the channel that receives every frame of the flood and parses
// it and the data inside it, and nothing more, for the first seconds of a flood.
StandStill bareReceiveFlood(ThreadedRelay &relay, qint64 *received)
{
    QWebSocket socket;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(relay.relay().caCertificatePath());
    socket.setSslConfiguration(ssl);
    bool subscribed = false;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [&](const QString &text) {
        if (!subscribed) {
            if (text.contains(QStringLiteral("pusher:connection_established")))
                socket.sendTextMessage(QStringLiteral("{\"event\":\"pusher:subscribe\",\"data\":{\"channel\":\"%1\"}}").arg(Channel));
            subscribed = text.contains(QStringLiteral("pusher_internal:subscription_succeeded"));
            return;
        }
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (!QJsonDocument::fromJson(frame.value(QStringLiteral("data")).toString().toUtf8()).isObject())
            fail("the bare receive read a frame without data");
        ++*received;
    });
    socket.open(QUrl(QStringLiteral("wss://%1/app/benchkey?protocol=7").arg(relay.relay().host())));
    if (!waitUntil([&] { return subscribed; }))
        fail("the bare websocket did not subscribe");
    ResponsivenessProbe probe;
    Flood flood(relay);
    runFor(FloorSeconds * 1000);
    flood.stop();
    const StandStill result = longest(probe);
    socket.abort();
    waitUntil([&] { return relay.openConnections() == 0; });
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 180;
    QLoggingCategory::setFilterRules(QStringLiteral("zarn.reserve.debug=false\nzarn.reserve.warning=false"));

    ServiceFixture fixture;
    ThreadedRelay relay;
    if (!relay.isStarted())
        fail("the fake relay did not start");
    // The snapshot is the day as the relay has sent it so far.
    std::unique_ptr<Flood> flood;
    qint64 last = 0;
    fixture.service().setHandler("GET", "/api/v1/reservations/" + Day.toLatin1(), [&](const RecordedRequest &) {
        return ScriptedAnswer::json(200, snapshotAt(flood ? flood->sent() : last));
    });
    printLoad("before");

    qint64 bareReceived = 0;
    const StandStill floor = bareReceiveFlood(relay, &bareReceived);

    auto service = std::make_unique<ReserveService>(relayOptions(relay), [] { return Now; });
    ReserveLogView view(*service);
    view.resize(400, 600);
    view.show();
    qint64 handled = 0;
    int fellBehind = 0;
    service->pusher()->bind(QStringLiteral("reserve-event"), [&](const PusherEvent &) { ++handled; });
    // The rate the window handles a flood: events handled from the flood's start to the first fall behind.
    QElapsedTimer elapsed;
    qint64 handledFirst = 0;
    qint64 firstMs = 0;
    QObject::connect(service->pusher(), &PusherClient::fellBehind, [&] {
        if (fellBehind++ == 0) {
            handledFirst = handled;
            firstMs = elapsed.elapsed();
        }
    });
    int connectionsBefore = 0;
    relay.call([&] { connectionsBefore = relay.relay().connectionCount(); });
    loadDay(*service, Day, Now);
    runFor(1000);
    const qint64 idle = residentBytes();

    flood = std::make_unique<Flood>(relay);
    ResponsivenessProbe probe;
    QList<QPair<int, qint64>> resident;
    qint64 peak = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentBytes()); });
    sampler.start(250);
    handled = 0;
    elapsed.start();
    for (const int mark : {10, 30, 60, 180, seconds}) {
        if (mark > seconds || (!resident.isEmpty() && resident.constLast().first >= mark))
            continue;
        runFor(mark * 1000 - elapsed.elapsed());
        resident.append({mark, residentBytes()});
        std::printf("  %4d s: resident %7.1f MiB, %lld events handled, fell behind %d times\n", mark,
                    mib(resident.constLast().second), handled, fellBehind);
        std::fflush(stdout);
    }
    const StandStill product = longest(probe);
    const qint64 handledInFlood = handled;
    const qint64 floodMs = elapsed.elapsed();
    const qint64 delivered = flood->delivered();
    sampler.stop();

    // The flood stops; the model catches up (after a reconnect's back-off, up to half a minute).
    flood->stop();
    last = flood->sent();
    flood.reset();
    QElapsedTimer catchUp;
    catchUp.start();
    const bool caughtUp = waitUntil([&] {
        return service->clientState() == ClientState::done && service->connectionState() == QStringLiteral("connected") &&
               service->version() == last;
    });
    const qint64 catchUpMs = catchUp.elapsed();
    bool equal = caughtUp && service->reserveData().size() == seatsAt(last).size();
    const QHash<QString, QString> expected = seatsAt(last);
    for (auto it = expected.cbegin(); equal && it != expected.cend(); ++it)
        equal = service->reserveData().contains(it.key()) && service->reserveData().value(it.key()).studentId == it.value();
    int connections = 0;
    relay.call([&] { connections = relay.relay().connectionCount() - connectionsBefore; });

    std::printf("reservation flood: seat events without end through the fake relay into the model with its log "
                "shown, %d s\n", seconds);
    std::printf("  bounds: %lld frames, %.0f MiB waiting; %d frames handled per turn\n",
                qint64(PusherClient::Options().maxBacklogFrames), mib(PusherClient::Options().maxBacklogBytes),
                PusherClient::FramesPerTurn);
    std::printf("  resident idle (the day loaded)    %9.1f MiB\n", mib(idle));
    for (const auto &[mark, bytes] : std::as_const(resident))
        std::printf("  resident after %4d s             %9.1f MiB\n", mark, mib(bytes));
    std::printf("  resident peak (every 250 ms)      %9.1f MiB\n", mib(peak));
    std::printf("  events delivered by the relay     %9lld (%.0f a second while connected or not)\n", delivered,
                double(delivered) * 1000.0 / double(std::max<qint64>(floodMs, 1)));
    std::printf("  events handled by the model       %9lld (%.0f a second)\n", handledInFlood,
                double(handledInFlood) * 1000.0 / double(std::max<qint64>(floodMs, 1)));
    if (fellBehind > 0)
        std::printf("  handled until it first fell behind %9lld in %lld ms (%.0f a second)\n", handledFirst, firstMs,
                    double(handledFirst) * 1000.0 / double(std::max<qint64>(firstMs, 1)));
    std::printf("  fell behind / connections made    %9d / %d\n", fellBehind, connections);
    std::printf("  longest stand-still, wall         %9.1f ms   (floor, a bare websocket for %d s: %.1f ms, %lld events)\n",
                product.wallMs, FloorSeconds, floor.wallMs, bareReceived);
    std::printf("  longest stand-still, GUI CPU      %9.1f ms   (floor: %.1f ms)\n", product.cpuMs, floor.cpuMs);
    std::printf("  caught up after the flood         %9s in %lld ms, at version %lld\n", caughtUp ? "yes" : "NO",
                catchUpMs, last);
    std::printf("  seat map equals the snapshot      %9s (%lld seats)\n", equal ? "yes" : "NO",
                qint64(expected.size()));
    printLoad("after");
    return equal ? 0 : 1;
}
