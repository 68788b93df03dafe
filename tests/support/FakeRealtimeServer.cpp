#include "FakeRealtimeServer.h"

#include "TestCertificates.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QtEndian>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace {

QString encoded(const QJsonObject &data)
{
    // establish and sendEvent put this text into the data member, so the object travels as a JSON
    // string inside the outer frame.
    return QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
}

// Opcodes of the websocket framing used by the hand-built frames below; a continuation frame
// carries further bytes of the message that the last text frame began.
constexpr quint8 ContinuationOpcode = 0x0;
constexpr quint8 TextOpcode = 0x1;
constexpr quint8 PingOpcode = 0x9;

// The header of an unmasked frame from the server: its opcode, whether it ends the message, its length.
QByteArray frameHeader(quint8 opcode, bool last, qint64 length)
{
    QByteArray header;
    // Bit 0x80 marks the final frame, so a final text frame starts with 0x81 and a non-final
    // continuation with 0x00; the mask bit in the next byte stays clear because frames from a
    // server are unmasked.
    header.append(char((last ? 0x80 : 0x00) | opcode));
    // Length encoding: under 126 fits the second byte (100 → 0x64); up to 65535 takes marker 126
    // plus two big-endian bytes (300 → 7E 01 2C); anything larger takes marker 127 plus eight
    // bytes (70000 → 7F 00 00 00 00 00 01 11 70).
    if (length < 126) {
        header.append(char(length));
    } else if (length < 65536) {
        header.append(char(126));
        char bytes[2];
        qToBigEndian(quint16(length), bytes);
        header.append(bytes, 2);
    } else {
        header.append(char(127));
        char bytes[8];
        qToBigEndian(quint64(length), bytes);
        header.append(bytes, 8);
    }
    return header;
}

} // namespace

FakeRealtimeServer::FakeRealtimeServer(QObject *parent) : QObject(parent) {}

FakeRealtimeServer::~FakeRealtimeServer()
{
    // Going through stop() aborts the open sockets and emits clientDisconnected for each before
    // the object is gone.
    stop();
}

bool FakeRealtimeServer::start(quint16 port)
{
    // A second start() first tears down the previous server and its connections, so only one
    // listener exists at a time.
    stop();
    QString error;
    // The trusted identity needs only its own certificates; any other identity needs every test
    // certificate generated.
    const bool trusted = m_identity == TestCertificates::Identity::Trusted;
    if (!(trusted ? TestCertificates::ensure(&error) : TestCertificates::ensureAll(&error))) {
        qWarning("FakeRealtimeServer: no test certificates: %s", qPrintable(error));
        return false;
    }
    QSslConfiguration config = TestCertificates::serverConfiguration(m_identity);

    // The server is a child of this object; SecureMode makes it run the TLS handshake with config
    // before the websocket upgrade.
    m_server = new QWebSocketServer(QStringLiteral("zarnapp fake relay"), QWebSocketServer::SecureMode, this);
    m_server->setSslConfiguration(config);
    connect(m_server, &QWebSocketServer::newConnection, this, &FakeRealtimeServer::acceptConnections);
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        qWarning("FakeRealtimeServer: cannot listen on 127.0.0.1:%u: %s", unsigned(port),
                 qPrintable(m_server->errorString()));
        // The failed server is deleted at once, so port() reports 0 and isRunning() false.
        delete m_server;
        m_server = nullptr;
        return false;
    }
    // Counters reset only after a successful listen; received frames, the next socket id and the
    // refusals stay as they were.
    m_connectionCount = 0;
    m_requestUrls.clear();
    return true;
}

void FakeRealtimeServer::stop()
{
    // Sockets are reparented to this object on accept, so deleting the server alone would leave
    // them open; dropConnections aborts them first.
    dropConnections();
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

bool FakeRealtimeServer::isRunning() const
{
    // False both before start() and after a failed listen, since m_server is then null.
    return m_server && m_server->isListening();
}

quint16 FakeRealtimeServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString FakeRealtimeServer::host() const
{
    return QStringLiteral("localhost:%1").arg(port());
}

QString FakeRealtimeServer::caCertificatePath() const
{
    return TestCertificates::caCertificatePath();
}

void FakeRealtimeServer::setActivityTimeout(qint64 seconds)
{
    m_activityTimeout = seconds;
}

void FakeRealtimeServer::setEstablishOnConnect(bool establish)
{
    m_establishOnConnect = establish;
}

void FakeRealtimeServer::establishPending()
{
    // Only connections still waiting get connection_established, so calling this twice never
    // announces a connection twice.
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (!it->established)
            establish(it.key());
    }
}

