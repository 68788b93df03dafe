#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// One request as the fake service received it, byte for byte: tests assert
// on exactly what went over the wire, percent-escapes included.
struct RecordedRequest {
    QByteArray method;
    // The request-target exactly as sent, e.g. "/api/v1/users/search?q=a%26b".
    QByteArray target;
    // In the order received, names as sent.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // First header of that name, compared without case; null when absent.
    QByteArray header(QByteArrayView name) const
    {
        for (const auto &[key, value] : headers) {
            if (name.compare(key, Qt::CaseInsensitive) == 0)
                return value.isNull() ? QByteArray("") : value;
        }
        return {};
    }

    bool hasHeader(QByteArrayView name) const { return !header(name).isNull(); }

    // The target before '?', still percent-encoded.
    QByteArray path() const
    {
        const qsizetype mark = target.indexOf('?');
        return mark < 0 ? target : target.left(mark);
    }

    // The target after '?', still percent-encoded; null when there is no '?'.
    QByteArray query() const
    {
        const qsizetype mark = target.indexOf('?');
        return mark < 0 ? QByteArray() : target.mid(mark + 1);
    }

    // The body as JSON, bare scalars included; undefined when it is not JSON.
    QJsonValue json() const
    {
        if (body.trimmed().isEmpty())
            return QJsonValue(QJsonValue::Undefined);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        if (error.error == QJsonParseError::NoError) {
            if (doc.isObject())
                return doc.object();
            return doc.array();
        }
        // QJsonDocument refuses a scalar at the top level; read it as the
        // only element of an array instead.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &error);
        if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            return wrapped.array().first();
        return QJsonValue(QJsonValue::Undefined);
    }

    // The body read as application/x-www-form-urlencoded ('+' is a space).
    QList<QPair<QString, QString>> formItems() const
    {
        QList<QPair<QString, QString>> items;
        for (const QByteArray &item : body.split('&')) {
            if (item.isEmpty())
                continue;
            const qsizetype equals = item.indexOf('=');
            const QByteArray key = equals < 0 ? item : item.left(equals);
            const QByteArray value = equals < 0 ? QByteArray() : item.mid(equals + 1);
            items.append({decodeFormPart(key), decodeFormPart(value)});
        }
        return items;
    }

private:
    static QString decodeFormPart(QByteArray part)
    {
        part.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
    }
};
