#include "reserve/PusherClient.h"

#include "client/BuildConfig.h"
#include "client/CheckedNumber.h"
#include "client/JsonRead.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslError>
#include <QVarLengthArray>
#include <QWebSocket>

#include <algorithm>
#include <utility>

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// Room beyond the largest message in the bytes taken from the connection per turn of the event loop:
// a frame is read only once it is whole, so the largest must fit, with its header.
constexpr qint64 ReadHeadroom = 64 * 1024;

constexpr milliseconds MaxActivityTimeout = 120s;
// The relay asks for a back-off with 4100-4199; it gets at least this, whatever the base.
constexpr milliseconds MinRequestedBackoff = 1s;
// A deliberate close that the relay does not complete is cut off after this.
constexpr milliseconds CloseGrace = 3s;

const QString EstablishedEvent = QStringLiteral("pusher:connection_established");
const QString PingEvent = QStringLiteral("pusher:ping");
const QString PongEvent = QStringLiteral("pusher:pong");
const QString ErrorEvent = QStringLiteral("pusher:error");
const QString SubscribeEvent = QStringLiteral("pusher:subscribe");
const QString UnsubscribeEvent = QStringLiteral("pusher:unsubscribe");
const QString SucceededEvent = QStringLiteral("pusher_internal:subscription_succeeded");
const QString CountEvent = QStringLiteral("pusher_internal:subscription_count");

// What a frame's text holds in memory.
qint64 heldBytes(const QString &text)
{
    return qint64(text.size()) * qint64(sizeof(QChar));
}

// The websocket's own error codes, sent by the side that found what the other sent wrong (1005 and 1006
// are never sent: they stand for no code and for a cut connection).
bool isWebSocketError(int code)
{
    return code >= 1002 && code <= 1015 && code != 1005 && code != 1006;
}

// A frame's data as text: a text as it is, any other JSON value compact, nothing when missing or null.
std::optional<QString> dataText(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isString())
        return value.toString();
    // QJsonDocument writes only objects and arrays; a one-element array covers every value.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// Protocol events carry their data as a JSON-encoded text or, from some relays, as an object.
QJsonObject dataObject(const QJsonValue &value)
{
    if (value.isObject())
        return value.toObject();
    if (value.isString()) {
        if (const auto parsed = JsonRead::parse(value.toString().toUtf8()))
            return JsonRead::optObject(*parsed).value_or(QJsonObject());
    }
    return {};
}

QString percentEncoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

PusherClient::Options PusherClient::Options::fromBuildConfig()
{
    const BuildConfig &config = BuildConfig::current();
    Options options;
    options.key = config.realtimeKey;
    options.cluster = config.realtimeCluster;
    options.host = config.realtimeHost;
    options.extraCaCertificates = config.extraCaCertificates;
    return options;
}

