#include "FirstFrameWatcher.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/uio.h>

// The DAMAGE extension's three messages we use, written out here (its client library is not needed for
// so little): QueryVersion (which must come first), Create, and the DamageNotify event.
namespace {

xcb_extension_t damageExtension = {"DAMAGE", 0};

constexpr quint8 QueryVersionRequest = 0;
constexpr quint8 CreateRequest = 1;
// One report when a window's damage goes from none to some, and no more until it is cleared.
constexpr quint8 ReportNonEmpty = 3;

struct QueryVersion {
    quint8 majorOpcode, minorOpcode;
    quint16 length;
    quint32 clientMajor, clientMinor;
};

struct Create {
    quint8 majorOpcode, minorOpcode;
    quint16 length;
    quint32 damage, drawable;
    quint8 level, pad[3];
};

struct DamageNotify {
    quint8 responseType, level;
    quint16 sequence;
    quint32 drawable;
};

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

template <typename Request>
unsigned send(xcb_connection_t *connection, Request &request, quint8 opcode, bool hasReply)
{
    const xcb_protocol_request_t header = {1, &damageExtension, opcode, quint8(hasReply ? 0 : 1)};
    // xcb_send_request() uses the two vector entries before the ones it is given.
    iovec parts[3] = {};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    return xcb_send_request(connection, hasReply ? XCB_REQUEST_CHECKED : 0, parts + 2, &header);
}

} // namespace

FirstFrameWatcher::FirstFrameWatcher()
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_connection, &damageExtension);
    if (!damage || !damage->present)
        return;
    m_damageOpcode = damage->major_opcode;
    QueryVersion version{0, 0, 0, 1, 1};
    const unsigned sequence = send(m_connection, version, QueryVersionRequest, true);
    xcb_generic_error_t *error = nullptr;
    void *reply = xcb_wait_for_reply(m_connection, sequence, &error);
    std::free(error);
    if (!reply)
        return;
    std::free(reply);

    // Every screen's root: new top-level windows are its children (no window manager under Xvfb; with
    // one, the window is still made on the root before it is framed).
    const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); it.rem; xcb_screen_next(&it))
        xcb_change_window_attributes(m_connection, it.data->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
    m_damageEvent = damage->first_event;
}

FirstFrameWatcher::~FirstFrameWatcher()
{
    xcb_disconnect(m_connection);
}

void FirstFrameWatcher::arm()
{
    if (!isReady())
        return;
    // A round trip: whatever the server did before now has been reported, and is dropped.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
        std::free(event);
    m_windows.clear();
}

void FirstFrameWatcher::watch(quint32 window)
{
    Create create{0, 0, 0, xcb_generate_id(m_connection), window, ReportNonEmpty, {}};
    send(m_connection, create, CreateRequest, false);
    xcb_flush(m_connection);
    m_windows.push_back(window);
}

std::optional<qint64> FirstFrameWatcher::waitForFirstFrame(int timeoutMs)
{
    if (!isReady())
        return std::nullopt;
    const qint64 deadline = monotonicNs() + qint64(timeoutMs) * 1'000'000;
    pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const qint64 at = monotonicNs();
            const int type = event->response_type & 0x7f;
            std::optional<qint64> drawn;
            if (type == XCB_CREATE_NOTIFY) {
                watch(reinterpret_cast<xcb_create_notify_event_t *>(event)->window);
            } else if (type == m_damageEvent) {
                const quint32 window = reinterpret_cast<DamageNotify *>(event)->drawable;
                if (std::find(m_windows.cbegin(), m_windows.cend(), window) != m_windows.cend())
                    drawn = at;
            }
            std::free(event);
            if (drawn)
                return drawn;
        }
        if (xcb_connection_has_error(m_connection))
            return std::nullopt;
        const qint64 left = deadline - monotonicNs();
        if (left <= 0)
            return std::nullopt;
        poll(&fd, 1, int(std::min<qint64>(left / 1'000'000 + 1, 1000)));
    }
}
