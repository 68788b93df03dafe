#pragma once

#include "TestCertificates.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class QAbstractSocket;
class QWebSocket;
class QWebSocketServer;

// A local stand-in for the Pusher Channels relay: a TLS websocket server (certificate from
// TestCertificates, valid for "localhost") speaking protocol 7 as far as our client uses it.
//
// On each connection it sends "pusher:connection_established" (data as a JSON-encoded text, like the
// relay), answers "pusher:subscribe" with "pusher_internal:subscription_succeeded" and "pusher:ping"
// with "pusher:pong", and records every frame it receives. Tests drive the rest: events to a channel's
// subscribers, pings, errors, closes with a code, dropped connections, withheld pongs.
class FakeRealtimeServer : public QObject {
    Q_OBJECT

public:
    explicit FakeRealtimeServer(QObject *parent = nullptr);
    ~FakeRealtimeServer() override;

    // The certificate the next start() shows: the trusted one unless a test wants one to be refused.
    void setIdentity(TestCertificates::Identity identity) { m_identity = identity; }
    // Listens on 127.0.0.1; port 0 picks a free one.
    bool start(quint16 port = 0);
    // Stops listening and drops every connection.
    void stop();
    bool isRunning() const;
    quint16 port() const;
    // "localhost:<port>", for BuildConfig's realtimeHost.
    QString host() const;
    QString caCertificatePath() const;

    // The activity timeout (seconds) announced in connection_established; 120 by default.
    void setActivityTimeout(qint64 seconds);
    // When off, new connections wait unestablished until establishPending().
    void setEstablishOnConnect(bool establish);
    void establishPending();
    // When off, pings go unanswered, as from a relay that has gone away silently.
    void setAnswerPings(bool answer);
    // Subscriptions to the channel are refused with a pusher:error (data {"message": …, "code": …}, the
    // code null when absent) instead of being confirmed; the connection stays open.
    void refuseSubscriptions(const QString &channel, std::optional<int> code, const QString &message);
    // Confirms the channel's subscriptions again.
    void acceptSubscriptions(const QString &channel) { m_refusals.remove(channel); }

    // To the connections subscribed to `channel`. The data goes out as a JSON-encoded text.
    void sendEvent(const QString &channel, const QString &event, const QJsonObject &data);
    void sendSubscriptionCount(const QString &channel, int count);
    // To every connection.
    void sendPing();
    // data {"message": …, "code": …}; without a code the member is null.
    void sendError(std::optional<int> code, const QString &message);
    // Any frame, as it is, to every connection, subscribed or not.
    void sendFrame(const QJsonObject &frame);
    // A text message as it is, JSON or not, to every connection.
    void sendText(const QString &text);
    // A binary message to every connection (the relay sends only text).
    void sendBinary(const QByteArray &bytes);
    // One whole text message to every connection, cut into `frames` frames (a text frame, then
    // continuation frames, the last one ending the message) at byte offsets, so a cut may fall inside
    // a character. `pingBetween` puts a websocket ping between the frames, as the protocol allows.
    // Each frame is flushed on its own; what is sent after it comes after the whole message.
    void sendFragmentedText(const QByteArray &utf8, int frames, bool pingBetween = false);
    // Whole text messages, each in one frame, to every connection in a single write: they reach the client
    // together, in one read when they fit its buffer.
    void sendTextsInOneWrite(const QList<QByteArray> &utf8Messages);
    // Whether sendFragmentedText(utf8, frames) starts a frame inside a character.
    static bool cutsInsideACharacter(const QByteArray &utf8, int frames);
    // Closes every connection with the code; `announce` first sends the pusher:error the relay sends.
    void closeConnections(int code, const QString &reason, bool announce = true);
    // Cuts every connection without a close frame.
    void dropConnections();
    // Stops reading what the open connections send, as a relay that has hung: the client's close (or
    // ping) goes unanswered, while what the relay sends still goes out.
    void stopReading();

    // A text message to every connection as `frames` raw frames of `frameBytes` bytes each (the first
    // starts like an event frame), `finished` marking the last as the message's end or not. Frames
    // are written as each connection takes them, a couple ahead at most, so the relay itself holds
    // little however much it sends; a connection that closes gets no more. Nothing else may be sent
    // meanwhile: it would land inside the message.
    void streamTextMessage(qint64 frameBytes, int frames, bool finished);
    // Frames of streamTextMessage() written so far, over all connections.
    int streamedFrames() const { return m_streamedFrames; }

    QList<QJsonObject> receivedFrames() const { return m_received; }
    // Received frames of one event, optionally only those whose data names `channel`.
    int countReceived(const QString &event, const QString &channel = {}) const;
    void clearReceived();

    // Websocket connections accepted since start().
    int connectionCount() const { return m_connectionCount; }
    int openConnectionCount() const { return int(m_connections.size()); }
    // What is sent but not yet on the wire, over every connection: a flood paces itself by it, so the
    // relay holds little however long it sends.
    qint64 pendingBytes() const;
    // The request URL of each accepted connection, in order.
    QList<QUrl> requestUrls() const { return m_requestUrls; }
    // Open connections subscribed to the channel.
    int subscriberCount(const QString &channel) const;

Q_SIGNALS:
    void frameReceived(const QJsonObject &frame);
    void clientConnected();
    void clientDisconnected();

private:
    struct Connection {
        QSet<QString> channels;
        bool established = false;
    };

    void acceptConnections();
    void establish(QWebSocket *socket);
    void handleFrame(QWebSocket *socket, const QString &text);
    void forget(QWebSocket *socket);
    // The TLS socket under a connection, for frames written raw.
    QAbstractSocket *transportOf(QWebSocket *socket) const;
    static void sendTo(QWebSocket *socket, const QJsonObject &frame);
    static QJsonObject errorFrame(std::optional<int> code, const QString &message);

    QWebSocketServer *m_server = nullptr;
    QHash<QWebSocket *, Connection> m_connections;
    QList<QJsonObject> m_received;
    QList<QUrl> m_requestUrls;
    int m_connectionCount = 0;
    qint64 m_activityTimeout = 120;
    bool m_establishOnConnect = true;
    bool m_answerPings = true;
    QHash<QString, QJsonObject> m_refusals; // channel → the error frame it is refused with
    int m_nextSocketId = 1;
    int m_streamedFrames = 0;
    TestCertificates::Identity m_identity = TestCertificates::Identity::Trusted;
};
