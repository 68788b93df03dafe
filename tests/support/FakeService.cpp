#include "FakeService.h"

#include "TestCertificates.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <utility>

#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

// Generous limits; they only stop a runaway client from eating memory.
constexpr qsizetype MaxHeaderBytes = 64 * 1024;
constexpr qsizetype MaxBodyBytes = 64 * 1024 * 1024;

// Code put into the redirect location until setAuthorizeCode or setAuthorizeRedirect changes it.
const QByteArray DefaultAuthorizeCode = QByteArrayLiteral("test-code");

// The sign-in page as the service serves it: a plain form posted back to the same address.
QByteArray signInPage(const QByteArray &target, const QString &error)
{
    // The request target goes back as the form action, escaped, so the POST lands on the same path
    // and query.
    const QString action = QString::fromLatin1(target).toHtmlEscaped();
    QString page = QStringLiteral("<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
                                  "<title>로그인</title></head><body><h1>로그인</h1>");
    // The error paragraph appears only after a failed sign-in; its text is escaped like the
    // action.
    if (!error.isEmpty())
        page += QStringLiteral("<p id=\"error\" role=\"alert\">") + error.toHtmlEscaped() + QStringLiteral("</p>");
    page += QStringLiteral("<form method=\"post\" action=\"") + action +
            QStringLiteral("\">"
                           "<p><label>학번 <input id=\"student_id\" name=\"student_id\" autocomplete=\"username\" "
                           "autofocus></label></p>"
                           "<p><label>비밀번호 <input id=\"password\" name=\"password\" type=\"password\" "
                           "autocomplete=\"current-password\"></label></p>"
                           "<p><button id=\"submit\" type=\"submit\">로그인</button></p>"
                           "</form></body></html>");
    return page.toUtf8();
}

QString formValue(const RecordedRequest &request, const QString &key)
{
    // The first field with the name wins; an absent field gives a null string.
    for (const auto &[name, value] : request.formItems()) {
        if (name == key)
            return value;
    }
    return QString();
}

// Ends the connection with a TCP reset instead of an orderly close.
void resetConnection(QSslSocket *socket)
{
    // Buffered bytes are handed on first, so the client can receive the partial answer before the
    // reset.
    socket->flush();
    const qintptr fd = socket->socketDescriptor();
    if (fd >= 0) {
        // Linger on with a zero timeout makes closing the descriptor send a TCP reset instead of
        // the usual orderly FIN.
        const linger hard{1, 0};
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    // abort() closes the descriptor, which with the linger set above resets the connection.
    socket->abort();
}

QByteArray authorizeLocationFor(const QByteArray &code)
{
    // setAuthorizeCode builds its location here; setAuthorizeRedirect sets a whole location
    // instead.
    return QByteArrayLiteral("zarnapp://auth?code=") + code;
}

bool isToken(const QByteArray &text)
{
    // Token characters are those above space and below DEL that are not separators: "GET" passes,
    // "GE T" and "Content Type" fail. With a signed char, bytes from 0x80 up are negative and fail
    // the first test.
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c <= ' ' || c >= 127 || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    }
    return true;
}

} // namespace

// The sign-in account and authorize location start at fixed test values that setSignInAccount and
// the setAuthorize methods replace.
FakeService::FakeService(QObject *parent)
    : QObject(parent), m_authorizeLocation(authorizeLocationFor(DefaultAuthorizeCode)),
      m_signInStudentId(QStringLiteral("test-student")), m_signInPassword(QStringLiteral("test-password"))
{
}

FakeService::~FakeService()
{
    // stop() here disconnects this object from the sockets before the server deletes them.
    stop();
}

