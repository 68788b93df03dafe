#pragma once

// What the list benchmarks share: a watch on the list's first frame and on the event loop's longest
// stand-still, a pinger that tells how long the window leaves a call from another thread unanswered,
// the bare QListView floor, the fake service in a thread of its own, and how the figures are printed.

#include "support/ServiceFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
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
#include <functional>
#include <mutex>
#include <thread>

namespace ListBench {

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
inline bool allPlaced(const QListView &view)
{
    const QModelIndex last = view.model()->index(view.model()->rowCount() - 1, 0);
    return last.isValid() && view.visualRect(last).isValid();
}

using RowText = QString (*)(const QJsonObject &row);

// The floor: a bare QListView that fetches `url` with a network manager of its own, parses the answer with
// QJsonDocument and shows one text per element (nothing of ours on this side). With `refill`, the view
// already shows the same answer once and the timed fetch replaces its rows, as a reload does.
inline Sample bare(QNetworkAccessManager &network, const QUrl &url, const QSslConfiguration &tls, bool wrap,
                   RowText text, int rows, bool refill = false)
{
    QListView view;
    view.setWordWrap(wrap);
    view.resize(480, 800);
    QStandardItemModel model;
    view.setModel(&model);
    view.show();
    QCoreApplication::processEvents();
    const auto fetch = [&] {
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
            model.clear();
            model.invisibleRootItem()->appendRows(items);
        });
        return reply;
    };
    if (refill) {
        QPointer<QNetworkReply> first = fetch();
        while (first || model.rowCount() != rows)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        while (!allPlaced(view))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    Watch watch(view.viewport());
    Pinger pinger(&view);
    pinger.start();
    watch.start();
    QPointer<QNetworkReply> reply = fetch();
    watch.waitFor([&] { return !reply && model.rowCount() == rows; }, [&] { return allPlaced(view); });
    return {watch.total, watch.laidOut, watch.longest(), pinger.stop()};
}

inline qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

inline double ms(qint64 ns) { return double(ns) / 1e6; }

// The one-, five- and fifteen-minute load averages, as /proc/loadavg gives them.
inline QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readLine().split(' ').mid(0, 3).join(' ');
}

inline qint64 medianOf(const QList<Sample> &samples, qint64 Sample::*field)
{
    QList<qint64> values;
    for (const Sample &s : samples)
        values << s.*field;
    return median(values);
}

inline void print(const char *name, const QList<Sample> &samples)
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

inline void printRatios(const QList<Sample> &page, const QList<Sample> &floor)
{
    std::printf("  ratio, first frame (target <= 2)       %6.2f\n",
                double(medianOf(page, &Sample::total)) / double(medianOf(floor, &Sample::total)));
    std::printf("  ratio, all rows placed (target <= 2)   %6.2f\n",
                double(medianOf(page, &Sample::laidOut)) / double(medianOf(floor, &Sample::laidOut)));
}

inline void printPing(const QList<Sample> &page)
{
    const qint64 worst =
        std::max_element(page.cbegin(), page.cend(), [](const Sample &a, const Sample &b) { return a.ping < b.ping; })
            ->ping;
    std::printf("  longest unanswered ping (target <= 100 ms) %6.1f ms (max %6.1f)\n", ms(medianOf(page, &Sample::ping)),
                ms(worst));
}

// Rounds (7 unless the first argument says otherwise) and rows per list (10,000 unless the second does);
// offscreen unless a platform is named.
struct Arguments {
    int rounds = 7;
    int rows = 10000;
};

inline Arguments arguments(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Arguments a;
    if (argc > 1)
        a.rounds = std::max(1, std::atoi(argv[1]));
    if (argc > 2)
        a.rows = std::max(1, std::atoi(argv[2]));
    return a;
}

// The floor's own network manager, trusting the fake's test CA.
struct FloorNetwork {
    explicit FloorNetwork(ServiceFixture &fixture)
        : tls(QSslConfiguration::defaultConfiguration())
    {
        tls.addCaCertificates(QSslCertificate::fromPath(fixture.service().caCertificatePath()));
    }
    QNetworkAccessManager network;
    QSslConfiguration tls;
};

// The fake service answers from a thread of its own, as a real one answers from elsewhere: encrypting and
// sending a long answer is not the window's work. Its answers are set before it moves there; it comes back
// to this thread to end with the fixture.
class ServiceThread {
public:
    explicit ServiceThread(ServiceFixture &fixture)
        : m_fixture(fixture)
    {
        m_fixture.service().moveToThread(&m_thread);
        m_thread.start();
    }
    ~ServiceThread()
    {
        QThread *const mainThread = QThread::currentThread();
        QMetaObject::invokeMethod(
            &m_fixture.service(),
            [&] {
                m_fixture.service().stop();
                m_fixture.service().moveToThread(mainThread);
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

private:
    ServiceFixture &m_fixture;
    QThread m_thread;
};

} // namespace ListBench
