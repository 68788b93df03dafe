#pragma once

#include "reserve/RelayClock.h"

#include <QList>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

// A relay clock that moves only when the test says so. Timers due within an advance fire in time order,
// including those that earlier ones started; a timer fires exactly at its due time, never early.
class ManualRelayClock : public RelayClock, public std::enable_shared_from_this<ManualRelayClock> {
public:
    std::unique_ptr<Timer> createTimer(std::function<void()> timeout, bool) override
    {
        const int id = m_nextId++;
        m_timers.emplace(id, Entry{std::move(timeout)});
        return std::make_unique<ManualTimer>(shared_from_this(), id);
    }

    std::chrono::milliseconds now() const override { return m_now; }

    // Moves the clock forward, firing every timer that falls due on the way.
    void advance(std::chrono::milliseconds by)
    {
        const auto target = m_now + by;
        while (const auto id = nextDue(target)) {
            Entry &entry = m_timers.at(*id);
            m_now = *entry.due;
            entry.due.reset();
            const auto timeout = entry.timeout; // the callback may destroy its own timer
            timeout();
        }
        m_now = target;
    }

    // How long until each active timer fires, soonest first.
    QList<std::chrono::milliseconds> pending() const
    {
        QList<std::chrono::milliseconds> left;
        for (const auto &[id, entry] : m_timers) {
            if (entry.due)
                left.append(*entry.due - m_now);
        }
        std::sort(left.begin(), left.end());
        return left;
    }

private:
    struct Entry {
        std::function<void()> timeout;
        std::optional<std::chrono::milliseconds> due;
        quint64 sequence = 0;
    };

    class ManualTimer : public Timer {
    public:
        ManualTimer(std::shared_ptr<ManualRelayClock> clock, int id) : m_clock(std::move(clock)), m_id(id) {}
        ~ManualTimer() override { m_clock->m_timers.erase(m_id); }
        void start(std::chrono::milliseconds interval) override
        {
            Entry &entry = m_clock->m_timers.at(m_id);
            entry.due = m_clock->m_now + interval;
            entry.sequence = m_clock->m_sequence++;
        }
        void stop() override { m_clock->m_timers.at(m_id).due.reset(); }
        bool isActive() const override { return m_clock->m_timers.at(m_id).due.has_value(); }

    private:
        std::shared_ptr<ManualRelayClock> m_clock;
        int m_id;
    };

    std::optional<int> nextDue(std::chrono::milliseconds target) const
    {
        std::optional<int> next;
        for (const auto &[id, entry] : m_timers) {
            if (!entry.due || *entry.due > target)
                continue;
            const Entry *best = next ? &m_timers.at(*next) : nullptr;
            if (!best || *entry.due < *best->due || (*entry.due == *best->due && entry.sequence < best->sequence))
                next = id;
        }
        return next;
    }

    std::map<int, Entry> m_timers;
    std::chrono::milliseconds m_now{0};
    quint64 m_sequence = 0;
    int m_nextId = 1;
};
