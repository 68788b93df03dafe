#pragma once

#include "RecordedRequest.h"
#include "ScriptedAnswer.h"
#include "TestCertificates.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QSslSocket>
#include <QString>

#include <functional>
#include <optional>

class QSslServer;
class QSslSocket;

// A local HTTPS stand-in for the school's web service. It speaks just enough
// HTTP/1.1 of its own (keep-alive, Content-Length bodies) to record every
// request exactly as sent and to answer from a script per route.
//
// It listens on 127.0.0.1 with a certificate from TestCertificates that is
// valid for both "localhost" and "127.0.0.1", so the one socket serves two
// origins: host() and otherOriginHost(), for cross-origin redirects.
//
// Routes are keyed by method and the raw (still percent-encoded) path without
// the query, e.g. ("GET", "/api/v1/userinfo"). A request that matches no route
// gets 404 {"message":"not_found"}. "/authorize" is built in: GET answers
// with the sign-in form (student id, password, "로그인"), whose POST is
// answered with a 302 to the app's "zarnapp://auth" callback, or with the
// form and an error for a wrong password.
class FakeService : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<ScriptedAnswer(const RecordedRequest &)>;

    explicit FakeService(QObject *parent = nullptr);
    ~FakeService() override;

    // The certificate the next start() shows: the trusted one unless a test wants one to be refused.
    void setIdentity(TestCertificates::Identity identity) { m_identity = identity; }
    // Or a certificate of the test's own making, with its key (a null certificate goes back to the identity).
    void setOwnCertificate(const QSslCertificate &certificate, const QSslKey &key)
    {
        m_ownCertificate = certificate;
        m_ownKey = key;
    }
    // Listens on 127.0.0.1; port 0 picks a free one.
    bool start(quint16 port = 0);
    // Closes the listening socket and every open connection.
    void stop();
    bool isRunning() const;

    quint16 port() const;
    // "localhost:<port>"
    QString host() const;
    // "127.0.0.1:<port>": the same server under another origin.
    QString otherOriginHost() const;
    QString caCertificatePath() const;

    void setAnswer(const QByteArray &method, const QByteArray &path, const ScriptedAnswer &answer);
    void setHandler(const QByteArray &method, const QByteArray &path, Handler handler);
    // Forgets every scripted route and every one-off hold or answer (holdNext, answerNextWith), and cuts
    // off the answers still held; the built-in "/authorize" stays.
    void clearRoutes();

    // The code put into the "/authorize" redirect; "test-code" by default.
    void setAuthorizeCode(const QByteArray &code);
    // Replaces the whole Location of the "/authorize" redirect.
    void setAuthorizeRedirect(const QByteArray &location);
    // The one account the sign-in form accepts; "test-student" / "test-password" by default.
    void setSignInAccount(const QString &studentId, const QString &password);
    // GET "/authorize" redirects at once, as for a student still signed in to the service.
    void setAuthorizeInstant(bool instant);

    // Closes every connection that waits for its next request, as a server does with idle keep-alive
    // connections. Answers under way are not touched.
    void closeIdleConnections();

    // Answers scripted with `hold` that wait for release, and sending them (oldest first). An empty
    // method or path matches any.
    int heldCount() const { return int(m_held.size()); }
    // The next request of `method` and `path` gets what its route answers, kept back until releaseHeld():
    // an answer that arrives late, whichever handler makes it.
    void holdNext(const QByteArray &method, const QByteArray &path);
    // The next request of `method` and `path` is kept back before its route sees it, as a proxy holding
    // the request does: the route runs, and answers, when releaseHeld() lets it go.
    void holdRequestNext(const QByteArray &method, const QByteArray &path);
    // The next request of `method` and `path` is answered with `answer` instead of its route, once. The
    // route's handler does not run, so a stateful fake keeps what it holds (a write refused, failed or
    // cut off before the service took it).
    void answerNextWith(const QByteArray &method, const QByteArray &path, const ScriptedAnswer &answer);
    void releaseHeld(QByteArrayView method = {}, QByteArrayView path = {});

    QList<RecordedRequest> requests() const;
    void clearRequests();
    int count(QByteArrayView method, QByteArrayView path) const;
    std::optional<RecordedRequest> last(QByteArrayView method, QByteArrayView path) const;
    // TLS connections accepted since start(); keep-alive shows as fewer
    // connections than requests.
    int connectionCount() const;
    // TLS handshakes begun since start(): more than connectionCount() when a client gave some up, as a
    // client does that refuses the certificate.
    int handshakeCount() const { return m_handshakeCount; }

    // Requests received whose answers have not gone out whole: held, delayed, stalled, or cut and left
    // open. A client still waits for them though they have arrived.
    QList<RecordedRequest> unansweredRequests() const;
    // Bytes have reached a connection (or one still in its handshake) and are not read yet: a request
    // may be among them. Connections the fake is closing do not count; what comes there is never read.
    bool hasUnreadInput() const;

Q_SIGNALS:
    void requestReceived(const RecordedRequest &request);

private:
    struct Connection {
        QByteArray buffer;
        // An answer is pending (delayed or stalled); later requests wait.
        bool busy = false;
        // The server is closing the connection: whatever the client still sends there is not read, as a
        // real server that has closed its side never sees it.
        bool closing = false;
        // The last request read; while busy, the one that waits for its answer.
        RecordedRequest request;
    };

    enum class Parse { Incomplete, Complete, Bad, Unsupported };

    struct HeldAnswer {
        QPointer<QSslSocket> socket;
        RecordedRequest request;
        ScriptedAnswer answer;
        bool keepAlive = true;
        // Held before its route ran (holdRequestNext): it is asked when released.
        bool routeOnRelease = false;
    };

    void acceptConnections();
    void readFrom(QSslSocket *socket);
    void processBuffer(QSslSocket *socket);
    ScriptedAnswer answerFor(const RecordedRequest &request);
    ScriptedAnswer routeAnswer(const RecordedRequest &request);
    ScriptedAnswer authorizeAnswer(const RecordedRequest &request) const;
    // Whether the connection can take its next request.
    bool sendAnswer(QSslSocket *socket, const ScriptedAnswer &answer, bool headRequest, bool close);
    void failConnection(QSslSocket *socket, int status, const QByteArray &message);

    static Parse parse(const QByteArray &buffer, RecordedRequest *request, qsizetype *consumed,
                       bool *keepAlive);
    static QByteArray reasonPhrase(int status);

    QSslServer *m_server = nullptr;
    QHash<QSslSocket *, Connection> m_connections;
    // Sockets in their TLS handshake: not connections yet, but bytes may already wait on them.
    QList<QPointer<QSslSocket>> m_handshaking;
    QHash<QPair<QByteArray, QByteArray>, Handler> m_routes;
    QList<RecordedRequest> m_requests;
    QList<HeldAnswer> m_held;
    QSet<QPair<QByteArray, QByteArray>> m_holdNext;
    QSet<QPair<QByteArray, QByteArray>> m_holdRequestNext;
    QHash<QPair<QByteArray, QByteArray>, ScriptedAnswer> m_answerNext;
    QByteArray m_authorizeLocation;
    QString m_signInStudentId;
    QString m_signInPassword;
    bool m_authorizeInstant = false;
    int m_connectionCount = 0;
    int m_handshakeCount = 0;
    TestCertificates::Identity m_identity = TestCertificates::Identity::Trusted;
    QSslCertificate m_ownCertificate;
    QSslKey m_ownKey;
};