bool FakeService::start(quint16 port)
{
    // Restarting tears down the previous server and its connections first.
    stop();
    QString error;
    const bool trusted = m_identity == TestCertificates::Identity::Trusted;
    // Only the trusted identity can do with its own certificates; the others need every test
    // certificate made.
    if (!(trusted ? TestCertificates::ensure(&error) : TestCertificates::ensureAll(&error))) {
        qWarning("FakeService: no test certificates: %s", qPrintable(error));
        return false;
    }

    QSslConfiguration config = TestCertificates::serverConfiguration(m_identity);
    // A certificate set by the test replaces the identity's certificate and key while keeping the
    // rest of the configuration.
    if (!m_ownCertificate.isNull()) {
        config.setLocalCertificate(m_ownCertificate);
        config.setPrivateKey(m_ownKey);
    }
    // Offer only HTTP/1.1 so a client that would like HTTP/2 falls back to
    // the protocol this server speaks.
    config.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});

    m_server = new QSslServer(this);
    m_server->setSslConfiguration(config);
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, &FakeService::acceptConnections);
    // Counts every handshake begun, finished or not, and tracks its socket so hasUnreadInput can
    // see bytes on it before it is accepted; sockets already destroyed, nulled by QPointer, are
    // pruned on each new one.
    connect(m_server, &QSslServer::startedEncryptionHandshake, this, [this](QSslSocket *socket) {
        ++m_handshakeCount;
        m_handshaking.removeAll(nullptr);
        m_handshaking.append(socket);
    });
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        qWarning("FakeService: cannot listen on 127.0.0.1:%u: %s", unsigned(port),
                 qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    // Counts reset only once listening works; recorded requests, routes and one-shot settings
    // survive a restart.
    m_connectionCount = 0;
    m_handshakeCount = 0;
    return true;
}

void FakeService::stop()
{
    if (m_server) {
        // close() stops accepting new connections; open ones stay until the server is deleted.
        m_server->close();
        // Quietly: a socket being destroyed still reports its disconnection.
        for (QSslSocket *socket : m_connections.keys())
            socket->disconnect(this);
        // Sockets are the server's children and go with it.
        delete m_server;
        m_server = nullptr;
    }
    // A held answer is dropped with its entry, so releaseHeld finds nothing after a stop.
    m_connections.clear();
    m_handshaking.clear();
    m_held.clear();
}

bool FakeService::isRunning() const
{
    return m_server && m_server->isListening();
}

quint16 FakeService::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString FakeService::host() const
{
    return QStringLiteral("localhost:%1").arg(port());
}

QString FakeService::otherOriginHost() const
{
    // The same server under its IP address, for tests that need an origin different from host().
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

QString FakeService::caCertificatePath() const
{
    return TestCertificates::caCertificatePath();
}

void FakeService::setAnswer(const QByteArray &method, const QByteArray &path, const ScriptedAnswer &answer)
{
    // The answer is copied into the handler and returned unchanged for every matching request.
    setHandler(method, path, [answer](const RecordedRequest &) { return answer; });
}

void FakeService::setHandler(const QByteArray &method, const QByteArray &path, Handler handler)
{
    // One route per method and path; a later call replaces the earlier handler.
    m_routes.insert({method, path}, std::move(handler));
}

void FakeService::clearRoutes()
{
    m_routes.clear();
    // One-shot settings go with the routes.
    m_holdNext.clear();
    m_holdRequestNext.clear();
    m_answerNext.clear();
    // An answer still held belongs to what scripted it: cut off, it never lands in what follows.
    const QList<HeldAnswer> held = std::exchange(m_held, {});
    // The list is emptied before the aborts, so no later releaseHeld can send one of these; a null
    // QPointer means that client already went.
    for (const HeldAnswer &answer : held)
        if (answer.socket)
            answer.socket->abort();
}

void FakeService::setAuthorizeCode(const QByteArray &code)
{
    m_authorizeLocation = authorizeLocationFor(code);
}

void FakeService::setAuthorizeRedirect(const QByteArray &location)
{
    m_authorizeLocation = location;
}

void FakeService::setSignInAccount(const QString &studentId, const QString &password)
{
    m_signInStudentId = studentId;
    m_signInPassword = password;
}

void FakeService::setAuthorizeInstant(bool instant)
{
    m_authorizeInstant = instant;
}

void FakeService::closeIdleConnections()
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        // Only connections with no answer pending, no unparsed bytes and no close under way are
        // closed; closing is set first so processBuffer and hasUnreadInput ignore them while the
        // close completes.
        if (!it->busy && it->buffer.isEmpty() && !it->closing) {
            it->closing = true;
            it.key()->disconnectFromHost();
        }
    }
}

