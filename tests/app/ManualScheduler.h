/*
 * Gives tests a Scheduler whose clock moves only through advance(). after() queues work with a due
 * time and a sequence number. advance() repeatedly takes the earliest due item, breaking ties by
 * the order in which items were scheduled, and runs it only while its context object still exists.
 */
#pragma once

#include "platform/Scheduler.h"

#include <QPointer>
#include <algorithm>
#include <vector>

// A scheduler whose clock moves only when the test says so. Work due within an advance runs in time
// order, including work that earlier work scheduled.
class ManualScheduler : public Scheduler {
public:
    // Each instance installs itself as the current scheduler and clears that on destruction, so
    // only one should be alive at a time.
    ManualScheduler() { Scheduler::setCurrent(this); }
    ~ManualScheduler() override { Scheduler::setCurrent(nullptr); }

    void after(std::chrono::milliseconds delay, QObject *context, std::function<void()> work) override
    {
        m_pending.push_back({m_now + delay, m_sequence++, context, std::move(work)});
    }

    void advance(std::chrono::milliseconds by)
    {
        const auto target = m_now + by;
        for (;;) {
            auto next =
                std::min_element(m_pending.begin(), m_pending.end(), [](const Item &a, const Item &b) {
                    return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
                });
            if (next == m_pending.end() || next->due > target)
                break;
            // The item is moved out and erased before it runs, because the work may call after(),
            // and growing the vector would invalidate next.
            Item item = std::move(*next);
            m_pending.erase(next);
            // The clock stands at the item's own due time while it runs. For example, advance(100)
            // runs an item due at 30 that schedules a 50 ms delay, and that new item, due at 80,
            // also runs in this same advance.
            m_now = item.due;
            // A context that has been destroyed leaves a null QPointer, and its work is dropped
            // without running.
            if (item.context)
                item.work();
        }
        m_now = target;
    }

private:
    struct Item {
        std::chrono::milliseconds due;
        quint64 sequence;
        QPointer<QObject> context;
        std::function<void()> work;
    };

    std::chrono::milliseconds m_now{0};
    quint64 m_sequence = 0;
    std::vector<Item> m_pending;
};
