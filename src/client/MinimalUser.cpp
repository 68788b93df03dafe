#include "client/MinimalUser.h"

#include "client/JsonRead.h"

MinimalUser MinimalUser::fromJson(const QJsonValue &json)
{
    using namespace JsonRead;
    return MinimalUser{text(at(json, {u"student_id"})), text(at(json, {u"name"})), optText(at(json, {u"sex"}))};
}
