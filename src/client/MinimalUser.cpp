#include "client/MinimalUser.h"

#include "client/JsonRead.h"

#include <QJsonObject>

namespace {

// A snapshot reads a student once per seat, so a text member is read in place; only a member of another
// kind goes through the general reading.
QString textMember(const QJsonObject &o, QLatin1StringView key)
{
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        return {};
    const QJsonValueConstRef v = *it;
    return v.isString() ? v.toString() : JsonRead::text(QJsonValue(v));
}

std::optional<QString> optTextMember(const QJsonObject &o, QLatin1StringView key)
{
    const auto it = o.constFind(key);
    if (it == o.constEnd() || !(*it).isString())
        return std::nullopt;
    return (*it).toString();
}

} // namespace

MinimalUser MinimalUser::fromJson(const QJsonValue &json) { return fromJson(json.toObject()); }

MinimalUser MinimalUser::fromJson(const QJsonObject &o)
{
    return MinimalUser{textMember(o, QLatin1StringView("student_id")), textMember(o, QLatin1StringView("name")),
                       optTextMember(o, QLatin1StringView("sex"))};
}
