#pragma once

#include "reserve/PusherEvent.h"
#include "reserve/RelayClock.h"

#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>

class QJsonObject;
class QJsonValue;
class QWebSocket;

// Our client of the Pusher Channels protocol (version 7) over one QWebSocket. It keeps the connection
// alive by itself: pings after a quiet activity timeout, drops a connection whose ping goes unanswered,
// and reconnects as the relay's close codes ask (4000-4099 never, 4100-4199 after a back-off of at
// least a second, 4200-4299 at once the first time and then like anything else, anything else after a
// capped exponential back-off). The back-off starts over only after a connection that stayed up for
// steadyAfter: a relay that establishes each connection and ends it at once, whatever its close code,
// is retried ever more slowly rather than in a tight loop. Only disconnectFromRelay() stops it for good.
//
// A message or frame larger than maxMessageSize closes the connection (code 1009, as the protocol
// allows) instead of being gathered: the relay's events are small, and whatever it sends is held in
// memory until the message is complete.
//
// The work of one turn of the event loop is bounded twice, so the window answers in between however
// much the relay has sent (a flood, or a backlog gathered while this thread waited for a core): at most
// maxMessageSize + 64 KiB is taken from the connection (decrypting and framing cost by the byte), and at
// most FramesPerTurn frames are handled (by the frame). The rest waits for the turns after, in the order
// sent; the end of a connection is handled after the frames that came before it.
//
// What waits is bounded too, in frames and in bytes. A relay that keeps sending faster than the window
// handles would otherwise fill memory without end, and QWebSocket gives no way to stop reading so that
// the connection pushes back. Past either bound the client has fallen behind: it says so (fellBehind),
// drops what waits, ends the connection (code 1009) and reconnects after its back-off; the caller
// reloads what it shows once the channel is back, as after any reconnect.
//
// Once the websocket is closing, by the relay or by Qt refusing what it read (a message over the bound,
// a broken frame), nothing more is taken from it and the connection ends at once, with its code said
// (closedOnError for the websocket's own error codes). Qt refuses an oversized frame after reading its
// header alone, sends its close and goes on to read the rest of that frame as frames of their own, each
// dropped: what the relay sent with the refused message is lost, so the caller reloads.
//
// Channels are remembered: a subscription made before connecting, or before a reconnect, is sent once
// the relay has established the connection. Only public channels are supported, so nothing is signed.
//
// Lives on the GUI thread; every signal and callback is delivered there. Callbacks may bind, unbind,
// subscribe, unsubscribe, connect or disconnect while being called.
class PusherClient : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString key;
        QString cluster;
        // "host[:port]" replacing "ws-<cluster>.pusher.com" (a private relay, the tests' fake).
        QString host;
        // A PEM file trusted besides the system's certificates.
        QString extraCaCertificates;
        QString clientName = QStringLiteral("zarnapp");
        QString clientVersion = QStringLiteral(ZARNAPP_VERSION);

        // Replaces the relay's activity timeout (tests); otherwise the relay's value, at most 120 s.
        std::optional<std::chrono::milliseconds> activityTimeout;
        // How long a ping may go unanswered before the connection counts as dead.
        std::chrono::milliseconds pongTimeout = std::chrono::seconds(30);
        // Back-off after a lost connection: base, doubled per failed attempt, capped.
        std::chrono::milliseconds backoffBase = std::chrono::seconds(1);
        std::chrono::milliseconds backoffCap = std::chrono::seconds(30);
        // How long an established connection must last before its end no longer counts as a failure.
        std::chrono::milliseconds steadyAfter = std::chrono::seconds(10);
        // The clock every timer above runs on; Qt's timers when empty (tests move their own).
        std::shared_ptr<RelayClock> clock;
        // The largest message (and frame) taken from the relay, in bytes; far above any real event (the
        // relay's own limit is 10 KB). It also sets what one turn reads, so it stays small.
        qint64 maxMessageSize = 256 * 1024;
        // The most that may wait between the relay and the window: frames taken from the connection and
        // not yet handled, by count and by the memory their text holds (two bytes a character). A release
        // build was seen handling up to 33,000 seat events a second under a flood (each a seat update and
        // a log line), 64 a turn: 65,536 frames are two seconds and more of them, and 32 MiB hold as many
        // frames of 250 characters, or about 16,000 notices of 1,000.
        qsizetype maxBacklogFrames = 65536;
        qint64 maxBacklogBytes = 32 * 1024 * 1024;

        // Key, cluster, host override and extra CA of the installed BuildConfig.
        static Options fromBuildConfig();
    };

    // Frames handled before the event loop turns again. Handling one (parsing it and running what is
    // bound to it, a log line or a seat update) takes well under a millisecond.
    static constexpr int FramesPerTurn = 64;

    using EventCallback = std::function<void(const PusherEvent &)>;
    using CountCallback = std::function<void(int)>;

    explicit PusherClient(Options options, QObject *parent = nullptr);
    ~PusherClient() override;

    // "wss://ws-<cluster>.pusher.com/app/<key>?protocol=7&client=<name>&version=<version>"
    QUrl relayUrl() const;
    // "connecting", "connected", "disconnecting", "disconnected" or "reconnecting".
    QString connectionState() const;
    // The keep-alive interval in force: the relay's "activity_timeout", clamped, or the override.
    std::chrono::milliseconds activityTimeout() const { return m_activityTimeout; }
    // The relay's id for this connection, while connected.
    std::optional<QString> socketId() const;
    // Frames taken from the connection and not yet handled, and the bytes their text holds.
    qsizetype backlogFrames() const { return qsizetype(m_inbox.size()); }
    qint64 backlogBytes() const { return m_inboxBytes; }

    void connectToRelay();
    // Closes the connection and cancels any reconnect; the client stays disconnected until connected
    // again. (Named so that QObject::disconnect stays usable on the client.)
    void disconnectFromRelay();

    // Remembers the channel and subscribes it whenever connected. Subscribing twice changes nothing.
    void subscribe(const QString &channel);
    // Leaves the channel and forgets everything bound on it (its event callbacks and its count
    // callback), so a later subscribe starts clean and nothing arrives twice.
    void unsubscribe(const QString &channel);
    void unsubscribeAll();
    QStringList channels() const { return m_channels; }

    // A callback for an event name on every subscribed channel and for connection-wide events.
    int bind(const QString &eventName, EventCallback callback);
    // A callback for an event name on one channel.
    int bind(const QString &channel, const QString &eventName, EventCallback callback);
    void unbind(int bindingId);
    // Every connection-wide callback (those of bind(eventName, …)); channel callbacks stay.
    void unbindAll();
    // The connection-wide callbacks of one event name.
    void unbindAll(const QString &eventName);
    // Every callback bound on the channel, and its count callback.
    void unbindChannel(const QString &channel);
    // Called with the relay's count of the channel's subscribers, as it reports changes.
    void setSubscriptionCountCallback(const QString &channel, CountCallback callback);