QList<RecordedRequest> FakeService::requests() const
{
    return m_requests;
}

void FakeService::clearRequests()
{
    m_requests.clear();
}

int FakeService::count(QByteArrayView method, QByteArrayView path) const
{
    int n = 0;
    for (const RecordedRequest &request : m_requests) {
        if (request.method == method && request.path() == path)
            ++n;
    }
    return n;
}

std::optional<RecordedRequest> FakeService::last(QByteArrayView method, QByteArrayView path) const
{
    // Searched from the newest, so the latest match is returned; nullopt when none matches.
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
        if (it->method == method && it->path() == path)
            return *it;
    }
    return std::nullopt;
}

int FakeService::connectionCount() const
{
    return m_connectionCount;
}

QList<RecordedRequest> FakeService::unansweredRequests() const
{
    QList<RecordedRequest> waiting;
    for (const Connection &connection : m_connections) {
        // busy covers stalled, held and delayed answers and answers left unfinished by a Stall
        // ending, so each of those requests is listed.
        if (connection.busy)
            waiting.append(connection.request);
    }
    return waiting;
}

bool FakeService::hasUnreadInput() const
{
    const auto unread = [](const QSslSocket *socket) {
        // Bytes Qt already read, decrypted or still encrypted, count first.
        if (socket->bytesAvailable() > 0 || socket->encryptedBytesAvailable() > 0)
            return true;
        // What the kernel holds for the socket: Qt reads it only when the event loop comes round.
        int waiting = 0;
        const qintptr fd = socket->socketDescriptor();
        // FIONREAD reports bytes the kernel has received but nobody has read; a socket without a
        // descriptor counts as having none.
        return fd >= 0 && ::ioctl(int(fd), FIONREAD, &waiting) == 0 && waiting > 0;
    };
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        // Connections being closed are skipped: leftover bytes there no longer matter.
        if (!it->closing && unread(it.key()))
            return true;
    }
    for (const QPointer<QSslSocket> &socket : m_handshaking) {
        // Sockets still in their handshake are checked too, unless already accepted into
        // m_connections.
        if (socket && !m_connections.contains(socket) && socket->state() == QAbstractSocket::ConnectedState &&
            unread(socket))
            return true;
    }
    return false;
}

void FakeService::acceptConnections()
{
    // m_server is checked on every pass: readFrom below runs test code that may stop the service
    // and delete the server.
    while (m_server && m_server->hasPendingConnections()) {
        // QSslServer hands out its sockets as QTcpSocket; anything that is not a QSslSocket is
        // skipped.
        auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        ++m_connectionCount;
        // Accepted, so hasUnreadInput no longer treats it as handshaking.
        m_handshaking.removeAll(socket);
        m_connections.insert(socket, Connection{});
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // The entry goes and the socket is deleted later, as this runs inside its own signal.
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
        // Bytes may have come with the end of the handshake.
        readFrom(socket);
    }
}

void FakeService::readFrom(QSslSocket *socket)
{
    const auto it = m_connections.find(socket);
    // Data for a socket no longer tracked, as after failConnection, is left unread.
    if (it == m_connections.end())
        return;
    // Everything available is appended; one read may hold part of a request or several pipelined
    // ones.
    it->buffer += socket->readAll();
    processBuffer(socket);
}

