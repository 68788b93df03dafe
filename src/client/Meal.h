#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// One day's meals, each a list of dish lines in the service's order. Three empty lists mean a day
// without meals.
struct Meal {
    QStringList breakfast;
    QStringList lunch;
    QStringList dinner;

    // The service's answer for one day: an array whose first three elements are the breakfast, lunch and
    // dinner texts. Each text is split at line feeds, empty pieces dropped (nothing trimmed). Fewer than
    // three elements give nothing.
    static std::optional<Meal> fromServiceArray(const QJsonValue &json);

    // The stored form shared with the widgets: {"breakfast": [..], "lunch": [..], "dinner": [..]}.
    QJsonObject toJson() const;
    // Needs all three members as arrays of strings; other members are ignored.
    static std::optional<Meal> fromJson(const QJsonValue &json);

    // The meal cache: a JSON object from day key ("yyyyMMdd") to the stored form, written compact.
    static QByteArray encodeCache(const QMap<QString, Meal> &cache);
    // Nothing when the bytes are not such an object or any member is no valid meal.
    static std::optional<QMap<QString, Meal>> decodeCache(const QByteArray &bytes);

    bool operator==(const Meal &) const = default;
};
