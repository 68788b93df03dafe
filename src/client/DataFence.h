#pragma once

#include <QtGlobal>

// Keeps an answer that was on its way from undoing what came after it. Every load of one piece of data
// (a list, a record, the signed-in user) takes a ticket before it asks; a write to that data (a save, a
// delete, a sign-out) advances the fence when it starts. An answer acts only while its ticket is still
// the newest: no newer load, and no write, of the same data has started since it was asked.
// GUI thread only, like everything that loads.
class DataFence {
public:
    using Ticket = quint64;

    // Taken by a load before it sends its request.
    Ticket take() { return ++m_newest; }
    // A write to the data starts: every load asked before it is answered for data the write may change.
    void advance() { ++m_newest; }
    // Whether the answer to the load that took `ticket` may still be applied.
    bool admits(Ticket ticket) const { return ticket == m_newest; }

private:
    Ticket m_newest = 0;
};
