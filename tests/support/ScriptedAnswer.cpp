/*
 * Builds the fake service's scripted answers. The plain factories start from the default answer
 * (200, JSON content type) and set a field or two. cutOff, chunked and held take an existing
 * answer by value and return it changed, so they nest, e.g. held(chunked(json(200, v), 8)).
 */
#include "ScriptedAnswer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

ScriptedAnswer ScriptedAnswer::json(int status, const QJsonValue &value)
{
    ScriptedAnswer answer;
    answer.status = status;
    if (value.isObject()) {
        answer.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    } else if (value.isArray()) {
        answer.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    } else {
        // QJsonDocument cannot hold a scalar: write it inside an array and
        // take the brackets off again.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Drops the first and last byte, the array's brackets; compact output has no spaces, so
        // "[5]" leaves "5".
        answer.body = wrapped.mid(1, wrapped.size() - 2);
    }
    return answer;
}

ScriptedAnswer ScriptedAnswer::raw(int status, QByteArray body, QByteArray contentType)
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = std::move(contentType);
    return answer;
}

ScriptedAnswer ScriptedAnswer::empty(int status)
{
    ScriptedAnswer answer;
    answer.status = status;
    // Clears the default JSON content type, so no Content-Type header goes out.
    answer.contentType.clear();
    return answer;
}

ScriptedAnswer ScriptedAnswer::stalled()
{
    ScriptedAnswer answer;
    answer.stall = true;
    return answer;
}

ScriptedAnswer ScriptedAnswer::redirect(QByteArray location, int status)
{
    // Built on empty(), so a redirect carries no body and no Content-Type, only the Location
    // header.
    ScriptedAnswer answer = empty(status);
    answer.headers.append({QByteArrayLiteral("Location"), std::move(location)});
    return answer;
}

ScriptedAnswer ScriptedAnswer::cutOff(ScriptedAnswer answer, qsizetype bodyBytes, Ending ending)
{
    answer.ending = ending;
    answer.bodyBytes = bodyBytes;
    return answer;
}

ScriptedAnswer ScriptedAnswer::resetUnanswered()
{
    ScriptedAnswer answer;
    answer.ending = Ending::ResetUnanswered;
    return answer;
}

ScriptedAnswer ScriptedAnswer::chunked(ScriptedAnswer answer, int chunkSize)
{
    answer.chunkSize = chunkSize;
    return answer;
}

ScriptedAnswer ScriptedAnswer::held(ScriptedAnswer answer)
{
    answer.hold = true;
    return answer;
}
