/*
 * Accepts TLS connections on localhost with the test server configuration and writes the fixed
 * answer once per connection, after the first complete request head (ended by a blank line), then
 * keeps reading and dropping input without closing.
 */
#include "HttpAnswerRelay.h"

#include "TestCertificates.h"

#include <QHostAddress>
#include <QSslSocket>

HttpAnswerRelay::HttpAnswerRelay(QByteArray answer, QObject *parent) : QTcpServer(parent), m_answer(std::move(answer)) {}

bool HttpAnswerRelay::start()
{
    // Short-circuits: when the certificates cannot be ensured, nothing listens.
    return TestCertificates::ensure() && listen(QHostAddress::LocalHost, 0);
}

QString HttpAnswerRelay::host() const
{
    return QStringLiteral("localhost:%1").arg(serverPort());
}

void HttpAnswerRelay::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    socket->setSslConfiguration(TestCertificates::serverConfiguration());
    // A socket that cannot adopt the descriptor is dropped before any counter moves.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    ++m_connections;
    ++m_open;
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        --m_open;
        socket->deleteLater();
    });
    // The request's head, whole, is answered once; the connection stays open after the answer.
    connect(socket, &QSslSocket::readyRead, this, [this, socket, head = QByteArray()]() mutable {
        // After the head was answered, later bytes are read and discarded, so a second request
        // never gets an answer.
        if (head.contains("\r\n\r\n")) {
            socket->readAll();
            return;
        }
        // A head may arrive over several reads, so it is accumulated until the blank line shows
        // up.
        head += socket->readAll();
        if (!head.contains("\r\n\r\n"))
            return;
        ++m_answered;
        socket->write(m_answer);
    });
    socket->startServerEncryption();
}
