// The seat page as a student has it open during a burst: the detail screen of the day with its area list
// and area a8's seat map shown (a8 selected in the list), 10,000 in-order "reserve-event"s through the
// fake relay, every second one for a seat of a8 and the others over the rest of the study rooms. Beside
// it, the floor: a bare websocket subscribed to the same relay that receives the same frames and parses
// each frame and the data inside it.
//
// Timed is the GUI thread's CPU time (and, for information, the wall time) from the burst's start until
// the screen shows its end: the model at the last version, every area row's count and every seat of the
// map as the model has them. The relay runs in a thread of its own and has queued the whole burst before
// the clock starts. Also printed: the longest stand-still of the GUI thread during the burst (its own CPU
// time between two turns of its loop) and how often the window was painted. Sides alternate round by
// round; medians of at least 15 rounds are printed with their spread and the load average.

#include "BenchSupport.h"

#include "client/ReserveConfig.h"
#include "reserve/ReserveService.h"
#include "reserve/ui/ReserveAreaRow.h"
#include "reserve/ui/ReserveAreaView.h"
#include "reserve/ui/ReserveButton.h"
#include "reserve/ui/ReserveDetailView.h"
#include "reserve/ui/ReserveSeatPane.h"
#include "support/ResponsivenessProbe.h"
#include "support/ServiceFixture.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QLoggingCategory>

#include <memory>
#include <optional>

using namespace Bench;

namespace {

constexpr int Events = 10000;
const QString Channel = QStringLiteral("reserve-channel");
const QString Day = QStringLiteral("20240305");
const QString Area = QStringLiteral("a8");
const QDateTime Now = QDateTime::fromString(QStringLiteral("2024-03-05T03:00:00.000Z"), Qt::ISODateWithMs);

// Versions 1…Events. Even events go through a8's seats, odd ones through every other seat; each seat is
// taken on one pass over its list and given up on the next, so the map never contradicts itself.
QList<QJsonObject> eventPayloads()
{
    const QStringList &all = ReserveConfig::allSeatIds();
    QStringList shown, others;
    for (const QString &seat : all)
        (seat.startsWith(Area) ? shown : others).append(seat);
    QList<QJsonObject> payloads;
    payloads.reserve(Events);
    for (int i = 0; i < Events; ++i) {
        const QStringList &seats = i % 2 ? others : shown;
        const int k = i / 2;
        const QString seat = seats.at(k % seats.size());
        payloads.append(seatEvent(Day, student(int(all.indexOf(seat))), i + 1, seat, (k / seats.size()) % 2 == 1));
    }
    return payloads;
}

struct Run {
    qint64 cpu = 0;
    qint64 wall = 0;
    qint64 longestGap = 0;
    qint64 paints = 0;
};

// Counts the window's paints: each update request of a top-level window is one frame drawn.
class FrameCounter : public QObject {
public:
    int frames = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++frames;
        return QObject::eventFilter(watched, event);
    }
};

// Everything the screen shows of the seats is what the model holds.
bool screenShowsModel(const ReserveService &service, ReserveDetailView &detail, const ReserveAreaView &map)
{
    for (const QString &area : detail.areaIds()) {
        const ReserveAreaRow *row = detail.areaRow(area);
        if (!row->isKnown() || row->occupied() != service.areaData().value(area, 0))
            return false;
    }
    for (const QString &seat : ReserveConfig::allSeatIds()) {
        if (const ReserveButton *button = seat.startsWith(Area) ? map.button(seat) : nullptr) {
            if (button->user() != service.occupant(seat))
                return false;
        }
    }
    return true;
}

