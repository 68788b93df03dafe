#pragma once

#include <QtGlobal>

#include <algorithm>

// The rule for every piece of data a page shows and a write changes:
// 1. Every load takes a ticket before it asks; every write advances the fence when it starts. An answer
//    is admitted while no write has started since it was asked and no newer load has landed: a load
//    that failed outranks nothing, so a refresh that fails after a save leaves the save's reload to land.
// 2. Every write, whatever its ending (taken, refused, failed, cut off, timed out), asks for the data it
//    fenced again when it ends. A write is a method of the service that owns the data, never a page's
//    call to the client, so no write can forget this.
// 3. A dropped answer is no ending: whoever shows the data ends its loading, and decides between a list,
//    "none" and a failure text, on the load that lands (or fails with nothing newer on its way).
// 4. The data and its fence live as long as a write to it may run (beyond its page, beyond a sign-out),
//    so the next page of the same data waits for the write or asks after it.
// DataLoads keeps 1 to 3 for a service; the out requests keep them in their service's own fences. Where
// the rule applies, and what keeps the data (4):
// - dormitory stays (DormService, the session's: DormService::of): loads = the page's first load,
//   refresh, quiet reload and the load after a save; write = a day's save.
// - notifications (NotificationService, the session's: NotificationService::of): loads = the page's
//   load, reload, quiet refresh and the load after a delete; writes = delete one (a row, or an opened
//   notification, from the page or a "noti-<id>" link) and delete all.
// - out requests (OutRequestService, the session's: OutRequestService::of): loads = the list and the
//   open request; writes = new, edit, delete, join, leave, participants.
// - the signed-in user (UserService, the session object itself): load = refreshUser; write = logout,
//   whose next load is the sign-in that follows it.
// - the seat search (ReserveDetailView, the page's): load = a search; what the student chose meanwhile
//   (area, room, day) is the write it must not undo, and it lives no longer than the page.
// Each of the session's services forgets what it loaded when the session signs out, and no answer asked
// before lands after.
// A page keeps a fence of its own only for what no service can know (a search typed in that page).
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