PusherClient::PusherClient(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_activityTimeout(MaxActivityTimeout)
{
    // Set on each socket rather than relying on the process default, which only ZARNClient::network()
    // extends and which may not have run yet.
    m_sslConfiguration = QSslConfiguration::defaultConfiguration();
    if (!m_options.extraCaCertificates.isEmpty() &&
        !m_sslConfiguration.addCaCertificates(m_options.extraCaCertificates))
        qWarning("PusherClient: no certificate read from the extra CA file");

    if (!m_options.clock)
        m_options.clock = RelayClock::system();
    RelayClock &clock = *m_options.clock;
    m_activityTimer.attach(clock, [this] { activityTimedOut(); });
    m_pongTimer.attach(clock, [this] {
        Q_EMIT debugMessage(QStringLiteral("no answer to a ping within %1 ms; dropping the connection")
                                .arg(m_options.pongTimeout.count()));
        dropSocket();
        handleLoss(std::nullopt);
    });
    // The relay's "at least a second" must not come early (coarse timers may fire ~5 % early).
    m_reconnectTimer.attach(clock, [this] {
        if (m_wanted && m_state == State::Reconnecting && !m_socket)
            openSocket();
    }, true);
    m_closeTimer.attach(clock, [this] {
        dropSocket();
        setState(State::Disconnected);
    });
    // A turn of the loop, not a time: the relay's clock (which tests move by hand) plays no part.
    m_inboxTurn.setSingleShot(true);
    m_inboxTurn.setInterval(0);
    connect(&m_inboxTurn, &QTimer::timeout, this, &PusherClient::handleInbox);
}

PusherClient::~PusherClient()
{
    // Quietly: nobody should hear from a client that is going away.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QUrl PusherClient::relayUrl() const
{
    const QString host =
        m_options.host.isEmpty() ? QStringLiteral("ws-%1.pusher.com").arg(m_options.cluster) : m_options.host;
    return QUrl(QStringLiteral("wss://") + host + QStringLiteral("/app/") + percentEncoded(m_options.key) +
                    QStringLiteral("?protocol=7&client=") + percentEncoded(m_options.clientName) +
                    QStringLiteral("&version=") + percentEncoded(m_options.clientVersion),
                QUrl::StrictMode);
}

QString PusherClient::connectionState() const
{
    return stateName(m_state);
}

std::optional<QString> PusherClient::socketId() const
{
    return m_state == State::Connected ? m_socketId : std::nullopt;
}

QString PusherClient::stateName(State state)
{
    switch (state) {
    case State::Connecting:
        return QStringLiteral("connecting");
    case State::Connected:
        return QStringLiteral("connected");
    case State::Disconnecting:
        return QStringLiteral("disconnecting");
    case State::Disconnected:
        return QStringLiteral("disconnected");
    case State::Reconnecting:
        return QStringLiteral("reconnecting");
    }
    return {};
}

void PusherClient::setState(State state)
{
    if (state == m_state)
        return;
    const State previous = std::exchange(m_state, state);
    Q_EMIT connectionStateChanged(stateName(previous), stateName(state));
}

void PusherClient::connectToRelay()
{
    m_wanted = true;
    QPointer<PusherClient> self(this);
    switch (m_state) {
    case State::Connecting:
    case State::Connected:
        return;
    case State::Reconnecting:
        // Waiting out a back-off: the caller asks for a connection now.
        if (m_reconnectTimer.isActive()) {
            m_reconnectTimer.stop();
            openSocket();
        }
        return;
    case State::Disconnecting:
        // Don't wait for the relay to finish the old close.
        dropSocket();
        setState(State::Disconnected);
        if (!self || !m_wanted || m_state != State::Disconnected)
            return;
        break;
    case State::Disconnected:
        break;
    }
    m_failedAttempts = 0;
    m_reconnectedAtOnce = false;
    setState(State::Connecting);
    if (!self || !m_wanted || m_state != State::Connecting || m_socket)
        return;
    openSocket();
}

void PusherClient::disconnectFromRelay()
{
    m_wanted = false;
    m_reconnectTimer.stop();
    if (m_state == State::Disconnected || m_state == State::Disconnecting)
        return;
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_activityTimer.stop();
        m_pongTimer.stop();
        QPointer<PusherClient> self(this);
        setState(State::Disconnecting);
        if (!self || m_state != State::Disconnecting || !m_socket)
            return;
        m_socket->close(QWebSocketProtocol::CloseCodeNormal);
        m_closeTimer.start(CloseGrace);
    } else {
        dropSocket();
        setState(State::Disconnected);
    }
}

void PusherClient::openSocket()
{
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    QWebSocket *socket = m_socket;
    socket->setSslConfiguration(m_sslConfiguration);
    socket->setMaxAllowedIncomingMessageSize(quint64(std::max<qint64>(m_options.maxMessageSize, 1)));
    socket->setMaxAllowedIncomingFrameSize(quint64(std::max<qint64>(m_options.maxMessageSize, 1)));
    // What one turn of the event loop takes from the connection: decrypting and framing it costs the GUI
    // thread about as much per byte as handling it, so a backlog is read a bounded piece per turn.
    socket->setReadBufferSize(std::max<qint64>(m_options.maxMessageSize, 1) + ReadHeadroom);
    // Every signal is checked against the current socket: a dropped one may still report.
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (socket == m_socket)
            takeFrame(text);
    });
    // The relay speaks text only; a binary message is dropped, and said so.
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &bytes) {
        if (socket == m_socket)
            Q_EMIT debugMessage(QStringLiteral("ignored a binary message of %1 bytes").arg(bytes.size()));
    });
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket == m_socket)
            Q_EMIT debugMessage(QStringLiteral("websocket open; waiting for the relay to establish"));
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { socketMayHaveEnded(socket); });
    // The relay's close, or Qt's own when it refuses what it read. Not ours: we end deliberate closes
    // ourselves, and drop a socket we fell behind on.
    connect(socket, &QWebSocket::aboutToClose, this, [this, socket] {
        if (socket != m_socket || m_state == State::Disconnecting || m_fellBehind)
            return;
        m_closing = true;
        socketMayHaveEnded(socket);
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket] {
        if (socket == m_socket) {
            Q_EMIT debugMessage(QStringLiteral("websocket error: ") + socket->errorString());
            // Before the upgrade an error ends the attempt. Qt keeps the connection open when the upgrade
            // is answered with another HTTP status (a 403, a proxy's or a portal's page): it would wait
            // there for the activity timeout.
            if (socket->state() != QAbstractSocket::ConnectedState)
                m_closing = true;
        }
        socketMayHaveEnded(socket);
    });
    connect(socket, &QWebSocket::sslErrors, this, [this, socket](const QList<QSslError> &errors) {
        if (socket != m_socket)
            return;
        QStringList texts;
        for (const QSslError &error : errors)
            texts.append(error.errorString());
        Q_EMIT debugMessage(QStringLiteral("TLS errors: ") + texts.join(QStringLiteral("; ")));
    });

    m_socketId.reset();
    // Until the relay names its own timeout; also bounds a connection that never gets established.
    m_activityTimeout = m_options.activityTimeout.value_or(MaxActivityTimeout);
    restartActivityTimer();
    Q_EMIT debugMessage(QStringLiteral("connecting to ") + relayUrl().toString());
    socket->open(relayUrl());
}

