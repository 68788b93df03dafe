// The notification page (and the out-request page's list) with 10,000 rows (or as many as the second
// argument says), from the request to the list on screen, beside the floor: a bare QListView showing the
// same titles and texts, fetched from the same fake service answer with a network manager of its own and
// parsed with QJsonDocument (nothing of ours on that side). The fake service runs in a thread of its own.
// Each round builds both anew, the sides alternating; medians and spreads are printed. Also printed is the
// time until every row is measured and placed, and the longest the event loop stood still on each side
// meanwhile (how responsive the page stays while it loads). Target: page <= 2x the floor, for the first
// frame and for all rows placed. The window answers a ping from another thread within 100 ms throughout
// (the longest unanswered ping is printed per side). The floor keeps QListView's defaults (no word wrap);
// the same view wrapping its texts is printed for information.

#include "campus/NotificationDeleteAll.h"
#include "campus/NotificationView.h"
#include "client/UserService.h"
#include "out/OutSelection.h"
#include "out/OutView.h"
#include "support/ServiceFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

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

// Measures from start() to the first paint of `viewport`, and the longest gap between the turns of a
// timer that runs meanwhile.
class Watch : public QObject {
public:
    explicit Watch(QWidget *viewport)
    {
        viewport->installEventFilter(this);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed());
            m_sinceTick.restart();
            if (m_framed && !m_laidOut && m_complete && m_complete()) {
                m_laidOut = true;
                laidOut = m_total.nsecsElapsed();
            }
            if (m_framed && m_laidOut && m_loop) {
                m_tick.stop();
                m_loop->quit();
            }
        });
    }
    void start()
    {
        m_painted = false;
        m_framed = false;
        m_laidOut = false;
        m_longest = 0;
        m_total.start();
        m_sinceTick.start();
        m_tick.start(0);
    }
    // Runs the event loop until the viewport painted once `ready` holds, and `complete` holds.
    void waitFor(const std::function<bool()> &ready, const std::function<bool()> &complete)
    {
        m_ready = ready;
        m_complete = complete;
        QEventLoop loop;
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
    }
    qint64 total = 0;   // to the first frame with the rows
    qint64 laidOut = 0; // to every row measured and placed
    qint64 longest() const { return m_longest; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The frame counts once it is drawn: read the time right after this paint event.
        if (event->type() == QEvent::Paint && m_loop && !m_painted && m_ready && m_ready()) {
            m_painted = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    total = m_total.nsecsElapsed();
                    m_framed = true;
                    m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed());
                    m_sinceTick.restart();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_total;
    QElapsedTimer m_sinceTick;
    QTimer m_tick;
    qint64 m_longest = 0;
    bool m_painted = false; // the frame is being drawn
    bool m_framed = false;  // and has been drawn
    bool m_laidOut = false;
    std::function<bool()> m_ready;
    std::function<bool()> m_complete;
    QEventLoop *m_loop = nullptr;
};

// Pings the GUI thread from a thread of its own, as a window manager does, every millisecond while
// it runs: each ping is a call queued to the GUI thread, and the pinging thread waits for its answer.
// The longest wait is how long the window did not answer, whatever runs inside its event loop.
class Pinger {
public:
    explicit Pinger(QObject *gui)
        : m_gui(gui)
    {
    }
    ~Pinger() { stop(); }

