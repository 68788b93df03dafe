#pragma once

#include <QNetworkReply>
#include <QString>
#include <exception>

// The request never got an HTTP answer: no connection, time-out, TLS failure, refused redirect.
class TransportError : public std::exception {
public:
    TransportError(QNetworkReply::NetworkError code, QString message)
        : m_code(code)
        , m_message(std::move(message))
        , m_what(m_message.toUtf8())
    {
    }

    QNetworkReply::NetworkError code() const { return m_code; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QNetworkReply::NetworkError m_code;
    QString m_message;
    QByteArray m_what;
};
