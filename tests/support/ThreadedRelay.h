#pragma once

#include "support/FakeRealtimeServer.h"

#include <QJsonObject>
#include <QList>
#include <QThread>

#include <functional>

// The fake relay in a thread of its own: framing and encrypting what it sends happens there, so a test
// or benchmark that watches the GUI thread sees only the client's work. Everything the relay does is
// called in its thread, each call waited for.
class ThreadedRelay {
public:
    ThreadedRelay()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        call([this] {
            m_relay = new FakeRealtimeServer;
            m_started = m_relay->start();
        });
    }
    ~ThreadedRelay()
    {
        call([this] { delete m_relay; });
        m_thread.quit();
        m_thread.wait();
    }
    ThreadedRelay(const ThreadedRelay &) = delete;
    ThreadedRelay &operator=(const ThreadedRelay &) = delete;

    bool isStarted() const { return m_started; }
    // Touched only inside call(), but for what does not change after the start (host, CA path).
    FakeRealtimeServer &relay() { return *m_relay; }

    // Runs `work` in the relay's thread and waits for it.
    void call(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }
    // Hands every event to the relay and returns once it has framed and queued them all.
    void queueBurst(const QString &channel, const QString &event, const QList<QJsonObject> &payloads)
    {
        call([&] {
            for (const QJsonObject &payload : payloads)
                m_relay->sendEvent(channel, event, payload);
        });
    }
    int openConnections()
    {
        int open = 0;
        call([&] { open = m_relay->openConnectionCount(); });
        return open;
    }
    int subscribers(const QString &channel)
    {
        int count = 0;
        call([&] { count = m_relay->subscriberCount(channel); });
        return count;
    }

private:
    QThread m_thread;
    QObject m_context;
    FakeRealtimeServer *m_relay = nullptr;
    bool m_started = false;
};
