#include "client/MinimalUser.h"

#include "client/JsonRead.h"

#include <QCborMap>
#include <QCborValue>

namespace {

// A text member is read in place; only a member of another kind goes through the general reading.
QString textMember(const QCborMap &o, QLatin1StringView key)
{
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        return {};
    const QCborValueConstRef v = it.value();
    return v.isString() ? v.toString() : JsonRead::text(v.toJsonValue());
}

// The service sends one of two letters for every student: those share one text instead of a copy per
// seat.
std::optional<QString> sexMember(const QCborMap &o)
{
    static const QCborValue male(MinimalUser::sexLetter(true)), female(MinimalUser::sexLetter(false));
    const auto it = o.constFind(QLatin1StringView("sex"));
    if (it == o.constEnd())
        return std::nullopt;
    const QCborValueConstRef v = it.value();
    if (!v.isString())
        return std::nullopt;
    if (v == male)
        return MinimalUser::sexLetter(true);
    if (v == female)
        return MinimalUser::sexLetter(false);
    return v.toString();
}

} // namespace

const QString &MinimalUser::sexLetter(bool male)
{
    static const QString maleText = QStringLiteral("m"), femaleText = QStringLiteral("f");
    return male ? maleText : femaleText;
}

MinimalUser MinimalUser::fromJson(const QJsonValue &json) { return fromJson(json.toObject()); }

MinimalUser MinimalUser::fromJson(const QJsonObject &o) { return fromMap(QCborMap::fromJsonObject(o)); }

MinimalUser MinimalUser::fromMap(const QCborMap &o)
{
    return MinimalUser{textMember(o, QLatin1StringView("student_id")), textMember(o, QLatin1StringView("name")),
                       sexMember(o)};
}
