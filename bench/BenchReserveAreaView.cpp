// What the seat map adds on top of the model, with each of the largest areas shown offscreen (primary a8,
// 23 seats at one table, and b7, 24 seats at five tables):
//  - 10,000 in-order seat events applied with the area view shown, beside the same events applied to the
//    model alone, in the GUI thread's CPU time until the view shows the last of them: once as a burst
//    (the event loop turns at the end), and once turning the event loop after every event (for
//    information: the view still draws at most once per frame);
//  - building and showing that area view, beside building and showing a bare grid of as many plain buttons.
// Each floor is measured in the same run; medians of at least 15 rounds are printed with their spread
// (lowest–highest) and the load average, and the ratios of the medians are what to watch (targets: at
// most 1.5).

#include "BenchSupport.h"

#include "client/ReserveConfig.h"
#include "reserve/ReserveService.h"
#include "reserve/ui/ReserveAreaView.h"
#include "reserve/ui/ReserveButton.h"
#include "support/ServiceFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Bench;

namespace {

constexpr int Events = 10000;
int g_rounds = 15;
constexpr int Builds = 200;
const QDateTime Now = QDateTime::fromString(QStringLiteral("2024-03-05T03:00:00.000Z"), Qt::ISODateWithMs);

PusherClient::Options offline()
{
    PusherClient::Options o;
    o.key = QStringLiteral("benchkey");
    o.host = QStringLiteral("localhost:9");
    return o;
}

// The largest areas of the primary layout: the most seats at one table, and the most seats over several.
const QStringList MeasuredAreas{QStringLiteral("a8"), QStringLiteral("b7")};

const AreaInfo &areaNamed(const QString &id) { return *ReserveConfig::areaLayoutPrimary().constFind(id); }

QStringList seatsOf(const AreaInfo &area)
{
    QStringList seats;
    for (const TableInfo &t : area.tables) {
        for (const QString &cell : t.data) {
            if (cell != QStringLiteral("gap") && cell != QStringLiteral("0"))
                seats.append(cell);
        }
    }
    return seats;
}

// Versions 1…Events over the area's seats: taken in order, given up on the next pass.
QList<ReserveUpdate> updates(const QStringList &seats)
{
    QList<ReserveUpdate> list;
    list.reserve(Events);
    for (int i = 0; i < Events; ++i) {
        const int n = i % int(seats.size());
        const bool giveUp = (i / seats.size()) % 2 == 1;
        const MinimalUser user{QString::number(20000 + n), QStringLiteral("학생%1").arg(n), QStringLiteral("m")};
        ReserveUpdate u{i + 1, user, std::nullopt, std::nullopt};
        (giveUp ? u.from : u.to) = seats.at(n);
        list.append(u);
    }
    return list;
}

std::unique_ptr<ReserveService> loadedModel()
{
    auto model = std::make_unique<ReserveService>(offline(), [] { return Now; });
    ReserveDataResponse empty;
    empty.available = true;
    empty.startTime = Now.addSecs(-60);
    empty.endTime = Now.addSecs(3600);
    model->applyFetchResult(empty, Now);
    return model;
}

bool g_eachEvent = false;

// The GUI thread's CPU time from the first event until `shown` holds: a view that draws at its next frame
// is timed until it has, and the wait for that frame costs nothing.
qint64 applyEvents(ReserveService &model, const QList<ReserveUpdate> &list, const std::function<bool()> &shown)
{
    const qint64 start = threadCpuNs();
    for (const ReserveUpdate &u : list) {
        model.receiveReserveUpdate(u);
        if (g_eachEvent)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    if (!waitUntil(shown))
        fail("the area view did not show the model");
    return threadCpuNs() - start;
}

qint64 modelAlone(const QList<ReserveUpdate> &list)
{
    auto model = loadedModel();
    return applyEvents(*model, list, [] { return true; });
}

qint64 withAreaView(const QString &areaId, const QList<ReserveUpdate> &list)
{
    auto model = loadedModel();
    ReserveAreaView view(*model, areaId, areaNamed(areaId), false);
    view.resize(480, 400);
    view.show();
    QCoreApplication::processEvents();
    const QStringList seats = seatsOf(areaNamed(areaId));
    const qint64 elapsed = applyEvents(*model, list, [&] {
        for (const QString &seat : seats) {
            if (view.button(seat)->user() != model->occupant(seat))
                return false;
        }
        return true;
    });
    if (model->version() != Events)
        fail("the model missed events");
    return elapsed;
}

qint64 buildAreaView(ReserveService &model, const QString &areaId)
{
    QElapsedTimer timer;
    timer.start();
    auto *view = new ReserveAreaView(model, areaId, areaNamed(areaId), false);
    view->resize(480, 400);
    view->show();
    QCoreApplication::processEvents();
    const qint64 elapsed = timer.nsecsElapsed();
    delete view;
    return elapsed;
}

// The floor: the same number of plain buttons of the same size in a grid, in a scroll area.
qint64 buildBareGrid(const AreaInfo &area)
{
    const QStringList seats = seatsOf(area);
    QElapsedTimer timer;
    timer.start();
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    grid->setSpacing(3);
    for (int i = 0; i < seats.size(); ++i) {
        auto *b = new QPushButton(seats.at(i), content);
        b->setFixedSize(80, 50);
        grid->addWidget(b, 0, i);
    }
    scroll->setWidget(content);
    scroll->resize(480, 400);
    scroll->show();
    QCoreApplication::processEvents();
    const qint64 elapsed = timer.nsecsElapsed();
    delete scroll;
    return elapsed;
}

void measureArea(const QString &areaId)
{
    const QList<ReserveUpdate> list = updates(seatsOf(areaNamed(areaId)));
    Spread floorEvents, viewEvents, floorEach, viewEach;
    for (const bool each : {false, true}) {
        g_eachEvent = each;
        QList<qint64> floorRuns;
        QList<qint64> viewRuns;
        for (int round = 0; round < g_rounds; ++round) {
            floorRuns.append(modelAlone(list));
            viewRuns.append(withAreaView(areaId, list));
        }
        (each ? floorEach : floorEvents) = spread(floorRuns);
        (each ? viewEach : viewEvents) = spread(viewRuns);
    }

    auto model = loadedModel();
    QList<qint64> bareBuilds;
    QList<qint64> viewBuilds;
    for (int i = 0; i < Builds; ++i) {
        bareBuilds.append(buildBareGrid(areaNamed(areaId)));
        viewBuilds.append(buildAreaView(*model, areaId));
    }
    const Spread floorBuild = spread(bareBuilds);
    const Spread viewBuild = spread(viewBuilds);

    const QByteArray name = areaId.toLatin1();
    std::printf("seat events: %d in-order events on area %s (%lld seats in %lld tables) as one burst, median of %d\n",
                Events, name.constData(), qint64(seatsOf(areaNamed(areaId)).size()),
                qint64(areaNamed(areaId).tables.size()), g_rounds);
    printLine("with the area view shown", viewEvents, 2);
    printLine("floor: the model alone", floorEvents, 2);
    std::printf("  ratio (target <= 1.5)           %9.2f\n", double(viewEvents.median) / double(floorEvents.median));
    std::printf("the same, the event loop turned after every event (for information)\n");
    printLine("with the area view shown", viewEach, 2);
    printLine("floor: the model alone", floorEach, 2);
    std::printf("  ratio                           %9.2f\n", double(viewEach.median) / double(floorEach.median));
    std::printf("area view of %s built and shown, median of %d\n", name.constData(), Builds);
    printLine("ReserveAreaView", viewBuild, 3);
    printLine("floor: bare grid of QPushButton", floorBuild, 3);
    std::printf("  ratio (target <= 1.5)           %9.2f\n", double(viewBuild.median) / double(floorBuild.median));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("zarn.reserve.debug=false"));
    g_rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    ServiceFixture fixture; // private settings: the defaults

    printLoad("before");
    for (const QString &areaId : MeasuredAreas)
        measureArea(areaId);
    printLoad("after");
    return 0;
}