void FakeService::processBuffer(QSslSocket *socket)
{
    // Emitting requestReceived and running handlers is test code: it may
    // stop the service, so the socket is looked up afresh after each.
    QPointer<QSslSocket> guard(socket);
    // Stops when the socket is gone, an answer is pending or a close is under way; bytes wait in
    // the buffer until the connection is free again.
    while (guard && m_connections.contains(socket) && !m_connections[socket].busy &&
           !m_connections[socket].closing) {
        // This reference is used only until test code runs, since the map may change; later steps
        // index it again.
        Connection &connection = m_connections[socket];
        RecordedRequest request;
        qsizetype consumed = 0;
        bool keepAlive = true;
        switch (parse(connection.buffer, &request, &consumed, &keepAlive)) {
        // Waits for more bytes; readFrom calls back in when they come.
        case Parse::Incomplete:
            return;
        // A malformed or chunked request gets an error answer and the connection is removed, so
        // its buffer is never parsed again.
        case Parse::Bad:
            failConnection(socket, 400, QByteArrayLiteral("bad_request"));
            return;
        case Parse::Unsupported:
            failConnection(socket, 501, QByteArrayLiteral("not_implemented"));
            return;
        case Parse::Complete:
            break;
        }
        // Only this request's bytes go; a pipelined next request stays for the loop's next pass.
        connection.buffer.remove(0, consumed);
        // Kept for unansweredRequests while the answer is pending.
        connection.request = request;

        m_requests.append(request);
        Q_EMIT requestReceived(request);
        // remove() succeeds once, making the hold one-shot. Nothing is routed now: routeOnRelease
        // has releaseHeld run answerFor at release, so a handler sees the request only then.
        if (m_holdRequestNext.remove({request.method, request.path()})) {
            if (!guard || !m_connections.contains(socket))
                return;
            m_connections[socket].busy = true;
            m_held.append({socket, request, ScriptedAnswer(), keepAlive, true});
            return;
        }
        // answerFor may run a test handler, hence the check right after it.
        const ScriptedAnswer answer = answerFor(request);
        if (!guard || !m_connections.contains(socket))
            return;

        const bool head = request.method == "HEAD";
        // A stall leaves the connection busy with nothing sent and nothing to release it; only the
        // client giving up ends it.
        if (answer.stall) {
            m_connections[socket].busy = true;
            return;
        }
        // The answer is already chosen; releaseHeld sends it as is.
        if (answer.hold) {
            m_connections[socket].busy = true;
            m_held.append({socket, request, answer, keepAlive});
            return;
        }
        // Bytes arriving during the delay are buffered but not parsed until the timer has sent the
        // answer and processBuffer resumes.
        if (answer.delayMs > 0) {
            m_connections[socket].busy = true;
            // The socket is the timer's context: if the client hangs up
            // first, the socket goes and the timer with it.
            QTimer::singleShot(answer.delayMs, socket, [this, socket, answer, head, keepAlive] {
                const auto it = m_connections.find(socket);
                if (it == m_connections.end())
                    return;
                it->busy = false;
                if (sendAnswer(socket, answer, head, !keepAlive))
                    processBuffer(socket);
            });
            return;
        }
        // false means the connection takes no more answers (closing, reset or stalled) and the
        // loop ends; true goes on to the next pipelined request.
        if (!sendAnswer(socket, answer, head, !keepAlive))
            return;
    }
}

