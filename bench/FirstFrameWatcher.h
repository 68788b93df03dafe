#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

struct xcb_connection_t;

// Sees a program's first frame where the user does: at the X server. It watches the root window for
// new top-level windows and puts a DAMAGE object on each; the first damage report on a window made
// since arm() is the first time anything was drawn into it (the backing store's first flush). Qt's
// windows have no background of their own, so mapping one reports nothing; only the program's drawing
// does. Both sides of a comparison are watched the same way, from this process.
class FirstFrameWatcher {
public:
    FirstFrameWatcher();
    ~FirstFrameWatcher();
    FirstFrameWatcher(const FirstFrameWatcher &) = delete;
    FirstFrameWatcher &operator=(const FirstFrameWatcher &) = delete;

    // Connected to an X server with the DAMAGE extension.
    bool isReady() const { return m_damageEvent >= 0; }
    // Forgets every window seen so far; call before starting the program to be timed.
    void arm();
    // Blocks until a window made since arm() is first drawn into: the CLOCK_MONOTONIC time in ns at
    // which the report arrived, or nothing after `timeoutMs` or when the connection fails.
    std::optional<qint64> waitForFirstFrame(int timeoutMs);

private:
    void watch(quint32 window);

    xcb_connection_t *m_connection = nullptr;
    quint8 m_damageOpcode = 0;
    int m_damageEvent = -1;
    std::vector<quint32> m_windows;
};
