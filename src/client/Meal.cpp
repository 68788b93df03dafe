/*
 * Reads one day's meals from the service's array and converts them to and from the stored object
 * form. The cache codec maps day keys to that stored form. Decoding is all-or-nothing, so one
 * malformed day drops the whole cache.
 */
#include "client/Meal.h"

#include "client/JsonRead.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QStringList dishLines(const QJsonValue &element)
{
    // Spaces are dish text too: only pieces of length zero go.
    return JsonRead::text(element).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QJsonArray toArray(const QStringList &lines)
{
    QJsonArray array;
    for (const QString &line : lines)
        array.append(line);
    return array;
}

std::optional<QStringList> stringArray(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList lines;
    for (const QJsonValue &element : value.toArray()) {
        // A single element that is not a string invalidates the meal, unlike the lenient text
        // reading of service answers.
        if (!element.isString())
            return std::nullopt;
        lines.append(element.toString());
    }
    return lines;
}

} // namespace

std::optional<Meal> Meal::fromServiceArray(const QJsonValue &json)
{
    const QJsonArray array = JsonRead::list(json);
    // JsonRead::list turns a non-array into an empty array, so a non-array gives nothing too.
    // Elements past the third are ignored.
    if (array.size() < 3)
        return std::nullopt;
    return Meal{dishLines(array.at(0)), dishLines(array.at(1)), dishLines(array.at(2))};
}

QJsonObject Meal::toJson() const
{
    return QJsonObject{
        {QStringLiteral("breakfast"), toArray(breakfast)},
        {QStringLiteral("lunch"), toArray(lunch)},
        {QStringLiteral("dinner"), toArray(dinner)},
    };
}

std::optional<Meal> Meal::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    auto breakfast = stringArray(object.value(QStringLiteral("breakfast")));
    auto lunch = stringArray(object.value(QStringLiteral("lunch")));
    auto dinner = stringArray(object.value(QStringLiteral("dinner")));
    // All three members are required; a missing member reads as undefined and fails stringArray.
    if (!breakfast || !lunch || !dinner)
        return std::nullopt;
    return Meal{std::move(*breakfast), std::move(*lunch), std::move(*dinner)};
}

QByteArray Meal::encodeCache(const QMap<QString, Meal> &cache)
{
    QJsonObject object;
    for (auto it = cache.begin(); it != cache.end(); ++it)
        object.insert(it.key(), it.value().toJson());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QMap<QString, Meal>> Meal::decodeCache(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Invalid JSON is refused, and so is a top-level array or scalar.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    QMap<QString, Meal> cache;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        auto meal = fromJson(it.value());
        // One bad day fails the whole decode rather than dropping only that day.
        if (!meal)
            return std::nullopt;
        cache.insert(it.key(), std::move(*meal));
    }
    return cache;
}