Q_SIGNALS:
    void connectionStateChanged(const QString &previous, const QString &current);
    void subscribed(const QString &channel);
    void errorReceived(std::optional<int> code, const QString &message);
    void debugMessage(const QString &message);
    // The relay sent more than the window could handle: `frames` frames holding `bytes` bytes waited. The
    // connection is being ended and made again; what came meanwhile is lost, so reload.
    void fellBehind(qsizetype frames, qint64 bytes);
    // A connection ended with one of the websocket's error codes (1002-1015: a refused message, a broken
    // frame), said by either side. It is made again like any lost connection.
    void closedOnError(int code, const QString &reason);

private:
    enum class State { Connecting, Connected, Disconnecting, Disconnected, Reconnecting };

    struct Binding {
        QString channel; // empty: connection-wide
        QString eventName;
        EventCallback callback;
    };

    static QString stateName(State state);

    void setState(State state);
    void openSocket();
    void socketMayHaveEnded(QWebSocket *socket);
    void endIfClosed(QWebSocket *socket);
    void dropSocket();
    void handleLoss(std::optional<int> closeCode);
    std::chrono::milliseconds nextBackoff();

    void takeFrame(const QString &text);
    void fallBehind();
    void handleInbox();
    void handleFrame(const QString &text);
    void handleEstablished(const QJsonObject &data);
    void handleError(const QJsonObject &data);
    void dispatch(const PusherEvent &event);

    bool send(const QString &event, const QJsonObject &data);
    void sendSubscribe(const QString &channel);
    void restartActivityTimer();
    void activityTimedOut();

    Options m_options;
    QSslConfiguration m_sslConfiguration;
    State m_state = State::Disconnected;
    // Whether the caller wants a connection; only connectToRelay() and disconnectFromRelay() change it.
    bool m_wanted = false;
    QWebSocket *m_socket = nullptr;
    std::optional<QString> m_socketId;
    std::chrono::milliseconds m_activityTimeout;
    int m_failedAttempts = 0;
    // A 4200-4299 close has had its immediate reconnect since the last steady connection.
    bool m_reconnectedAtOnce = false;
    // When the relay established the current connection, on the clock.
    std::optional<std::chrono::milliseconds> m_establishedAt;

    RelayTimer m_activityTimer;
    RelayTimer m_pongTimer;
    RelayTimer m_reconnectTimer;
    RelayTimer m_closeTimer;

    // Frames taken from the connection and not yet handled, oldest first; only the current socket's.
    std::deque<QString> m_inbox;
    // Handles the inbox on the next turn of the event loop.
    QTimer m_inboxTurn;
    // The bytes the inbox's texts hold.
    qint64 m_inboxBytes = 0;
    // The connection ended while frames it sent still waited: its end comes after them.
    bool m_endAfterInbox = false;
    // The current socket is closing (either side began it), failed before its upgrade, or is being dropped
    // for falling behind: nothing more is taken from it.
    bool m_closing = false;
    bool m_fellBehind = false;

    QStringList m_channels;
    QHash<QString, CountCallback> m_countCallbacks;
    // Ordered by id, so callbacks run in the order they were bound.
    std::map<int, Binding> m_bindings;
    int m_nextBindingId = 1;
};