void FakeService::releaseHeld(QByteArrayView method, QByteArrayView path)
{
    QList<HeldAnswer> released;
    // Matching entries are moved out first because sending can run processBuffer, which may append
    // to m_held; an empty method or path matches anything, so both empty frees every held answer.
    for (auto it = m_held.begin(); it != m_held.end();) {
        if ((method.isEmpty() || it->request.method == method) && (path.isEmpty() || it->request.path() == path)) {
            released.append(*it);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    for (const HeldAnswer &held : released) {
        QSslSocket *socket = held.socket;
        // A client that hung up meanwhile gets nothing.
        if (!socket || !m_connections.contains(socket))
            continue;
        // busy clears before sending so processBuffer can go on with pipelined requests
        // afterwards.
        m_connections[socket].busy = false;
        // A request held before the service saw it reaches it now.
        ScriptedAnswer answer = held.routeOnRelease ? answerFor(held.request) : held.answer;
        answer.hold = false;
        if (sendAnswer(socket, answer, held.request.method == "HEAD", !held.keepAlive))
            processBuffer(socket);
    }
}

void FakeService::holdNext(const QByteArray &method, const QByteArray &path)
{
    // One-shot: the next matching request is routed at once, but its answer waits for releaseHeld.
    m_holdNext.insert({method, path});
}

void FakeService::holdRequestNext(const QByteArray &method, const QByteArray &path)
{
    // One-shot: the next matching request is recorded but not routed until releaseHeld, so a
    // handler installed meanwhile decides its answer.
    m_holdRequestNext.insert({method, path});
}

void FakeService::answerNextWith(const QByteArray &method, const QByteArray &path, const ScriptedAnswer &answer)
{
    // One-shot answer that beats the route for the next matching request; a later call for the
    // same pair replaces it.
    m_answerNext.insert({method, path}, answer);
}

ScriptedAnswer FakeService::answerFor(const RecordedRequest &request)
{
    const QPair<QByteArray, QByteArray> key{request.method, request.path()};
    // take() consumes the one-shot answer; without one the route decides.
    ScriptedAnswer answer = m_answerNext.contains(key) ? m_answerNext.take(key) : routeAnswer(request);
    // A holdNext entry applies to either kind of answer and is consumed here.
    if (m_holdNext.remove(key))
        answer.hold = true;
    return answer;
}

ScriptedAnswer FakeService::routeAnswer(const RecordedRequest &request)
{
    const QByteArray path = request.path();
    const auto route = m_routes.constFind({request.method, path});
    if (route != m_routes.constEnd()) {
        // A copy: the handler may replace its own route while it runs.
        const Handler handler = route.value();
        return handler(request);
    }
    // The built-in sign-in runs only when no route is set for the pair, so a test route overrides
    // it; other methods fall through to the 404.
    if (path == "/authorize" && (request.method == "GET" || request.method == "POST"))
        return authorizeAnswer(request);
    return ScriptedAnswer::json(404, QJsonObject{{QStringLiteral("message"), QStringLiteral("not_found")}});
}

ScriptedAnswer FakeService::authorizeAnswer(const RecordedRequest &request) const
{
    // The redirect also carries a small HTML body, for a client that shows it.
    const auto redirect = [this] {
        ScriptedAnswer answer = ScriptedAnswer::redirect(m_authorizeLocation);
        answer.contentType = QByteArrayLiteral("text/html; charset=utf-8");
        answer.body = QByteArrayLiteral("<!doctype html><title>로그인</title><p>앱으로 돌아갑니다.</p>");
        return answer;
    };
    if (request.method == "GET") {
        // Instant mode skips the sign-in page and redirects on the first GET.
        if (m_authorizeInstant)
            return redirect();
        return ScriptedAnswer::raw(200, signInPage(request.target, QString()), "text/html; charset=utf-8");
    }
    // Any POST reaching here is a sign-in: both fields must equal the configured account.
    if (formValue(request, QStringLiteral("student_id")) == m_signInStudentId &&
        formValue(request, QStringLiteral("password")) == m_signInPassword)
        return redirect();
    // A failed sign-in is still a 200: the page again, with an error paragraph.
    return ScriptedAnswer::raw(200, signInPage(request.target, QStringLiteral("학번 또는 비밀번호가 올바르지 않습니다.")),
                               "text/html; charset=utf-8");
}

bool FakeService::sendAnswer(QSslSocket *socket, const ScriptedAnswer &answer, bool headRequest, bool close)
{
    // No body may follow these, not even an empty one with a length.
    const bool bodiless = answer.status / 100 == 1 || answer.status == 204 || answer.status == 304;
    // Chunked only when chunkSize is positive; bodiless statuses never get it.
    const bool chunked = answer.chunkSize > 0 && !bodiless;

    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    // A Content-Type among the custom headers, in any letter case, suppresses the default so the
    // header is not sent twice.
    bool customType = false;
    for (const auto &[name, value] : answer.headers)
        customType = customType || QByteArrayView(name).compare("Content-Type", Qt::CaseInsensitive) == 0;
    if (!bodiless) {
        if (!customType && !answer.contentType.isEmpty())
            out += "Content-Type: " + answer.contentType + "\r\n";
        if (chunked)
            out += "Transfer-Encoding: chunked\r\n";
        else
            out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    }
    // Custom headers follow the framing headers and go out exactly as given.
    for (const auto &[name, value] : answer.headers)
        out += name + ": " + value + "\r\n";
    // Sent whenever the caller will not keep the connection.
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";

    QByteArray body;
    // HEAD gets the same headers, Content-Length included, but no body.
    if (!bodiless && !headRequest) {
        if (chunked) {
            // E.g. a 10-byte body with chunkSize 4 becomes "4\r\n" plus 4 bytes plus "\r\n" twice,
            // then "2\r\n" plus 2 bytes plus "\r\n", then the terminating "0\r\n\r\n"; sizes are
            // written in hex.
            for (qsizetype at = 0; at < answer.body.size(); at += answer.chunkSize) {
                const QByteArray piece = answer.body.mid(at, answer.chunkSize);
                body += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
            }
            body += "0\r\n\r\n";
        } else {
            body = answer.body;
        }
    }

    using Ending = ScriptedAnswer::Ending;
    // Marks the connection so processBuffer and closeIdleConnections leave it alone while it
    // closes.
    const auto closing = [this, socket] {
        const auto it = m_connections.find(socket);
        if (it != m_connections.end())
            it->closing = true;
    };
    // The reset comes before a single byte of the answer goes out.
    if (answer.ending == Ending::ResetUnanswered) {
        resetConnection(socket);
        return false;
    }
    if (answer.ending == Ending::Complete) {
        socket->write(out + body);
        if (close) {
            closing();
            socket->disconnectFromHost();
        }
        // true only for a complete answer on a connection kept alive: the caller may then parse
        // the next request.
        return !close;
    }
    // Partial answers send all headers plus the first bodyBytes of the encoded body, so with
    // chunking the count includes the chunk framing.
    socket->write(out + body.left(answer.bodyBytes));
    switch (answer.ending) {
    case Ending::Close:
        closing();
        socket->disconnectFromHost();
        return false;
    case Ending::Reset:
        resetConnection(socket);
        return false;
    case Ending::Stall:
    case Ending::Complete:
    case Ending::ResetUnanswered:
        break;
    }
    // The rest never comes; the connection waits until the client gives up.
    const auto it = m_connections.find(socket);
    if (it != m_connections.end())
        it->busy = true;
    return false;
}

void FakeService::failConnection(QSslSocket *socket, int status, const QByteArray &message)
{
    // Always sent with Connection: close, so sendAnswer marks the socket closing and disconnects
    // it.
    sendAnswer(
        socket,
        ScriptedAnswer::json(status, QJsonObject{{QStringLiteral("message"), QString::fromLatin1(message)}}),
        false, true);
    // Removed at once, so readFrom ignores anything else the client sends before the socket goes.
    m_connections.remove(socket);
}

FakeService::Parse FakeService::parse(const QByteArray &buffer, RecordedRequest *request, qsizetype *consumed,
                                      bool *keepAlive)
{
    // The head ends at the first blank line; without one, a buffer over MaxHeaderBytes is refused
    // rather than waited on.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return buffer.size() > MaxHeaderBytes ? Parse::Bad : Parse::Incomplete;

    // left(headEnd) drops the blank line, so every header line ends in \r except the last.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    // A request line needs exactly three parts, as in "GET /x HTTP/1.1"; a double space makes an
    // empty extra part and is refused.
    const QList<QByteArray> requestLine =
        lines.first().chopped(lines.first().endsWith('\r') ? 1 : 0).split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || requestLine[1].isEmpty() ||
        !requestLine[2].startsWith("HTTP/1."))
        return Parse::Bad;
    request->method = requestLine[0];
    request->target = requestLine[1];
    const QByteArray version = requestLine[2];

    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // A bare \n inside the head is refused; the last line lacks \r only because the terminator
        // was cut off.
        if (!line.endsWith('\r') && i + 1 < lines.size())
            return Parse::Bad;
        if (line.endsWith('\r'))
            line.chop(1);
        // Folded continuation lines are obsolete and refused.
        if (line.startsWith(' ') || line.startsWith('\t'))
            return Parse::Bad;
        const qsizetype colon = line.indexOf(':');
        // The name must be a non-empty token, so "Host :x" fails because the space belongs to the
        // name.
        if (colon <= 0 || !isToken(line.left(colon)))
            return Parse::Bad;
        // Only the blank after the colon goes: tests assert on values exactly as sent ("Bearer ").
        QByteArray value = line.mid(colon + 1);
        while (value.startsWith(' ') || value.startsWith('\t'))
            value.remove(0, 1);
        request->headers.append({line.left(colon), value});
    }

    // Any request Transfer-Encoding gets a 501; only Content-Length bodies are read.
    if (request->hasHeader("Transfer-Encoding"))
        return Parse::Unsupported;
    qsizetype length = 0;
    // Without Content-Length the body is empty and any bytes after the head start the next
    // request.
    const QByteArray lengthText = request->header("Content-Length");
    if (!lengthText.isNull()) {
        bool ok = false;
        length = lengthText.toLongLong(&ok);
        // Refuses "+5", "-1", non-numbers and lengths over MaxBodyBytes.
        if (!ok || length < 0 || length > MaxBodyBytes || lengthText.startsWith('+'))
            return Parse::Bad;
    }
    const qsizetype bodyStart = headEnd + 4;
    // Head complete but body short: nothing is consumed, and the head is parsed again on the next
    // call.
    if (buffer.size() - bodyStart < length)
        return Parse::Incomplete;
    request->body = buffer.mid(bodyStart, length);
    *consumed = bodyStart + length;

    // HTTP/1.0 keeps the connection only when asked with keep-alive, 1.1 keeps it unless asked to
    // close; the lowered value is searched as a substring, so "Keep-Alive" and "close, x" both
    // count.
    const QByteArray connection = request->header("Connection").toLower();
    if (version == "HTTP/1.0")
        *keepAlive = connection.contains("keep-alive");
    else
        *keepAlive = !connection.contains("close");
    return Parse::Complete;
}

