/*
 * A single-shot timer runs the work, and the time of the last run sets how long the next request
 * waits.
 */
#include "reserve/ui/FrameThrottle.h"

FrameThrottle::FrameThrottle(std::function<void()> work, QObject *parent) : QObject(parent), m_work(std::move(work))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FrameThrottle::run);
}

void FrameThrottle::arm()
{
    using namespace std::chrono;
    milliseconds wait{0};
    if (m_lastRun.isValid())
        wait = std::max(milliseconds{0}, Frame - milliseconds{m_lastRun.elapsed()});
    m_timer.start(wait);
}

void FrameThrottle::run()
{
    // Stamped before the work, so the work's own duration counts toward the frame.
    m_lastRun.start();
    m_work();
}
