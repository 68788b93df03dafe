#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QPair>

// What the fake service answers to one request.
struct ScriptedAnswer {
    int status = 200;
    QByteArray body;
    // Sent as Content-Type unless empty.
    QByteArray contentType = "application/json";
    // Extra headers, sent as given after the status line's own.
    QList<QPair<QByteArray, QByteArray>> headers;
    // Answer after this many milliseconds (a timer; the service stays responsive).
    int delayMs = 0;
    // Never answer; the connection stays open until the client gives up.
    bool stall = false;

    // A JSON body; objects, arrays and bare scalars alike.
    static ScriptedAnswer json(int status, const QJsonValue &value);
    static ScriptedAnswer raw(int status, QByteArray body, QByteArray contentType);
    // No body and no Content-Type.
    static ScriptedAnswer empty(int status);
    static ScriptedAnswer stalled();
    static ScriptedAnswer redirect(QByteArray location, int status = 302);
};

// Tests put answers into data tables.
Q_DECLARE_METATYPE(ScriptedAnswer)