void FakeRealtimeServer::setAnswerPings(bool answer)
{
    m_answerPings = answer;
}

void FakeRealtimeServer::refuseSubscriptions(const QString &channel, std::optional<int> code,
                                             const QString &message)
{
    // The error frame is built now and replayed unchanged to every later subscribe for the
    // channel; a second call for the same channel replaces the first.
    m_refusals.insert(channel, errorFrame(code, message));
}

void FakeRealtimeServer::acceptConnections()
{
    // Drains every pending connection, as several may be queued by the time the signal fires.
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        // Reparented, so the socket's lifetime follows this object rather than the server;
        // forget() and dropConnections delete it later.
        socket->setParent(this);
        // Each frame goes out at once. (Qt writes a frame in pieces; with Nagle's algorithm the later
        // pieces wait for the client's delayed acknowledgement, some 40 ms a frame.) The server owns
        // the connections' sockets.
        for (QAbstractSocket *tcp : m_server->findChildren<QAbstractSocket *>())
            tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Counted and its request URL recorded before anything is sent, so tests see the
        // connection even while it stays unestablished.
        m_connections.insert(socket, Connection());
        ++m_connectionCount;
        m_requestUrls.append(socket->requestUrl());
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { handleFrame(socket, text); });
        // A close from either side ends here: the entry goes and clientDisconnected fires.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { forget(socket); });
        // Emitted before the establish check, so a slot connected to this signal can still change
        // m_establishOnConnect and so decide for this very connection.
        Q_EMIT clientConnected();
        if (m_establishOnConnect)
            establish(socket);
    }
}

void FakeRealtimeServer::establish(QWebSocket *socket)
{
    // operator[] would create an entry for an unknown socket; the callers shown all pass a socket
    // already in m_connections.
    m_connections[socket].established = true;
    // The counter is never reset, so the first connection ever established gets "1.4242", the
    // second "2.4242", across restarts too.
    const QJsonObject data{
        {QStringLiteral("socket_id"), QStringLiteral("%1.%2").arg(m_nextSocketId++).arg(4242)},
        {QStringLiteral("activity_timeout"), m_activityTimeout},
    };
    sendTo(socket, {{QStringLiteral("event"), QStringLiteral("pusher:connection_established")},
                    {QStringLiteral("data"), encoded(data)}});
}

void FakeRealtimeServer::handleFrame(QWebSocket *socket, const QString &text)
{
    // Frames from sockets already forgotten or dropped are ignored and not recorded.
    const auto connection = m_connections.find(socket);
    if (connection == m_connections.end())
        return;
    // Text that is not a JSON object yields an empty object, which is still recorded and signalled
    // but matches no event below.
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    m_received.append(frame);
    const QString event = frame.value(QStringLiteral("event")).toString();
    // The channel is read from a data object, as the client sends it, unlike the string-encoded
    // data this server sends.
    const QString channel =
        frame.value(QStringLiteral("data")).toObject().value(QStringLiteral("channel")).toString();
    // A refusal wins over a normal subscribe and leaves the channel out of the connection's set,
    // so sendEvent never reaches it for that connection.
    if (event == QStringLiteral("pusher:subscribe") && m_refusals.contains(channel)) {
        sendTo(socket, m_refusals.value(channel));
    } else if (event == QStringLiteral("pusher:subscribe") && !channel.isEmpty()) {
        connection->channels.insert(channel);
        sendTo(socket, {{QStringLiteral("event"), QStringLiteral("pusher_internal:subscription_succeeded")},
                        {QStringLiteral("channel"), channel},
                        {QStringLiteral("data"), QStringLiteral("{}")}});
    } else if (event == QStringLiteral("pusher:unsubscribe")) {
        // An unsubscribe is never acknowledged; removing a channel that was never subscribed does
        // nothing.
        connection->channels.remove(channel);
    } else if (event == QStringLiteral("pusher:ping") && m_answerPings) {
        sendTo(socket, {{QStringLiteral("event"), QStringLiteral("pusher:pong")},
                        {QStringLiteral("data"), QJsonObject()}});
    }
    // Emitted after any reply has gone out, so a slot sees the connection's channel set already
    // updated.
    Q_EMIT frameReceived(frame);
}

