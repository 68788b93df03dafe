#pragma once

#include <QtGlobal>

#include <algorithm>

// Keeps an answer that was on its way from undoing what came after it. Every load of one piece of data
// (a list, a record, the signed-in user) takes a ticket before it asks; a write to that data (a save, a
// delete, a sign-out) advances the fence when it starts. An answer is admitted while no write has started
// since it was asked and no newer load has landed: a load that failed outranks nothing, so a refresh that
// fails after a save leaves the save's own reload to land.
//
// The fence is half of the rule: the other half is that every write, whatever its ending, asks for the
// data it fenced again when it ends. A dropped answer is never an ending, so whoever shows the data waits
// for the load that lands (the write's own reload among them) before it ends its loading or shows "none".
// GUI thread only, like everything that loads.
class DataFence {
public:
    using Ticket = quint64;

    // Taken by a load before it sends its request.
    Ticket take() { return ++m_issued; }
    // A write to the data starts: every load asked before it is answered for data the write may change.
    void advance() { m_writtenAt = ++m_issued; }
    // Whether the answer to the load that took `ticket` may still be applied.
    bool admits(Ticket ticket) const { return ticket > m_writtenAt && ticket > m_landed; }
    // The answer to `ticket` was admitted and applied: loads asked before it can only bring older data.
    void landed(Ticket ticket) { m_landed = std::max(m_landed, ticket); }
    // admits() and, when it does, landed(): for a load whose answer is applied at once.
    bool land(Ticket ticket)
    {
        if (!admits(ticket))
            return false;
        landed(ticket);
        return true;
    }

private:
    Ticket m_issued = 0;
    Ticket m_writtenAt = 0;
    Ticket m_landed = 0;
};
