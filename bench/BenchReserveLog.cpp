// What the reservation log costs over a long session: 100,000 in-order "reserve-event"s through the fake
// relay into ReserveService, each of which adds a log line.
//  - memory: the process's resident size after the first 10,000 events and after all 100,000; the log
//    keeps its newest lines only, so the second should be about the first;
//  - time: the same events with the log view open (shown, following the newest line) against the view
//    closed (made but hidden, as the inspector keeps it). The open view should cost at most 2x.
// Events are sent in bursts of 10,000 by a relay in a thread of its own, each burst waited for before
// the next, so the relay's own buffers are the same size at every measurement. Sides alternate round by
// round; medians of at least 15 rounds are printed with the spread and the load average.

#include "BenchSupport.h"

#include "reserve/ReserveService.h"
#include "reserve/ui/ReserveLogView.h"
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

using namespace Bench;

namespace {

constexpr int Events = 100000;
constexpr int Burst = 10000;
const QString Channel = QStringLiteral("reserve-channel");
const QString Day = QStringLiteral("20240305");
const QDateTime Now = QDateTime::fromString(QStringLiteral("2024-03-05T00:00:00.000Z"), Qt::ISODateWithMs);

// Version `version`: student n takes seat n of 100 on the first pass and gives it up on the next.
QJsonObject payload(int version)
{
    const int n = (version - 1) % 100;
    const bool giveUp = ((version - 1) / 100) % 2 == 1;
    const QJsonObject user{{QStringLiteral("student_id"), QString::number(20000 + n)},
                           {QStringLiteral("name"), QStringLiteral("학생%1").arg(n)}};
    return seatEvent(Day, user, version, QStringLiteral("a%1").arg(101 + n), giveUp);
}

struct Run {
    qint64 nanoseconds = 0;
    qint64 residentAfterFirstBurst = 0;
    qint64 residentAtEnd = 0;
    qsizetype logLines = 0;
};

Run receive(ThreadedRelay &relay, bool viewOpen)
{
    auto service = std::make_unique<ReserveService>(relayOptions(relay), [] { return Now; });
    auto view = std::make_unique<ReserveLogView>(*service);
    view->resize(400, 600);
    if (viewOpen)
        view->show();
    loadDay(*service, Day, Now);

    Run run;
    QElapsedTimer timer;
    for (int sent = 0; sent < Events; sent += Burst) {
        QList<QJsonObject> burst;
        for (int v = sent + 1; v <= sent + Burst; ++v)
            burst.append(payload(v));
        timer.start();
        relay.queueBurst(Channel, QStringLiteral("reserve-event"), burst);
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

double mib(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QLoggingCategory::setFilterRules(QStringLiteral("zarn.reserve.debug=false"));

    ServiceFixture fixture;
    ThreadedRelay relay;
    if (!relay.isStarted())
        fail("the fake relay did not start");
    serveEmptyDay(fixture, Day);

    QList<qint64> closed;
    QList<qint64> open;
    QList<qint64> growth;
    Run last;
    printLoad("before");
    for (int round = 0; round < rounds; ++round) {
        const bool openFirst = round % 2 == 1;
        for (const bool viewOpen : {openFirst, !openFirst}) {
            const Run run = receive(relay, viewOpen);
            (viewOpen ? open : closed).append(run.nanoseconds);
            growth.append(run.residentAtEnd - run.residentAfterFirstBurst);
            last = run;
        }
    }
    std::printf("reservation log: %d in-order events through the fake relay, in bursts of %d, median of %d rounds "
                "(lowest–highest)\n",
                Events, Burst, rounds);
    std::printf("  log lines kept at the end        %9lld (at most %lld)\n", qint64(last.logLines),
                qint64(ReserveService::MaxLogLines));
    std::printf("  resident after %6d events     %9.1f MiB\n", Burst, mib(last.residentAfterFirstBurst));
    std::printf("  resident after %6d events     %9.1f MiB\n", Events, mib(last.residentAtEnd));
    std::printf("  growth over the last %d events  %9.1f MiB (median over all runs)\n", Events - Burst,
                mib(spread(growth).median));
    printLine("view closed", spread(closed));
    printLine("view open", spread(open));
    printRatio(open, closed, 2.0);
    printLoad("after");
    return 0;
}
