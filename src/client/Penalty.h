#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

// One penalty (positive points) or merit (negative points) entry.
struct Penalty {
    // Made fresh on every read: the service sends no id, so the same entry read twice is two entries.
    QUuid id;
    QDateTime date;
    float points = 0;
    QString reason;
    QString giverName;

    // Nothing when "date" is not an ISO-8601 instant with milliseconds.
    static std::optional<Penalty> fromJson(const QJsonValue &json);

    bool operator==(const Penalty &) const = default;
};

inline size_t qHash(const Penalty &penalty, size_t seed = 0)
{
    return qHashMulti(seed, penalty.id, penalty.date, penalty.points, penalty.reason, penalty.giverName);
}
