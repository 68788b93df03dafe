#pragma once

#include <chrono>
#include <functional>
#include <memory>

// Where PusherClient's timers (keep-alive ping, pong wait, back-off, close grace) come from. The app
// runs them on Qt's timers; a test hands in a clock it moves by hand, so keep-alive and back-off are
// checked exactly and without waiting for real time.
class RelayClock {
public:
    // One single-shot timer. Starting an active timer starts it over.
    class Timer {
    public:
        virtual ~Timer() = default;
        virtual void start(std::chrono::milliseconds interval) = 0;
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
    };

    virtual ~RelayClock() = default;

    // A timer that calls `timeout` on the GUI thread; a `precise` one never fires early.
    virtual std::unique_ptr<Timer> createTimer(std::function<void()> timeout, bool precise) = 0;
    // A monotonic time; only differences between two readings mean anything.
    virtual std::chrono::milliseconds now() const = 0;

    // Qt's timers.
    static std::shared_ptr<RelayClock> system();
};

// A member timer of PusherClient: inactive and inert until attached to a clock.
class RelayTimer {
public:
    void attach(RelayClock &clock, std::function<void()> timeout, bool precise = false)
    {
        m_timer = clock.createTimer(std::move(timeout), precise);
    }
    void start(std::chrono::milliseconds interval)
    {
        if (m_timer)
            m_timer->start(interval);
    }
    void stop()
    {
        if (m_timer)
            m_timer->stop();
    }
    bool isActive() const { return m_timer && m_timer->isActive(); }

private:
    std::unique_ptr<RelayClock::Timer> m_timer;
};
