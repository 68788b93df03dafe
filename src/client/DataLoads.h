#pragma once

#include "client/DataFence.h"

#include <QSet>

#include <algorithm>
#include <optional>

// The loads and writes of one piece of data that a service keeps for its pages, by the rule of
// DataFence. A write advances the fence when it starts; when the last write running ends, whatever its
// ending, the service loads the data again. A load asked while a write runs is not sent: that load
// answers it. Whoever shows the data ends its loading when the data has settled (no write runs and no
// answer that may still land is on its way), never on an answer the fence dropped.
// GUI thread only.
class DataLoads {
public:
    // How one load ended for the one who asked: its answer was applied, it failed, the fence dropped
    // it, or it was not sent because a write runs (the load after the write answers for it).
    enum class Ending { Landed, Failed, Dropped, Waiting };

    // A load is about to send its request; none while a write runs.
    std::optional<DataFence::Ticket> ask()
    {
        if (m_writes > 0)
            return std::nullopt;
        const DataFence::Ticket ticket = m_fence.take();
        m_onItsWay.insert(ticket);
        return ticket;
    }
    // The load's answer came (`ok`) or the load failed. Landed: apply the answer now.
    Ending answered(DataFence::Ticket ticket, bool ok)
    {
        m_onItsWay.remove(ticket);
        if (!m_fence.admits(ticket))
            return Ending::Dropped;
        // A failure outranks nothing: an answer asked before it may still land.
        m_lastFailed = !ok;
        if (!ok)
            return Ending::Failed;
        m_fence.landed(ticket);
        return Ending::Landed;
    }

    void writeStarted()
    {
        ++m_writes;
        m_fence.advance();
    }
    // The data belonged to a session that has ended: no answer asked before lands. Writes still running
    // go on and load again when they end, for the session then signed in.
    void sessionEnded()
    {
        m_fence.advance();
        m_lastFailed = false;
    }
    // True when it was the last write running: the data is to be loaded again now.
    bool writeEnded() { return --m_writes == 0; }
    bool isWriting() const { return m_writes > 0; }

    // No write runs and no answer that may still land is on its way.
    bool isSettled() const
    {
        return m_writes == 0 && std::none_of(m_onItsWay.cbegin(), m_onItsWay.cend(),
                                             [this](DataFence::Ticket ticket) { return m_fence.admits(ticket); });
    }
    // The last load that ended without being dropped failed.
    bool lastFailed() const { return m_lastFailed; }

private:
    DataFence m_fence;
    QSet<DataFence::Ticket> m_onItsWay;
    int m_writes = 0;
    bool m_lastFailed = false;
};
