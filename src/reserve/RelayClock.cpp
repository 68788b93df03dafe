#include "reserve/RelayClock.h"

#include <QTimer>

#include <chrono>

namespace {

class QtTimer : public RelayClock::Timer {
public:
    QtTimer(std::function<void()> timeout, bool precise) : m_timeout(std::move(timeout))
    {
        m_timer.setSingleShot(true);
        if (precise)
            m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { fired(); });
    }
    // The keep-alive timer starts over with every frame of a busy connection. Starting a Qt timer anew
    // costs a search of the event loop's timers; a running one is left to run, and only its end moves
    // later: when it fires before that end, it waits out the rest.
    void start(std::chrono::milliseconds interval) override
    {
        const auto now = Steady::now();
        m_due = now + interval;
        if (m_timer.isActive() && m_armedUntil <= m_due)
            return;
        arm(interval, now);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    using Steady = std::chrono::steady_clock;

    void arm(std::chrono::milliseconds interval, Steady::time_point now)
    {
        m_armedUntil = now + interval;
        m_timer.start(interval);
    }
    void fired()
    {
        const auto now = Steady::now();
        if (m_due > now) {
            arm(std::chrono::ceil<std::chrono::milliseconds>(m_due - now), now);
            return;
        }
        m_timeout(); // may destroy this timer
    }

    std::function<void()> m_timeout;
    QTimer m_timer;
    Steady::time_point m_due;
    Steady::time_point m_armedUntil;
};

class QtClock : public RelayClock {
public:
    std::unique_ptr<Timer> createTimer(std::function<void()> timeout, bool precise) override
    {
        return std::make_unique<QtTimer>(std::move(timeout), precise);
    }
    std::chrono::milliseconds now() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

} // namespace

std::shared_ptr<RelayClock> RelayClock::system()
{
    static const std::shared_ptr<RelayClock> clock = std::make_shared<QtClock>();
    return clock;
}
