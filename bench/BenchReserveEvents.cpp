// How much the reservation model adds on top of what it cannot avoid:
//  - a burst of 10,000 in-order "reserve-event"s through the fake relay into ReserveService, beside a bare
//    websocket that receives the same frames and parses each frame and its data (the JSON inside the
//    frame); timed in the GUI thread's CPU time, and in wall time for information;
//  - the day's snapshot read and applied, beside a bare parse of the same JSON, at sizes from 15 seats to
//    30,000 (the primary layout has 323), in the service's usual form and in other valid ones: the last
//    seat's student id a number, a fraction or written with an exponent, a nested member in every seat,
//    the last seat null, and a number for every seat's sex.
// The relay runs in a thread of its own and has queued the whole burst before the clock starts, so the
// sender's work is in neither timed region. Each floor is measured in the same run, the sides alternating;
// medians of at least 15 rounds are printed with their spread and the load average. Target: at most 2.

#include "BenchSupport.h"

#include "client/ReserveConfig.h"
#include "reserve/ReserveService.h"
#include "support/ServiceFixture.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include <memory>

using namespace Bench;

namespace {

constexpr int Events = 10000;
const QString Channel = QStringLiteral("reserve-channel");
const QString Day = QStringLiteral("20240305");
const QDateTime Now = QDateTime::fromString(QStringLiteral("2024-03-05T00:00:00.000Z"), Qt::ISODateWithMs);

// Versions 1…Events: seats of the primary layout taken in layout order, given up on the next pass.
QList<QJsonObject> eventPayloads()
{
    const QStringList &seats = ReserveConfig::allSeatIds();
    QList<QJsonObject> payloads;
    payloads.reserve(Events);
    for (int i = 0; i < Events; ++i) {
        const int seatIndex = i % int(seats.size());
        const bool giveUp = (i / seats.size()) % 2 == 1;
        payloads.append(seatEvent(Day, student(seatIndex), i + 1, seats.at(seatIndex), giveUp));
    }
    return payloads;
}

// The seat ids of a snapshot of `count` seats: the primary layout's, then made-up ones of the same form.
QStringList snapshotSeats(int count)
{
    QStringList seats = ReserveConfig::allSeatIds().mid(0, count);
    for (int n = 0; seats.size() < count; ++n)
        seats.append(QStringLiteral("z%1").arg(n));
    return seats;
}

// The forms a snapshot may take: the service's usual one, and other valid ones that read the same way
// (a student id that is a number reads as its decimal text, a seat without a student object or a sex that
// is not a text as no text).
enum class Form { Usual, NumericLastId, NestedMember, FractionLastId, ExponentLastId, NullLastSeat, NumericSex };

const char *nameOf(Form form)
{
    switch (form) {
    case Form::Usual: return "usual form";
    case Form::NumericLastId: return "last student id a number";
    case Form::NestedMember: return "a nested member per seat";
    case Form::FractionLastId: return "last student id a fraction";
    case Form::ExponentLastId: return "last student id written 2.0e4";
    case Form::NullLastSeat: return "last seat null";
    case Form::NumericSex: return "a number for every sex";
    }
    return "";
}

QByteArray snapshotOf(const QStringList &seatIds, Form form)
{
    QJsonObject seats;
    QHash<QString, int> areas;
    int n = 0;
    // Marks the last seat's value, for the forms written by hand below: the writer gives no exponent.
    const QString marker = QStringLiteral("lastSeatMarker");
    for (const QString &seat : seatIds) {
        const bool last = n == seatIds.size() - 1;
        QJsonObject occupant = student(n);
        if (form == Form::NumericLastId && last)
            occupant.insert(QStringLiteral("student_id"), 20000 + n);
        if (form == Form::FractionLastId && last)
            occupant.insert(QStringLiteral("student_id"), 20000.5 + n);
        if (form == Form::NestedMember)
            occupant.insert(QStringLiteral("detail"), QJsonObject{{QStringLiteral("grade"), 1 + n % 3}});
        if (form == Form::NumericSex)
            occupant.insert(QStringLiteral("sex"), n % 2);
        if ((form == Form::ExponentLastId || form == Form::NullLastSeat) && last)
            seats.insert(seat, marker);
        else
            seats.insert(seat, occupant);
        ++n;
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
    QByteArray bytes = QJsonDocument(snapshot).toJson(QJsonDocument::Compact);
    const QByteArray quotedMarker = '"' + marker.toLatin1() + '"';
    if (form == Form::ExponentLastId)
        bytes.replace(quotedMarker, R"({"student_id":2.0e4,"name":"학생","sex":"m"})");
    if (form == Form::NullLastSeat)
        bytes.replace(quotedMarker, "null");
    return bytes;
}

// The model: connected, the day chosen and its (empty) snapshot loaded, then the same burst.
Timed serviceReceive(ThreadedRelay &relay, const QList<QJsonObject> &payloads)
{
    auto service = std::make_unique<ReserveService>(relayOptions(relay), [] { return Now; });
    loadDay(*service, Day, Now);
    const Timed timed = timeBurst(relay, Channel, payloads, [&] { return service->version() == Events; });
    if (service->hasVersionConflict() || service->hasFatalVersionConflict())
        fail("the burst was not applied in order");
    service.reset();
    waitUntil([&] { return relay.openConnections() == 0; });
    return timed;
}

void measureBurst(ThreadedRelay &relay, int rounds)
{
    const QList<QJsonObject> payloads = eventPayloads();
    QList<qint64> floorCpu, floorWall, serviceCpu, serviceWall;
    for (int round = 0; round < rounds; ++round) {
        const bool floorFirst = round % 2 == 0;
        for (const bool floor : {floorFirst, !floorFirst}) {
            const Timed t = floor ? bareReceive(relay, Channel, payloads) : serviceReceive(relay, payloads);
            (floor ? floorCpu : serviceCpu).append(t.cpu);
            (floor ? floorWall : serviceWall).append(t.wall);
        }
    }
    std::printf("reserve-event burst: %d in-order events through the fake relay, median of %d rounds "
                "(lowest–highest)\n",
                Events, rounds);
    std::printf(" GUI thread CPU time\n");
    printLine("ReserveService", spread(serviceCpu));
    printLine("floor: bare receive and parse", spread(floorCpu));
    printRatio(serviceCpu, floorCpu, 2.0);
    std::printf(" wall time (for information)\n");
    printLine("ReserveService", spread(serviceWall));
    printLine("floor: bare receive and parse", spread(floorWall));
    printRatio(serviceWall, floorWall, 2.0);
}

void measureSnapshot(ReserveService &model, int seatCount, Form form, int minimumRuns)
{
    const QStringList seats = snapshotSeats(seatCount);
    const QByteArray bytes = snapshotOf(seats, form);
    // Enough runs for a steady median at every size, and never fewer than the rounds asked for.
    const int runs = std::max(minimumRuns, std::min(400, 2000000 / int(bytes.size())));
    QList<qint64> parseRuns;
    QList<qint64> applyRuns;
    QElapsedTimer timer;
    // Both sides keep what they made until their next run, and free the last one before the clock starts
    // (the model its seats, the floor its document); the order turns every run.
    QJsonDocument parsed;
    const auto bareParse = [&] {
        parsed = QJsonDocument();
        timer.start();
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        parseRuns.append(timer.nsecsElapsed());
        if (!doc.isObject())
            fail("the snapshot did not parse");
        parsed = std::move(doc);
    };
    const auto readAndApply = [&] {
        model.reset(); // every seat arrives on an empty map
        timer.start();
        model.applyFetchResult(ReserveDataResponse::fromBody(bytes), Now);
        applyRuns.append(timer.nsecsElapsed());
        if (model.reservedCount() != seats.size())
            fail("the snapshot was not applied");
    };
    for (int run = 0; run < runs; ++run) {
        if (run % 2) {
            bareParse();
            readAndApply();
        } else {
            readAndApply();
            bareParse();
        }
    }
    std::printf("snapshot of %d seats, %s, %lld bytes, median of %d runs (lowest–highest)\n", seatCount,
                nameOf(form), qint64(bytes.size()), runs);
    printLine("parse, read and apply", spread(applyRuns), 3);
    printLine("floor: bare JSON parse", spread(parseRuns), 3);
    printRatio(applyRuns, parseRuns, 2.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("zarn.reserve.debug=false"));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    // "burst" or "snapshot" runs that part alone (to profile it); both run when none is named.
    const QByteArray part = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    if (!part.isEmpty() && part != "burst" && part != "snapshot")
        fail("the second argument names the part to run: burst or snapshot");

    ServiceFixture fixture;
    ThreadedRelay relay;
    if (!relay.isStarted())
        fail("the fake relay did not start");
    serveEmptyDay(fixture, Day);

    printLoad("before");
    if (part != "snapshot")
        measureBurst(relay, rounds);
    if (part != "burst") {
        ReserveService model(relayOptions(relay), [] { return Now; });
        model.setDate(Now);
        for (const Form form : {Form::Usual, Form::NumericLastId, Form::NestedMember, Form::FractionLastId,
                                Form::ExponentLastId, Form::NullLastSeat, Form::NumericSex}) {
            for (const int seats : {15, int(ReserveConfig::allSeatIds().size()), 3000, 30000})
                measureSnapshot(model, seats, form, rounds);
        }
    }
    printLoad("after");
    return 0;
}
