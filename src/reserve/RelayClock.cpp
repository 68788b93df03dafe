#include "reserve/RelayClock.h"

#include <QTimer>

namespace {

class QtTimer : public RelayClock::Timer {
public:
    QtTimer(std::function<void()> timeout, bool precise)
    {
        m_timer.setSingleShot(true);
        if (precise)
            m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(timeout));
    }
    void start(std::chrono::milliseconds interval) override { m_timer.start(interval); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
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