void FakeRealtimeServer::forget(QWebSocket *socket)
{
    // remove() returns how many entries went; 0 means the socket was already handled, so
    // clientDisconnected fires at most once per connection.
    if (m_connections.remove(socket)) {
        // deleteLater, not delete: this runs inside the socket's own disconnected signal.
        socket->deleteLater();
        Q_EMIT clientDisconnected();
    }
}

void FakeRealtimeServer::sendTo(QWebSocket *socket, const QJsonObject &frame)
{
    // Same compact encoding as encoded(); every frame built here goes out as one text message.
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void FakeRealtimeServer::sendEvent(const QString &channel, const QString &event, const QJsonObject &data)
{
    const QJsonObject frame{{QStringLiteral("event"), event},
                            {QStringLiteral("channel"), channel},
                            {QStringLiteral("data"), encoded(data)}};
    // handleFrame does not check establishment, so unestablished connections that subscribed
    // receive events too.
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (it->channels.contains(channel))
            sendTo(it.key(), frame);
    }
}

void FakeRealtimeServer::sendSubscriptionCount(const QString &channel, int count)
{
    // The count travels as an ordinary event on the channel, so only that channel's subscribers
    // get it.
    sendEvent(channel, QStringLiteral("pusher_internal:subscription_count"),
              {{QStringLiteral("subscription_count"), count}});
}

void FakeRealtimeServer::sendPing()
{
    // An application-level ping inside a text frame, unlike the websocket ping sendFragmentedText
    // can interleave; it reaches every connection, established or not.
    sendFrame(
        {{QStringLiteral("event"), QStringLiteral("pusher:ping")}, {QStringLiteral("data"), QJsonObject()}});
}

QJsonObject FakeRealtimeServer::errorFrame(std::optional<int> code, const QString &message)
{
    // A missing code becomes JSON null rather than an absent member, so the key is always there;
    // unlike events, data is a nested object here, not a string.
    const QJsonObject data{{QStringLiteral("message"), message},
                           {QStringLiteral("code"), code ? QJsonValue(*code) : QJsonValue(QJsonValue::Null)}};
    return {{QStringLiteral("event"), QStringLiteral("pusher:error")}, {QStringLiteral("data"), data}};
}

void FakeRealtimeServer::sendError(std::optional<int> code, const QString &message)
{
    sendFrame(errorFrame(code, message));
}

void FakeRealtimeServer::sendFrame(const QJsonObject &frame)
{
    // Reaches unestablished and unsubscribed connections alike.
    for (QWebSocket *socket : m_connections.keys())
        sendTo(socket, frame);
}

void FakeRealtimeServer::sendText(const QString &text)
{
    // No JSON check, so tests can feed the client malformed or unexpected text.
    for (QWebSocket *socket : m_connections.keys())
        socket->sendTextMessage(text);
}

void FakeRealtimeServer::sendBinary(const QByteArray &bytes)
{
    for (QWebSocket *socket : m_connections.keys())
        socket->sendBinaryMessage(bytes);
}

bool FakeRealtimeServer::cutsInsideACharacter(const QByteArray &utf8, int frames)
{
    // With frames of 1 or less there is no cut and the answer is false.
    for (int i = 1; i < frames; ++i) {
        // Same offsets as sendFragmentedText: for "aé" (bytes 61 C3 A9) in 3 frames the cuts fall
        // at 1 and 2, and byte A9 has top bits 10, so the answer is true; in 2 frames the only cut
        // lands on C3, a lead byte, giving false.
        const qsizetype cut = utf8.size() * i / frames;
        if (cut < utf8.size() && (quint8(utf8.at(cut)) & 0xC0) == 0x80) // a UTF-8 continuation byte
            return true;
    }
    return false;
}

