#pragma once

// What the reservation benchmarks share: the fake relay in a thread of its own, waiting on the event loop,
// the clocks they read, and how they print medians, spreads and the machine's load.

#include "reserve/ReserveService.h"
#include "support/ServiceFixture.h"
#include "support/ThreadedRelay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QJsonDocument>
#include <QList>
#include <QSslConfiguration>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace Bench {

[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), what);
    std::exit(1);
}

// Runs the event loop until `done` holds; false after two minutes.
inline bool waitUntil(const std::function<bool()> &done)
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

// CPU time of the calling thread, in nanoseconds: the GUI thread's work, whatever else the machine runs.
inline qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The one-, five- and fifteen-minute load averages, as /proc/loadavg gives them.
inline QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? fields.at(0) + ' ' + fields.at(1) + ' ' + fields.at(2) : QByteArray("unknown");
}

inline void printLoad(const char *when) { std::printf("load average %s: %s\n", when, loadAverage().constData()); }

// Median, lowest and highest of the runs.
struct Spread {
    qint64 median = 0, lowest = 0, highest = 0;
};

inline Spread spread(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    const qint64 middle = n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
    return {middle, values.first(), values.last()};
}

inline double ms(qint64 ns) { return double(ns) / 1e6; }

inline void printLine(const char *what, const Spread &s, int decimals = 2)
{
    std::printf("  %-34s %9.*f ms  (%.*f–%.*f)\n", what, decimals, ms(s.median), decimals, ms(s.lowest), decimals,
                ms(s.highest));
}

// The side against its floor, run i of each taken in the same round, back to back: the median of the
// rounds' ratios (with their spread) is what is held against the target, as it leaves out what the
// machine's load did between rounds; the ratio of the medians is printed beside it. A target of 0 prints
// the ratio for information only.
inline void printRatio(const QList<qint64> &side, const QList<qint64> &floor, double target)
{
    QList<double> ratios;
    for (qsizetype i = 0; i < std::min(side.size(), floor.size()); ++i)
        ratios.append(double(side.at(i)) / double(std::max<qint64>(floor.at(i), 1)));
    std::sort(ratios.begin(), ratios.end());
    const qsizetype n = ratios.size();
    const double median = n % 2 ? ratios.at(n / 2) : (ratios.at(n / 2 - 1) + ratios.at(n / 2)) / 2;
    if (target > 0)
        std::printf("  ratio, round by round               %8.2f  (%.2f–%.2f)  target <= %.1f: %s\n", median,
                    ratios.first(), ratios.last(), target, median <= target ? "within" : "OVER");
    else
        std::printf("  ratio, round by round               %8.2f  (%.2f–%.2f)  (information, no target)\n", median,
                    ratios.first(), ratios.last());
    std::printf("  ratio of the medians                %8.2f\n",
                double(spread(side).median) / double(std::max<qint64>(spread(floor).median, 1)));
}

// A student of the benchmarks' bursts, as the relay sends one.
inline QJsonObject student(int n)
{
    return QJsonObject{{QStringLiteral("student_id"), QString::number(20000 + n)},
                       {QStringLiteral("name"), QStringLiteral("학생%1").arg(n)},
                       {QStringLiteral("sex"), n % 2 ? QStringLiteral("m") : QStringLiteral("f")}};
}

// A reserve-event's data, as the relay sends one: `user` takes `seat` on `day` at `version`, or gives it
// up.
inline QJsonObject seatEvent(const QString &day, const QJsonObject &user, int version, const QString &seat,
                             bool giveUp)
{
    QJsonObject p{{QStringLiteral("date"), day},
                  {QStringLiteral("user"), user},
                  {QStringLiteral("version"), version},
                  {QStringLiteral("seat"), seat}};
    if (giveUp)
        p.insert(QStringLiteral("type"), QStringLiteral("cancel"));
    return p;
}

// The fake service answers the day `dayKey` with an empty snapshot of version 0, so a burst starts at
// version 1.
inline void serveEmptyDay(ServiceFixture &fixture, const QString &dayKey)
{
    const QJsonObject emptyDay{
        {QStringLiteral("available"), true},
        {QStringLiteral("time"), QJsonObject{{QStringLiteral("from"), QStringLiteral("2024-03-05T00:00:00.000Z")},
                                             {QStringLiteral("to"), QStringLiteral("2024-03-05T12:00:00.000Z")}}},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("data"), QJsonObject{}}, {QStringLiteral("version"), 0}}},
    };
    fixture.service().setAnswer("GET", "/api/v1/reservations/" + dayKey.toLatin1(), ScriptedAnswer::json(200, emptyDay));
}

// The realtime client's settings for the threaded relay.
inline PusherClient::Options relayOptions(ThreadedRelay &relay)
{
    PusherClient::Options o;
    o.key = QStringLiteral("benchkey");
    o.host = relay.relay().host();
    o.extraCaCertificates = relay.relay().caCertificatePath();
    return o;
}

// The model connected to the relay, `day` (its key `dayKey`) chosen and its snapshot loaded.
inline void loadDay(ReserveService &service, const QString &dayKey, const QDateTime &day)
{
    service.connectRealtime();
    service.setSelectedDate(dayKey);
    service.setDate(day);
    service.connectReserveChannel();
    if (!waitUntil([&] { return service.clientState() == ClientState::done; }))
        fail("the model did not load the day");
}

// What a burst cost the GUI thread: its CPU time and the wall time.
struct Timed {
    qint64 cpu = 0;
    qint64 wall = 0;
};

// Hands the burst to the relay, then runs the event loop until `done` holds, timing this thread from the
// moment the relay has queued it all.
inline Timed timeBurst(ThreadedRelay &relay, const QString &channel, const QList<QJsonObject> &payloads,
                       const std::function<bool()> &done)
{
    relay.queueBurst(channel, QStringLiteral("reserve-event"), payloads);
    QElapsedTimer wall;
    wall.start();
    const qint64 cpu = threadCpuNs();
    if (!waitUntil(done))
        fail("the burst did not arrive");
    return {threadCpuNs() - cpu, wall.nsecsElapsed()};
}

// The floor of a burst: a bare websocket subscribed to the channel that receives every frame and parses
// it and the data inside it (the JSON text in the frame), and nothing more.
inline Timed bareReceive(ThreadedRelay &relay, const QString &channel, const QList<QJsonObject> &payloads)
{
    QWebSocket socket;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(relay.relay().caCertificatePath());
    socket.setSslConfiguration(ssl);
    qsizetype received = 0;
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
    socket.sendTextMessage(QStringLiteral(R"({"event":"pusher:subscribe","data":{"channel":"%1"}})").arg(channel));
    if (!waitUntil([&] { return subscribed; }))
        fail("the bare websocket was not subscribed");
    const Timed timed = timeBurst(relay, channel, payloads, [&] { return received == payloads.size(); });
    socket.close();
    waitUntil([&] { return relay.openConnections() == 0; });
    return timed;
}

} // namespace Bench