// The screen: the day loaded, a8 chosen, its row selected in the list and its map in the pane; the burst.
Run screenReceive(ThreadedRelay &relay, const QList<QJsonObject> &payloads, bool watch)
{
    auto service = std::make_unique<ReserveService>(relayOptions(relay), [] { return Now; });
    auto detail = std::make_unique<ReserveDetailView>(*service, Now, ReserveSettings());
    detail->resize(1200, 800);
    detail->show();
    loadDay(*service, Day, Now);
    service->setSelectedArea(Area);
    const ReserveAreaView *map = detail->seatPane()->areaView();
    if (!map || !detail->isInspectorPresented() || detail->isConsolePresented() ||
        detail->areaList()->selectedItems().size() != 1)
        fail("the seat map of a8 is not shown");
    // Drawn in full before the burst, as the student sees it: the first frame is no part of the burst.
    if (!QTest::qWaitForWindowExposed(detail.get()) || !map->isVisible())
        fail("the detail screen was not shown");
    FrameCounter settling;
    detail->window()->installEventFilter(&settling);
    detail->window()->update();
    waitUntil([&] { return settling.frames > 0; });
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    detail->window()->removeEventFilter(&settling);

    FrameCounter frames;
    detail->window()->installEventFilter(&frames);
    // The probe's own work each turn of the loop would be timed with the screen: it watches separate
    // rounds only.
    std::optional<ResponsivenessProbe> probe;
    if (watch)
        probe.emplace();
    const Timed timed = timeBurst(relay, Channel, payloads, [&] {
        return service->version() == Events && screenShowsModel(*service, *detail, *map);
    });
    Run run{timed.cpu, timed.wall, probe ? std::chrono::duration_cast<std::chrono::milliseconds>(probe->longestCpuGap()).count() : 0, frames.frames};
    if (service->hasVersionConflict() || service->hasFatalVersionConflict())
        fail("the burst was not applied in order");
    detail.reset();
    service.reset();
    waitUntil([&] { return relay.openConnections() == 0; });
    return run;
}

} // namespace

// The offscreen platform says, for every window, what it cannot do.
void quietPlatform(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QStringLiteral("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

int main(int argc, char *argv[])
{
    qInstallMessageHandler(quietPlatform);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("zarn.reserve.debug=false"));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15; // fewer only to profile

    ServiceFixture fixture; // private settings: the defaults
    ThreadedRelay relay;
    if (!relay.isStarted())
        fail("the fake relay did not start");
    serveEmptyDay(fixture, Day);

    const QList<QJsonObject> payloads = eventPayloads();
    printLoad("before");
    QList<Run> screens, floors;
    screenReceive(relay, payloads, false); // warm-up: fonts, styles and the TLS session are loaded once
    for (int round = 0; round < rounds; ++round) {
        const bool floorFirst = round % 2 == 0;
        for (const bool floor : {floorFirst, !floorFirst}) {
            if (floor) {
                const Timed t = bareReceive(relay, Channel, payloads);
                floors.append(Run{t.cpu, t.wall, 0, 0});
            } else {
                screens.append(screenReceive(relay, payloads, false));
            }
        }
    }
    const auto values = [](const QList<Run> &runs, qint64 Run::*member) {
        QList<qint64> picked;
        for (const Run &r : runs)
            picked.append(r.*member);
        return picked;
    };
    const auto field = [&](const QList<Run> &runs, qint64 Run::*member) { return spread(values(runs, member)); };

    std::printf("seat page under a burst: %d in-order events through the fake relay, detail screen shown with the "
                "area list and %s's seat map (platform %s), median of %d rounds (lowest–highest)\n",
                Events, qPrintable(Area), qPrintable(QGuiApplication::platformName()), rounds);
    std::printf(" GUI thread CPU time\n");
    printLine("detail screen", field(screens, &Run::cpu));
    printLine("floor: bare receive and parse", field(floors, &Run::cpu));
    printRatio(values(screens, &Run::cpu), values(floors, &Run::cpu), 2.0);
    std::printf(" wall time (for information)\n");
    printLine("detail screen", field(screens, &Run::wall));
    printLine("floor: bare receive and parse", field(floors, &Run::wall));
    printRatio(values(screens, &Run::wall), values(floors, &Run::wall), 2.0);
    QList<Run> watched;
    for (int round = 0; round < std::min(5, rounds); ++round)
        watched.append(screenReceive(relay, payloads, true));
    const Spread gap = field(watched, &Run::longestGap);
    std::printf(" longest stand-still of the GUI thread during the burst (its CPU time between two turns of its "
                "loop; target <= 100 ms), %d more rounds with a probe\n",
                int(watched.size()));
    std::printf("  detail screen                      %9lld ms  (%lld–%lld)\n", gap.median, gap.lowest, gap.highest);
    const Spread painted = field(screens, &Run::paints);
    const double frameBudget = double(field(screens, &Run::wall).median) / 1e6 / 16.0 + 1;
    std::printf(" window frames painted during the burst: %lld (%lld–%lld); one per 16 ms frame would be %.0f\n",
                painted.median, painted.lowest, painted.highest, frameBudget);
    printLoad("after");
    return 0;
}