void PusherClient::socketMayHaveEnded(QWebSocket *socket)
{
    // Queued: the socket may report from inside its own calls (even from open()), and its close code
    // is settled only once it has gone unconnected.
    QMetaObject::invokeMethod(
        this, [this, socket = QPointer<QWebSocket>(socket)] { endIfClosed(socket); }, Qt::QueuedConnection);
}

void PusherClient::endIfClosed(QWebSocket *socket)
{
    // A closing socket ends now, whichever side began: nothing more can come from it worth waiting for.
    if (!socket || socket != m_socket || (socket->state() != QAbstractSocket::UnconnectedState && !m_closing))
        return;
    // What the relay sent before it closed (an error saying why, the last events) is handled first.
    if (!m_inbox.empty()) {
        m_endAfterInbox = true;
        return;
    }
    const int code = int(socket->closeCode());
    const QString reason = socket->closeReason();
    Q_EMIT debugMessage(reason.isEmpty()
                            ? QStringLiteral("connection closed (code %1)").arg(code)
                            : QStringLiteral("connection closed (code %1: %2)").arg(code).arg(reason));
    if (isWebSocketError(code)) {
        QPointer<PusherClient> self(this);
        Q_EMIT closedOnError(code, reason);
        if (!self || socket != m_socket)
            return;
    }
    dropSocket();
    handleLoss(code);
}

