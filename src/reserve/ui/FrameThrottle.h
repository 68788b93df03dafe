#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// Runs a view's redraw at most once per display frame. A burst of model changes asks for it many times;
// the view only notes what changed and asks, and the work runs once, at the start of the next frame, and
// shows everything noted since. The first ask after a quiet spell runs on the next turn of the event loop.
class FrameThrottle : public QObject {
public:
    static constexpr std::chrono::milliseconds Frame{16};

    FrameThrottle(std::function<void()> work, QObject *parent);

    // Cheap enough to call for every change: only the first ask of a frame arms the timer.
    void request()
    {
        if (!m_timer.isActive())
            arm();
    }
    bool isPending() const { return m_timer.isActive(); }

private:
    void arm();
    void run();

    std::function<void()> m_work;
    QTimer m_timer;
    QElapsedTimer m_lastRun;
};