void FakeRealtimeServer::sendTextsInOneWrite(const QList<QByteArray> &utf8Messages)
{
    // Each message is one final text frame; concatenated, they go out in one write so the client
    // may get them in one read.
    QByteArray wire;
    for (const QByteArray &message : utf8Messages)
        wire += frameHeader(TextOpcode, true, message.size()) + message;
    for (QWebSocket *socket : m_connections.keys()) {
        // Written below QWebSocket, straight to the TLS socket, so Qt cannot split them; a
        // connection whose transport is not found gets nothing.
        if (QAbstractSocket *tcp = transportOf(socket)) {
            tcp->write(wire);
            tcp->flush();
        }
    }
}

void FakeRealtimeServer::sendFragmentedText(const QByteArray &utf8, int frames, bool pingBetween)
{
    // Frames are kept between 1 and the message length, so each carries at least one byte, and an
    // empty message goes as one empty final text frame. E.g. 10 bytes in 3 frames cut at 0, 3, 6
    // and 10, giving 3, 3 and 4 bytes.
    frames = int(std::clamp<qsizetype>(frames, 1, std::max<qsizetype>(utf8.size(), 1)));
    QList<QByteArray> wire;
    for (int i = 0; i < frames; ++i) {
        const qsizetype from = utf8.size() * i / frames;
        const qsizetype to = utf8.size() * (i + 1) / frames;
        // Only the first frame is a text frame and only the last has the final bit.
        wire.append(frameHeader(i == 0 ? TextOpcode : ContinuationOpcode, i == frames - 1, to - from) +
                    utf8.mid(from, to - from));
        // A ping is a control frame, which may sit between fragments; none follows the last frame.
        if (pingBetween && i < frames - 1)
            wire.append(frameHeader(PingOpcode, true, 0));
    }
    for (QWebSocket *socket : m_connections.keys()) {
        QAbstractSocket *tcp = transportOf(socket);
        if (!tcp)
            continue;
        // Written now, so nothing sent later can land inside the message; flushed one by one, so the
        // frames tend to reach the client in separate reads.
        for (const QByteArray &frame : std::as_const(wire)) {
            tcp->write(frame);
            tcp->flush();
        }
    }
}

