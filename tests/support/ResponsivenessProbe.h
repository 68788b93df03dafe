#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>

// Watches how long the GUI thread goes without turning its event loop: a call queued after every turn
// notes the gap since the previous one, in wall time and in the thread's own CPU time. Wall time is what
// the user sees, and counts a thread that is blocked (a lock, a blocking read); CPU time leaves out the
// waits for a core on a busy machine. Benchmarks print both; a test holds only the wall time, against a
// bound that a frozen thread fails and a busy machine passes.
class ResponsivenessProbe : public QObject {
public:
    ResponsivenessProbe()
    {
        m_wall.start();
        m_lastCpu = threadCpu();
        queue();
    }
    ~ResponsivenessProbe() override { m_running = false; }

    // The longest wall-time stand-still a test lets a window have. Far above what the work may cost (a
    // turn is bounded to a few milliseconds), so a machine with every core taken still passes; a thread
    // that stops turning, or blocks, fails.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr std::chrono::milliseconds Allowed{10000};
#else
    static constexpr std::chrono::milliseconds Allowed{2000};
#endif

    // The longest gaps seen so far.
    std::chrono::nanoseconds longestWallGap() const { return m_longestWall; }
    std::chrono::nanoseconds longestCpuGap() const { return m_longestCpu; }

private:
    static std::chrono::nanoseconds threadCpu()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    void queue()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_running)
                    return;
                const auto cpu = threadCpu();
                const auto wall = std::chrono::nanoseconds(m_wall.nsecsElapsed());
                m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
                m_longestWall = std::max(m_longestWall, wall - m_lastWall);
                m_lastCpu = cpu;
                m_lastWall = wall;
                // A zero timer, not a posted call: it lets the loop take the window system's and the
                // sockets' events in between, as a turn of the app's loop does.
                QTimer::singleShot(0, this, [this] { queue(); });
            },
            Qt::QueuedConnection);
    }

    bool m_running = true;
    QElapsedTimer m_wall;
    std::chrono::nanoseconds m_lastWall{};
    std::chrono::nanoseconds m_lastCpu{};
    std::chrono::nanoseconds m_longestWall{};
    std::chrono::nanoseconds m_longestCpu{};
};
