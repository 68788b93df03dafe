#pragma once

#include <QObject>
#include <chrono>
#include <functional>

// When the screens' delayed steps run (launch animation, deferred start-up work). The app uses Qt's
// timers; tests install a scheduler whose clock they move by hand.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Runs `work` on the GUI thread after `delay`, unless `context` has been destroyed by then.
    virtual void after(std::chrono::milliseconds delay, QObject *context, std::function<void()> work) = 0;

    static Scheduler &current();
    // Replaces the process's scheduler; nullptr brings back the real timers. Not owned.
    static void setCurrent(Scheduler *scheduler);
};