void PusherClient::dropSocket()
{
    m_activityTimer.stop();
    m_pongTimer.stop();
    m_closeTimer.stop();
    m_socketId.reset();
    // A connection that lasted counts as a success; one that ended soon after it was established
    // leaves the back-off where it was.
    if (m_establishedAt && m_options.clock->now() - *m_establishedAt >= m_options.steadyAfter) {
        m_failedAttempts = 0;
        m_reconnectedAtOnce = false;
    }
    m_establishedAt.reset();
    // Frames of a connection we dropped reach nobody.
    m_inbox.clear();
    m_inboxBytes = 0;
    m_inboxTurn.stop();
    m_endAfterInbox = false;
    m_closing = false;
    m_fellBehind = false;
    if (!m_socket)
        return;
    QWebSocket *socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

milliseconds PusherClient::nextBackoff()
{
    const int doublings = std::min(m_failedAttempts, 20);
    ++m_failedAttempts;
    return std::min<milliseconds>(m_options.backoffBase * (qint64(1) << doublings), m_options.backoffCap);
}

void PusherClient::handleLoss(std::optional<int> closeCode)
{
    if (!m_wanted) {
        setState(State::Disconnected);
        return;
    }
    const int code = closeCode.value_or(0);
    std::optional<milliseconds> delay;
    if (code >= 4000 && code <= 4099)
        delay = std::nullopt; // the relay refuses this connection as it is (bad key, app disabled, …)
    else if (code >= 4100 && code <= 4199)
        delay = std::max(nextBackoff(), MinRequestedBackoff);
    else if (code >= 4200 && code <= 4299 && !m_reconnectedAtOnce) {
        // The relay asks for a new connection now; one that keeps asking before ever establishing
        // one gets the back-off like any other failure.
        m_reconnectedAtOnce = true;
        delay = 0ms;
    } else
        delay = nextBackoff(); // lost network, a relay restarting, an unanswered ping

    if (!delay) {
        m_wanted = false;
        setState(State::Disconnected);
        return;
    }
    Q_EMIT debugMessage(QStringLiteral("reconnecting in %1 ms").arg(delay->count()));
    QPointer<PusherClient> self(this);
    if (m_state != State::Reconnecting) {
        setState(State::Disconnected);
        if (!self || !m_wanted || m_state != State::Disconnected)
            return;
        setState(State::Reconnecting);
        if (!self || !m_wanted || m_state != State::Reconnecting)
            return;
    }
    m_reconnectTimer.start(*delay);
}

void PusherClient::restartActivityTimer()
{
    m_pongTimer.stop();
    m_activityTimer.start(m_activityTimeout);
}

void PusherClient::activityTimedOut()
{
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        send(PingEvent, {});
    // Also when the socket is still opening: a handshake that hangs ends the same way.
    m_pongTimer.start(m_options.pongTimeout);
}

bool PusherClient::send(const QString &event, const QJsonObject &data)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    const QJsonObject frame{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}};
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    return true;
}

void PusherClient::sendSubscribe(const QString &channel)
{
    // Public channels only: no "auth" member.
    send(SubscribeEvent, QJsonObject{{QStringLiteral("channel"), channel}});
}

void PusherClient::takeFrame(const QString &text)
{
    // After a close nothing valid can come; after a refused frame, only the pieces of it.
    if (m_closing || m_fellBehind)
        return;
    const qint64 bytes = heldBytes(text);
    if (qsizetype(m_inbox.size()) >= m_options.maxBacklogFrames || m_inboxBytes + bytes > m_options.maxBacklogBytes) {
        fallBehind();
        return;
    }
    m_inbox.push_back(text);
    m_inboxBytes += bytes;
    if (!m_inboxTurn.isActive())
        m_inboxTurn.start();
}

