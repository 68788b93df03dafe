// The notification page with 10,000 rows (or as many as the second argument says), from the request to the
// list on screen, beside the floor: a bare QListView showing the same titles and texts, fetched from the
// same fake service answer with a network manager of its own and parsed with QJsonDocument (nothing of
// ours on that side). The fake service runs in a thread of its own. Each round builds both anew, the sides
// alternating; medians and spreads are printed. Also printed is the time until every row is measured and
// placed, and the longest the event loop stood still on each side meanwhile (how responsive the page stays
// while it loads). Target: page <= 2x the floor, for the first frame and for all rows placed. The window
// answers a ping from another thread within 100 ms throughout (the longest unanswered ping is printed per
// side). The floor keeps QListView's defaults (no word wrap); the same view wrapping its texts is printed
// for information. The out-request list is timed the same way by BenchOutList.

#include "ListBench.h"

#include "campus/NotificationService.h"
#include "campus/ui/NotificationView.h"
#include "client/UserService.h"

#include <QApplication>
#include <QListWidget>


using namespace ListBench;

namespace {

// Rows per list: 10,000 unless the second argument says otherwise.
int Rows = 10000;

QJsonArray notifications()
{
    QJsonArray list;
    for (int i = 0; i < Rows; ++i) {
        // Mixed lengths: one-line texts, a few lines, and texts longer than the five shown lines.
        QString content = QStringLiteral("%1번째 알림의 내용입니다. 외출 신청이 승인되었습니다.").arg(i);
        if (i % 3 == 1)
            content += QStringLiteral("\n자습 시간에는 자리를 지켜 주세요.\n문의는 사감실로 해 주세요.");
        if (i % 7 == 3)
            content += QString(400, QChar(u'가'));
        list.append(QJsonObject{{"_id", QStringLiteral("n%1").arg(i)},
                                {"date", "2024-05-14T03:00:00.000Z"},
                                {"title", QStringLiteral("알림 제목 %1").arg(i)},
                                {"content", content},
                                {"href", "/meal"}});
    }
    return list;
}

Sample page(UserService &users)
{
    NotificationService notifications;
    NotificationView view(users, notifications, {});
    view.resize(480, 800);
    view.show();
    QCoreApplication::processEvents();
    QListWidget *list = view.list();
    Watch watch(list->viewport());
    Pinger pinger(&view);
    pinger.start();
    watch.start();
    view.loadNotifications();
    // The page shows its first rows while the rest join the list; the frame counts once rows are on it.
    watch.waitFor([&] { return list->isVisible() && list->count() > 0; },
                  [&] { return list->count() == Rows && allPlaced(*list); });
    return {watch.total, watch.laidOut, watch.longest(), pinger.stop()};
}

QString notificationText(const QJsonObject &row)
{
    return row.value(QLatin1String("title")).toString() + QLatin1Char('\n') +
           row.value(QLatin1String("content")).toString();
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
    fixture.service().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, notifications()));
    ServiceThread serviceThread(fixture);
    UserService users;

    FloorNetwork floor(fixture);
    QNetworkAccessManager &network = floor.network;
    const QSslConfiguration &tls = floor.tls;
    const QUrl url(QStringLiteral("https://%1/api/v1/notifications").arg(fixture.service().host()));

    // One unmeasured round each: connections made, fonts and caches warm on both sides.
    page(users);
    bare(network, url, tls, false, notificationText, Rows);
    QList<Sample> pages, bares, wrapped;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            pages << page(users);
            bares << bare(network, url, tls, false, notificationText, Rows);
        } else {
            bares << bare(network, url, tls, false, notificationText, Rows);
            pages << page(users);
        }
        wrapped << bare(network, url, tls, true, notificationText, Rows);
    }

    std::printf("load average before: %s, after: %s\n", loadBefore.constData(), loadAverage().constData());
    std::printf("notifications: %d rows, from the request to the list's first frame, median of %d rounds\n", Rows,
                rounds);
    print("NotificationView", pages);
    print("floor: bare QListView", bares);
    print("bare QListView, word wrap (info)", wrapped);
    printRatios(pages, bares);
    printPing(pages);
    return 0;
}
