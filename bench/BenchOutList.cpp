// The out-request page with 10,000 requests (or as many as the second argument says) from the fake service,
// which answers from a thread of its own: the real page shown (OutView's list), timed from the request to
// the list's first frame with the rows and to every row placed, beside the floor: a bare QListView fed the
// same answer by a network manager of its own and parsed with QJsonDocument. Timed twice: the first load
// of the page, and the 30 s tick's reload with the list already shown (against the bare list replacing its
// rows with the same answer). The target is the GUI thread's longest stand-still meanwhile, at most 100 ms:
// the longest the window leaves a ping from another thread unanswered, and the longest gap between two
// turns of its event loop. The sides alternate round by round; medians and spreads are printed with the
// load average.

#include "ListBench.h"

#include "outrequest/OutRequestService.h"
#include "outrequest/ui/OutSelection.h"
#include "outrequest/ui/OutView.h"

#include <QApplication>


using namespace ListBench;

namespace {

// Rows per list: 10,000 unless the second argument says otherwise.
int Rows = 10000;

// Out requests of one type, as the list answers them.
QJsonArray outRequests()
{
    QJsonArray list;
    const QDateTime start(QDate(2024, 5, 15), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < Rows; ++i) {
        const QDateTime from = start.addSecs(600 * i);
        list.append(QJsonObject{{"requestId", QStringLiteral("r%1").arg(i)},
                                {"category", "일반외출"},
                                {"reason", QStringLiteral("병원 진료 %1").arg(i)},
                                {"date_from", from.toString(Qt::ISODateWithMs)},
                                {"date_to", from.addSecs(3600).toString(Qt::ISODateWithMs)},
                                {"requesterName", "홍길동"},
                                {"requesterCount", i % 4},
                                {"status", i % 3},
                                {"share", 0}});
    }
    return list;
}

QString outText(const QJsonObject &row)
{
    return row.value(QLatin1String("reason")).toString() + QLatin1Char('\n') +
           row.value(QLatin1String("requesterName")).toString();
}

// The page as the window shows it. With `tick`, the first load runs untimed and the timed part is the
// tick's reload, which publishes the list anew.
Sample outPage(bool tick)
{
    OutRequestService service;
    OutSelection selection;
    OutView view(service, selection.binding());
    view.resize(1000, 800);
    view.show();
    QCoreApplication::processEvents();
    QListView *list = view.listView();
    int published = 0;
    QObject::connect(&view.service(), &OutRequestService::outRequestListChanged, &view, [&] { ++published; });
    const auto settled = [&] { return view.runningTasks() == 0 && allPlaced(*list); };
    if (tick) {
        view.activate();
        while (published == 0 || !settled())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    const int before = published;
    Watch watch(list->viewport());
    Pinger pinger(&view);
    pinger.start();
    watch.start();
    if (tick)
        view.timerTick();
    else
        view.activate();
    watch.waitFor([&] { return published > before && list->isVisible() && list->model()->rowCount() == Rows; },
                  settled);
    view.deactivate();
    return {watch.total, watch.laidOut, watch.longest(), pinger.stop()};
}

void printStall(const QList<Sample> &samples)
{
    QList<qint64> stalls;
    for (const Sample &s : samples)
        stalls << s.longest;
    std::printf("  longest event-loop gap (target <= 100 ms) %6.1f ms (max %6.1f)\n", ms(median(stalls)),
                ms(*std::max_element(stalls.cbegin(), stalls.cend())));
}

} // namespace

int main(int argc, char *argv[])
{
    const Arguments args = arguments(argc, argv);
    QApplication app(argc, argv);
    const int rounds = args.rounds;
    Rows = args.rows;
    const QByteArray loadBefore = loadAverage();
    ServiceFixture fixture;
    fixture.service().setAnswer("GET", "/api/v1/outrequests", ScriptedAnswer::json(200, outRequests()));
    ServiceThread serviceThread(fixture);

    FloorNetwork floor(fixture);
    QNetworkAccessManager &network = floor.network;
    const QSslConfiguration &tls = floor.tls;
    const QUrl url(QStringLiteral("https://%1/api/v1/outrequests?type=notended").arg(fixture.service().host()));

    // One unmeasured round each: connections made, fonts and caches warm on both sides.
    outPage(false);
    bare(network, url, tls, false, outText, Rows);
    QList<Sample> pages, bares, ticks, refills;
    for (int round = 0; round < rounds; ++round) {
        for (const bool tick : {false, true}) {
            QList<Sample> &page = tick ? ticks : pages;
            QList<Sample> &bareSide = tick ? refills : bares;
            if (round % 2 == 0) {
                page << outPage(tick);
                bareSide << bare(network, url, tls, false, outText, Rows, tick);
            } else {
                bareSide << bare(network, url, tls, false, outText, Rows, tick);
                page << outPage(tick);
            }
        }
    }

    std::printf("load average before: %s, after: %s\n", loadBefore.constData(), loadAverage().constData());
    std::printf("out requests: %d rows, from the request to the list's first frame, median of %d rounds\n", Rows,
                rounds);
    std::printf("first load\n");
    print("OutView", pages);
    print("floor: bare QListView", bares);
    printPing(pages);
    printStall(pages);
    std::printf("the tick's reload, the list shown\n");
    print("OutView", ticks);
    print("floor: bare QListView refilled", refills);
    printPing(ticks);
    printStall(ticks);
    return 0;
}