void PusherClient::fallBehind()
{
    const qsizetype frames = qsizetype(m_inbox.size());
    const qint64 bytes = m_inboxBytes;
    m_fellBehind = true;
    // What waits is of a connection we are leaving: the memory goes now.
    m_inbox.clear();
    m_inboxBytes = 0;
    m_inboxTurn.stop();
    m_endAfterInbox = false;
    // Ended on a turn of its own: this runs inside the socket's delivery of a message.
    QMetaObject::invokeMethod(
        this,
        [this, socket = QPointer<QWebSocket>(m_socket), frames, bytes] {
            if (!socket || socket != m_socket)
                return;
            constexpr auto code = QWebSocketProtocol::CloseCodeTooMuchData;
            Q_EMIT debugMessage(QStringLiteral("fell behind the relay: %1 frames (%2 bytes) waited; "
                                               "closing the connection (code %3)")
                                    .arg(frames)
                                    .arg(bytes)
                                    .arg(int(code)));
            QPointer<PusherClient> self(this);
            Q_EMIT fellBehind(frames, bytes);
            if (!self || socket != m_socket)
                return;
            socket->close(code, QStringLiteral("fell behind"));
            dropSocket();
            handleLoss(int(code));
        },
        Qt::QueuedConnection);
}

void PusherClient::handleInbox()
{
    QPointer<PusherClient> self(this);
    for (int handled = 0; handled < FramesPerTurn && !m_inbox.empty(); ++handled) {
        const QString text = std::move(m_inbox.front());
        m_inbox.pop_front();
        m_inboxBytes -= heldBytes(text);
        handleFrame(text); // may drop the connection (and with it the inbox), or destroy the client
        if (!self)
            return;
    }
    if (!m_inbox.empty())
        m_inboxTurn.start();
    else if (std::exchange(m_endAfterInbox, false))
        endIfClosed(m_socket);
}

void PusherClient::handleFrame(const QString &text)
{
    if (m_state == State::Disconnecting)
        return;
    restartActivityTimer();

    const auto parsed = JsonRead::parse(text.toUtf8());
    if (!parsed || !parsed->isObject()) {
        Q_EMIT debugMessage(QStringLiteral("ignored a frame that is not a JSON object"));
        return;
    }
    const QJsonObject frame = parsed->toObject();
    PusherEvent event;
    // Latin-1 names are compared with the parsed keys as they are kept, without converting either.
    event.name = JsonRead::text(frame.value(QLatin1StringView("event")));
    event.channel = JsonRead::optText(frame.value(QLatin1StringView("channel")));
    event.data = dataText(frame.value(QLatin1StringView("data")));
    if (event.name.isEmpty()) {
        Q_EMIT debugMessage(QStringLiteral("ignored a frame without an event name"));
        return;
    }

    QPointer<PusherClient> self(this);
    QWebSocket *socket = m_socket;
    const bool onKnownChannel = event.channel && m_channels.contains(*event.channel);
    if (event.name == EstablishedEvent) {
        handleEstablished(dataObject(frame.value(QStringLiteral("data"))));
    } else if (event.name == PingEvent) {
        send(PongEvent, {});
    } else if (event.name == ErrorEvent) {
        handleError(dataObject(frame.value(QStringLiteral("data"))));
    } else if (event.name == SucceededEvent) {
        if (onKnownChannel)
            Q_EMIT subscribed(*event.channel);
    } else if (event.name == CountEvent) {
        const CountCallback callback = onKnownChannel ? m_countCallbacks.value(*event.channel) : nullptr;
        if (callback) {
            const QJsonObject data = dataObject(frame.value(QStringLiteral("data")));
            callback(CheckedNumber::toInt(JsonRead::integer(data.value(QStringLiteral("subscription_count")))));
        }
    }
    // A handler above may have left, disconnected or destroyed the client.
    if (!self || socket != m_socket || m_state == State::Disconnecting)
        return;
    dispatch(event);
}