    void start()
    {
        m_running = true;
        m_finished = false;
        m_longest = 0;
        m_thread = std::thread([this] { run(); });
    }
    // The longest wait for an answer, in nanoseconds.
    qint64 stop()
    {
        if (m_thread.joinable()) {
            m_running = false;
            // A ping still waiting is answered once the GUI thread turns its loop again.
            while (!m_finished)
                QCoreApplication::processEvents();
            m_thread.join();
        }
        return m_longest;
    }

private:
    void run()
    {
        while (m_running) {
            QElapsedTimer sent;
            sent.start();
            QMetaObject::invokeMethod(
                m_gui,
                [this] {
                    std::lock_guard lock(m_mutex);
                    m_answered = true;
                    m_answer.notify_one();
                },
                Qt::QueuedConnection);
            {
                std::unique_lock lock(m_mutex);
                m_answer.wait(lock, [this] { return m_answered; });
                m_answered = false;
            }
            m_longest = std::max(m_longest, sent.nsecsElapsed());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_finished = true;
    }

    QObject *m_gui;
    std::thread m_thread;
    std::atomic<bool> m_running = false;
    std::atomic<bool> m_finished = true;
    std::mutex m_mutex;
    std::condition_variable m_answer;
    bool m_answered = false;
    qint64 m_longest = 0;
};

struct Sample {
    qint64 total = 0;
    qint64 laidOut = 0;
    qint64 longest = 0;
    qint64 ping = 0; // the longest the window did not answer a ping from another thread
};

// A list view places a row once it has measured it; the last row placed means all are.
bool allPlaced(const QListView &view)
{
    const QModelIndex last = view.model()->index(view.model()->rowCount() - 1, 0);
    return last.isValid() && view.visualRect(last).isValid();
}

Sample page(UserService &users)
{
    NotificationDeleteAll deleteAll;
    NotificationView view(users, deleteAll, {});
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

Sample outPage()
{
    OutSelection selection;
    OutView view(selection.binding());
    view.resize(1000, 800);
    view.show();
    QCoreApplication::processEvents();
    QListView *list = view.listView();
    Watch watch(list->viewport());
    Pinger pinger(&view);
    pinger.start();
    watch.start();
    view.activate();
    watch.waitFor([&] { return list->isVisible() && list->model()->rowCount() == Rows; },
                  [&] { return allPlaced(*list); });
    view.deactivate();
    return {watch.total, watch.laidOut, watch.longest(), pinger.stop()};
}

using RowText = QString (*)(const QJsonObject &row);

QString notificationText(const QJsonObject &row)
{
    return row.value(QLatin1String("title")).toString() + QLatin1Char('\n') +
           row.value(QLatin1String("content")).toString();
}

QString outText(const QJsonObject &row)
{
    return row.value(QLatin1String("reason")).toString() + QLatin1Char('\n') +
           row.value(QLatin1String("requesterName")).toString();
}

Sample bare(QNetworkAccessManager &network, const QUrl &url, const QSslConfiguration &tls, bool wrap,
            RowText text = notificationText)
{
    QListView view;
    view.setWordWrap(wrap);
    view.resize(480, 800);
    QStandardItemModel model;
    view.setModel(&model);
    view.show();
    QCoreApplication::processEvents();
    Watch watch(view.viewport());
    Pinger pinger(&view);
    pinger.start();
    watch.start();
    QNetworkRequest request(url);
    request.setSslConfiguration(tls);
    QNetworkReply *reply = network.get(request);
    QObject::connect(reply, &QNetworkReply::finished, &view, [&, reply] {
        reply->deleteLater();
        const QJsonArray array = QJsonDocument::fromJson(reply->readAll()).array();
        QList<QStandardItem *> items;
        items.reserve(array.size());
        for (const QJsonValue &value : array) {
            items.append(new QStandardItem(text(value.toObject())));
        }
        model.invisibleRootItem()->appendRows(items);
    });
    watch.waitFor([&] { return model.rowCount() == Rows; }, [&] { return allPlaced(view); });
    return {watch.total, watch.laidOut, watch.longest(), pinger.stop()};
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double ms(qint64 ns) { return double(ns) / 1e6; }

// The one-, five- and fifteen-minute load averages, as /proc/loadavg gives them.
QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readLine().split(' ').mid(0, 3).join(' ');
}

qint64 medianOf(const QList<Sample> &samples, qint64 Sample::*field)
{
    QList<qint64> values;
    for (const Sample &s : samples)
        values << s.*field;
    return median(values);
}

void print(const char *name, const QList<Sample> &samples)
{
    QList<qint64> totals;
    for (const Sample &s : samples)
        totals << s.total;
    QList<qint64> pings;
    for (const Sample &s : samples)
        pings << s.ping;
    std::printf("  %-32s %7.1f ms (min %6.1f, max %6.1f)  all rows placed %7.1f ms  longest stall %6.1f ms"
                "  ping unanswered %6.1f ms (max %6.1f)\n",
                name, ms(median(totals)), ms(*std::min_element(totals.cbegin(), totals.cend())),
                ms(*std::max_element(totals.cbegin(), totals.cend())), ms(medianOf(samples, &Sample::laidOut)),
                ms(medianOf(samples, &Sample::longest)), ms(median(pings)),
                ms(*std::max_element(pings.cbegin(), pings.cend())));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    if (argc > 2)
        Rows = std::max(1, std::atoi(argv[2]));
    const QByteArray loadBefore = loadAverage();
    ServiceFixture fixture;
    fixture.service().setAnswer("GET", "/api/v1/notifications", ScriptedAnswer::json(200, notifications()));
    fixture.service().setAnswer("GET", "/api/v1/outrequests", ScriptedAnswer::json(200, outRequests()));
    // The service answers from a thread of its own, as a real one answers from elsewhere: encrypting and
    // sending a long answer is not the window's work. Its answers are set before it moves there.
    QThread serviceThread;
    fixture.service().moveToThread(&serviceThread);
    serviceThread.start();
    UserService users;

    // The floor's own network manager, trusting the fake's test CA.
    QNetworkAccessManager network;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(fixture.service().caCertificatePath()));
    const QUrl url(QStringLiteral("https://%1/api/v1/notifications").arg(fixture.service().host()));

    // One unmeasured round each: connections made, fonts and caches warm on both sides.
    page(users);
    bare(network, url, tls, false);
    QList<Sample> pages, bares, wrapped;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            pages << page(users);
            bares << bare(network, url, tls, false);
        } else {
            bares << bare(network, url, tls, false);
            pages << page(users);
        }
        wrapped << bare(network, url, tls, true);
    }

    // The out-request list, the same way.
    const QUrl outUrl(QStringLiteral("https://%1/api/v1/outrequests?type=notended").arg(fixture.service().host()));
    outPage();
    bare(network, outUrl, tls, false, outText);
    QList<Sample> outPages, outBares;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            outPages << outPage();
            outBares << bare(network, outUrl, tls, false, outText);
        } else {
            outBares << bare(network, outUrl, tls, false, outText);
            outPages << outPage();
        }
    }

    std::printf("load average before: %s, after: %s\n", loadBefore.constData(), loadAverage().constData());
    std::printf("notifications: %d rows, from the request to the list's first frame, median of %d rounds\n", Rows,
                rounds);
    print("NotificationView", pages);
    print("floor: bare QListView", bares);
    print("bare QListView, word wrap (info)", wrapped);
    std::printf("  ratio, first frame (target <= 2)       %6.2f\n",
                double(medianOf(pages, &Sample::total)) / double(medianOf(bares, &Sample::total)));
    std::printf("  ratio, all rows placed (target <= 2)   %6.2f\n",
                double(medianOf(pages, &Sample::laidOut)) / double(medianOf(bares, &Sample::laidOut)));
    std::printf("  longest unanswered ping (target <= 100 ms) %6.1f ms (max %6.1f)\n", ms(medianOf(pages, &Sample::ping)),
                ms(std::max_element(pages.cbegin(), pages.cend(),
                                    [](const Sample &a, const Sample &b) { return a.ping < b.ping; })
                       ->ping));
    std::printf("out requests: %d rows, the same way\n", Rows);
    print("OutView", outPages);
    print("floor: bare QListView", outBares);
    std::printf("  ratio, first frame (target <= 2)       %6.2f\n",
                double(medianOf(outPages, &Sample::total)) / double(medianOf(outBares, &Sample::total)));
    std::printf("  ratio, all rows placed (target <= 2)   %6.2f\n",
                double(medianOf(outPages, &Sample::laidOut)) / double(medianOf(outBares, &Sample::laidOut)));

    // The fixture ends the service in this thread.
    QThread *const mainThread = QThread::currentThread();
    QMetaObject::invokeMethod(
        &fixture.service(),
        [&] {
            fixture.service().stop();
            fixture.service().moveToThread(mainThread);
        },
        Qt::BlockingQueuedConnection);
    serviceThread.quit();
    serviceThread.wait();
    return 0;
}
