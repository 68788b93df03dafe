#include "client/MinimalUser.h"

#include "client/JsonRead.h"

#include <QJsonObject>

MinimalUser MinimalUser::fromJson(const QJsonValue &json)
{
    using namespace JsonRead;
    // One object for the three reads: a snapshot reads this once per seat.
    const QJsonObject o = json.toObject();
    return MinimalUser{text(o.value(u"student_id")), text(o.value(u"name")), optText(o.value(u"sex"))};
}