void FakeRealtimeServer::closeConnections(int code, const QString &reason, bool announce)
{
    // The error carries the same code as the close frame.
    if (announce)
        sendError(code, reason);
    // Sockets stay in m_connections until their disconnected signal runs forget().
    for (QWebSocket *socket : m_connections.keys())
        socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

void FakeRealtimeServer::dropConnections()
{
    // The map is copied and cleared, and each socket's signals to this object cut, before any
    // abort, so forget() never runs for them and clientDisconnected fires once per socket, from
    // here.
    const QList<QWebSocket *> sockets = m_connections.keys();
    m_connections.clear();
    for (QWebSocket *socket : sockets) {
        socket->disconnect(this);
        // abort() sends no close frame, so the client sees the connection simply end.
        socket->abort();
        socket->deleteLater();
        Q_EMIT clientDisconnected();
    }
}

void FakeRealtimeServer::stopReading()
{
    // Removing every readyRead receiver on the transport leaves the QWebSocket unaware of new
    // bytes, which stay unread, while writes still go out.
    for (QWebSocket *socket : m_connections.keys()) {
        if (QAbstractSocket *tcp = transportOf(socket))
            QObject::disconnect(tcp, &QIODevice::readyRead, nullptr, nullptr);
    }
}

qint64 FakeRealtimeServer::pendingBytes() const
{
    qint64 pending = 0;
    for (QWebSocket *socket : m_connections.keys()) {
        if (const QAbstractSocket *tcp = transportOf(socket)) {
            const auto *ssl = qobject_cast<const QSslSocket *>(tcp);
            // Both the plain bytes QSslSocket has yet to encrypt and the encrypted ones not yet
            // handed to the kernel count, so the total reaches 0 only once everything left.
            pending += tcp->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
        }
    }
    return pending;
}

QAbstractSocket *FakeRealtimeServer::transportOf(QWebSocket *socket) const
{
    // Matches the TLS socket under a websocket by its local and peer ports; findChildren searches
    // recursively, so sockets owned by the server are found too. Null when none matches.
    for (QAbstractSocket *tcp : findChildren<QAbstractSocket *>()) {
        if (tcp->peerPort() == socket->peerPort() && tcp->localPort() == socket->localPort())
            return tcp;
    }
    return nullptr;
}

void FakeRealtimeServer::streamTextMessage(qint64 frameBytes, int frames, bool finished)
{
    // Frames are built once and reused; the first payload is frameBytes of 'a' with its start
    // overwritten by the event prefix, cut to frameBytes when shorter, so a 10-byte frame holds
    // just the prefix's first 10 bytes.
    const QByteArray start = QByteArrayLiteral(R"({"event":"big","channel":"reserve-channel","data":")");
    QByteArray firstPayload(frameBytes, 'a');
    firstPayload.replace(0, std::min<qsizetype>(start.size(), frameBytes), start.left(frameBytes));
    // With one frame the first frame carries the final bit itself; with two, n = 1 picks
    // lastFrame, so no middle frame is sent.
    const QByteArray firstFrame = frameHeader(TextOpcode, finished && frames == 1, frameBytes) + firstPayload;
    const QByteArray middleFrame = frameHeader(ContinuationOpcode, false, frameBytes) + QByteArray(frameBytes, 'a');
    const QByteArray lastFrame = frameHeader(ContinuationOpcode, finished, frameBytes) + QByteArray(frameBytes, 'a');

    for (QWebSocket *socket : m_connections.keys()) {
        QPointer<QAbstractSocket> tcp = transportOf(socket);
        if (!tcp)
            continue;
        // Shared, so the copies of pump connected to two signals advance the same sequence for
        // this connection.
        auto written = std::make_shared<int>(0);
        // Everything not yet on the wire: the plain text and, under TLS, what is encrypted but unsent.
        const auto pending = [tcp] {
            const auto *ssl = qobject_cast<const QSslSocket *>(tcp.data());
            return tcp->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
        };
        // Refills while under two frames' worth is unsent: with frameBytes 1000 the first write
        // leaves about 1002 pending, a second follows, and at about 2004 the loop waits for a
        // written signal to call it again.
        auto pump = [this, tcp, pending, written, frames, frameBytes, firstFrame, middleFrame, lastFrame] {
            // tcp is a QPointer, so a socket deleted meanwhile stops the pump, and a socket out of
            // ConnectedState gets no more frames.
            while (tcp && tcp->state() == QAbstractSocket::ConnectedState && *written < frames &&
                   pending() < 2 * frameBytes) {
                const int n = (*written)++;
                tcp->write(n == 0 ? firstFrame : n == frames - 1 ? lastFrame : middleFrame);
                ++m_streamedFrames;
            }
        };
        // pending counts both the plain and the encrypted buffer, so the pump reruns when either
        // drains.
        connect(tcp, &QIODevice::bytesWritten, this, pump);
        if (auto *ssl = qobject_cast<QSslSocket *>(tcp.data()))
            connect(ssl, &QSslSocket::encryptedBytesWritten, this, pump);
        // The first call starts the stream; with frames of 0 or less nothing is written.
        pump();
    }
}

int FakeRealtimeServer::countReceived(const QString &event, const QString &channel) const
{
    int count = 0;
    // A frame matches on its event; an empty channel accepts every frame of that event, otherwise
    // the channel inside data must equal it.
    for (const QJsonObject &frame : m_received) {
        if (frame.value(QStringLiteral("event")).toString() != event)
            continue;
        if (!channel.isEmpty() &&
            frame.value(QStringLiteral("data")).toObject().value(QStringLiteral("channel")).toString() !=
                channel)
            continue;
        ++count;
    }
    return count;
}

void FakeRealtimeServer::clearReceived()
{
    // Only the record goes; connections and their channel sets stay.
    m_received.clear();
}

int FakeRealtimeServer::subscriberCount(const QString &channel) const
{
    int count = 0;
    // The set holds a channel once, so a connection subscribed twice still counts once.
    for (const Connection &connection : m_connections) {
        if (connection.channels.contains(channel))
            ++count;
    }
    return count;
}
