/*
 * Names the four endings a write is tried with. Only the refusal's answer comes from the caller,
 * and one taken write ends in a reset.
 */
#include "support/WriteEnding.h"

#include <QJsonObject>

QList<std::pair<const char *, WriteEnding>> WriteEnding::each(const ScriptedAnswer &refusal)
{
    return {
        {"taken", {ScriptedAnswer::json(200, QJsonObject{}), true}},
        {"refused", {refusal, false}},
        {"server error", {ScriptedAnswer::json(500, QJsonObject{}), false}},
        {"reset after taking it", {ScriptedAnswer::resetUnanswered(), true}},
    };
}