void PusherClient::handleEstablished(const QJsonObject &data)
{
    const QString socketId = JsonRead::text(data.value(QStringLiteral("socket_id")));
    m_socketId = socketId.isEmpty() ? std::nullopt : std::optional<QString>(socketId);
    const auto relayTimeout = JsonRead::optInteger(data.value(QStringLiteral("activity_timeout")));
    if (m_options.activityTimeout)
        m_activityTimeout = *m_options.activityTimeout;
    else if (relayTimeout && *relayTimeout > 0)
        // Clamped in seconds, before the conversion could overflow.
        m_activityTimeout = std::chrono::seconds(
            std::min<qint64>(*relayTimeout, std::chrono::duration_cast<std::chrono::seconds>(MaxActivityTimeout).count()));
    else
        m_activityTimeout = MaxActivityTimeout;
    restartActivityTimer();
    if (m_state == State::Connected)
        return;
    m_establishedAt = m_options.clock->now();
    for (const QString &channel : std::as_const(m_channels))
        sendSubscribe(channel);
    setState(State::Connected);
}

void PusherClient::handleError(const QJsonObject &data)
{
    const QJsonValue codeValue = data.value(QStringLiteral("code"));
    std::optional<int> code;
    if (codeValue.isDouble())
        code = CheckedNumber::toInt(JsonRead::integer(codeValue));
    Q_EMIT errorReceived(code, JsonRead::text(data.value(QStringLiteral("message"))));
}

void PusherClient::dispatch(const PusherEvent &event)
{
    // Events of a channel we left (still in flight when we left it) reach nobody.
    auto channelLeft = [&] { return event.channel && !m_channels.contains(*event.channel); };
    if (channelLeft())
        return;
    QVarLengthArray<int, 8> ids; // a handful of bindings: no allocation per event
    for (const auto &[id, binding] : m_bindings) {
        if (binding.eventName == event.name &&
            (binding.channel.isEmpty() || (event.channel && binding.channel == *event.channel)))
            ids.append(id);
    }
    QPointer<PusherClient> self(this);
    for (const int id : std::as_const(ids)) {
        const auto it = m_bindings.find(id);
        if (it == m_bindings.end())
            continue; // unbound by an earlier callback
        if (!m_wanted || channelLeft())
            return;
        const EventCallback callback = it->second.callback; // a copy: the callback may unbind itself
        callback(event);
        if (!self)
            return;
    }
}

void PusherClient::subscribe(const QString &channel)
{
    if (channel.isEmpty() || m_channels.contains(channel))
        return;
    m_channels.append(channel);
    if (m_state == State::Connected)
        sendSubscribe(channel);
}

void PusherClient::unsubscribe(const QString &channel)
{
    const bool known = m_channels.removeAll(channel) > 0;
    unbindChannel(channel);
    if (known && m_state == State::Connected)
        send(UnsubscribeEvent, QJsonObject{{QStringLiteral("channel"), channel}});
}

void PusherClient::unsubscribeAll()
{
    const QStringList channels = m_channels;
    for (const QString &channel : channels)
        unsubscribe(channel);
}

int PusherClient::bind(const QString &eventName, EventCallback callback)
{
    return bind(QString(), eventName, std::move(callback));
}

int PusherClient::bind(const QString &channel, const QString &eventName, EventCallback callback)
{
    const int id = m_nextBindingId++;
    m_bindings.emplace(id, Binding{channel, eventName, std::move(callback)});
    return id;
}

void PusherClient::unbind(int bindingId)
{
    m_bindings.erase(bindingId);
}

void PusherClient::unbindAll()
{
    std::erase_if(m_bindings, [](const auto &entry) { return entry.second.channel.isEmpty(); });
}

void PusherClient::unbindAll(const QString &eventName)
{
    std::erase_if(m_bindings, [&](const auto &entry) {
        return entry.second.channel.isEmpty() && entry.second.eventName == eventName;
    });
}

void PusherClient::unbindChannel(const QString &channel)
{
    if (channel.isEmpty())
        return;
    std::erase_if(m_bindings, [&](const auto &entry) { return entry.second.channel == channel; });
    m_countCallbacks.remove(channel);
}

void PusherClient::setSubscriptionCountCallback(const QString &channel, CountCallback callback)
{
    if (channel.isEmpty())
        return;
    if (callback)
        m_countCallbacks.insert(channel, std::move(callback));
    else
        m_countCallbacks.remove(channel);
}
