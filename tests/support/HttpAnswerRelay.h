#pragma once

#include <QByteArray>
#include <QTcpServer>

// Where the relay should be, something else answers: a proxy, a captive portal or a relay refusing the
// upgrade. Over TLS (the test CA's certificate for "localhost"), every request is answered with one fixed
// HTTP answer, and the connection is kept open, as such servers do.
class HttpAnswerRelay : public QTcpServer {
    Q_OBJECT
public:
    explicit HttpAnswerRelay(QByteArray answer, QObject *parent = nullptr);

    // Listens on 127.0.0.1 on a free port.
    bool start();
    // "localhost:<port>", for the client's relay host.
    QString host() const;

    // Connections accepted, and those still open.
    int connectionCount() const { return m_connections; }
    int openConnectionCount() const { return m_open; }
    // Requests answered (one per connection: a websocket client sends no second).
    int answered() const { return m_answered; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QByteArray m_answer;
    int m_connections = 0;
    int m_open = 0;
    int m_answered = 0;
};