// Phrase for the status line; a status not listed gets "Unknown" while its number still goes out
// unchanged.
QByteArray FakeService::reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return QByteArrayLiteral("Continue");
    case 200:
        return QByteArrayLiteral("OK");
    case 201:
        return QByteArrayLiteral("Created");
    case 202:
        return QByteArrayLiteral("Accepted");
    case 204:
        return QByteArrayLiteral("No Content");
    case 301:
        return QByteArrayLiteral("Moved Permanently");
    case 302:
        return QByteArrayLiteral("Found");
    case 303:
        return QByteArrayLiteral("See Other");
    case 304:
        return QByteArrayLiteral("Not Modified");
    case 307:
        return QByteArrayLiteral("Temporary Redirect");
    case 308:
        return QByteArrayLiteral("Permanent Redirect");
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 401:
        return QByteArrayLiteral("Unauthorized");
    case 403:
        return QByteArrayLiteral("Forbidden");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 405:
        return QByteArrayLiteral("Method Not Allowed");
    case 409:
        return QByteArrayLiteral("Conflict");
    case 410:
        return QByteArrayLiteral("Gone");
    case 413:
        return QByteArrayLiteral("Content Too Large");
    case 415:
        return QByteArrayLiteral("Unsupported Media Type");
    case 422:
        return QByteArrayLiteral("Unprocessable Content");
    case 429:
        return QByteArrayLiteral("Too Many Requests");
    case 500:
        return QByteArrayLiteral("Internal Server Error");
    case 501:
        return QByteArrayLiteral("Not Implemented");
    case 502:
        return QByteArrayLiteral("Bad Gateway");
    case 503:
        return QByteArrayLiteral("Service Unavailable");
    case 504:
        return QByteArrayLiteral("Gateway Timeout");
    default:
        return QByteArrayLiteral("Unknown");
    }
}
