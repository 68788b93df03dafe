/*
 * Builds a search hit from a JSON object, reading student_id, name, email and email_hash each
 * through JsonRead::text.
 */
#include "client/SimpleUserData.h"

#include "client/JsonRead.h"

SimpleUserData SimpleUserData::fromJson(const QJsonValue &json)
{
    using namespace JsonRead;
    return SimpleUserData{text(at(json, {u"student_id"})), text(at(json, {u"name"})), text(at(json, {u"email"})),
                          text(at(json, {u"email_hash"}))};
}
