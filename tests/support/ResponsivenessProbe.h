#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>

// Watches how long the GUI thread goes without turning its event loop: a call queued after every
// turn notes the gap since the previous one. Gaps are measured in the thread's own CPU time, so time
// spent waiting for a core (other processes, sanitizers' threads) does not lengthen them; work done on
// this thread does, the kernel's included (a system call that waits on other busy cores counts).
class ResponsivenessProbe : public QObject {
public:
    ResponsivenessProbe()
    {
        m_last = threadCpu();
        queue();
    }
    ~ResponsivenessProbe() override { m_running = false; }

    // The longest stand-still a window may have while it keeps answering. The sanitizers make every
    // instruction on this thread several times dearer, so the same work stands still that much longer.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr std::chrono::milliseconds Allowed{500};
#else
    static constexpr std::chrono::milliseconds Allowed{100};
#endif

    // The longest gap seen so far.
    std::chrono::milliseconds longestGap() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_longest);
    }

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
                const auto now = threadCpu();
                m_longest = std::max(m_longest, now - m_last);
                m_last = now;
                // A zero timer, not a posted call: it lets the loop take the window system's and the
                // sockets' events in between, as a turn of the app's loop does.
                QTimer::singleShot(0, this, [this] { queue(); });
            },
            Qt::QueuedConnection);
    }

    bool m_running = true;
    std::chrono::nanoseconds m_last{};
    std::chrono::nanoseconds m_longest{};
};
