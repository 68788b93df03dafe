/*
 * Chooses where delayed work runs: the scheduler last passed to setCurrent, or, while that is
 * null, one static object that hands work to Qt's single-shot timers.
 */
#include "platform/Scheduler.h"

#include <QTimer>

namespace {

class TimerScheduler : public Scheduler {
public:
    void after(std::chrono::milliseconds delay, QObject *context, std::function<void()> work) override
    {
        QTimer::singleShot(delay, context, std::move(work));
    }
};

TimerScheduler &timers()
{
    static TimerScheduler scheduler;
    return scheduler;
}

Scheduler *&installed()
{
    // A function-local static, so setCurrent works before anything else runs.
    static Scheduler *scheduler = nullptr;
    return scheduler;
}

} // namespace

Scheduler &Scheduler::current()
{
    Scheduler *scheduler = installed();
    return scheduler ? *scheduler : timers();
}

void Scheduler::setCurrent(Scheduler *scheduler)
{
    installed() = scheduler;
}
