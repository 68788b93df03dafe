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
    // Kept until the test lets it go with FakeService::releaseHeld(), like a service answering late.
    bool hold = false;

    // How the answer ends. Anything but Complete sends the head (with the full Content-Length) and the
    // first `bodyBytes` bytes of the body, then: closes the connection, resets it, or sends nothing more.
    // ResetUnanswered resets the connection as soon as the request has arrived, before any byte of the
    // answer, like a service that fails after taking the request.
    enum class Ending { Complete, Close, Reset, Stall, ResetUnanswered };
    Ending ending = Ending::Complete;
    qsizetype bodyBytes = 0;
    // Above 0: the body goes as "Transfer-Encoding: chunked" in pieces of this many bytes.
    int chunkSize = 0;

    // A JSON body; objects, arrays and bare scalars alike.
    static ScriptedAnswer json(int status, const QJsonValue &value);
    static ScriptedAnswer raw(int status, QByteArray body, QByteArray contentType);
    // No body and no Content-Type.
    static ScriptedAnswer empty(int status);
    static ScriptedAnswer stalled();
    // `answer`, kept back until released.
    static ScriptedAnswer held(ScriptedAnswer answer);
    static ScriptedAnswer redirect(QByteArray location, int status = 302);
    // `answer` cut off after `bodyBytes` bytes of its body, ended as `ending`.
    static ScriptedAnswer cutOff(ScriptedAnswer answer, qsizetype bodyBytes, Ending ending);
    static ScriptedAnswer chunked(ScriptedAnswer answer, int chunkSize);
    // The request taken, then the connection reset without a byte of answer.
    static ScriptedAnswer resetUnanswered();
};

// Tests put answers into data tables.
Q_DECLARE_METATYPE(ScriptedAnswer)
