#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

// One notification of the student's list.
struct Notification {
    QString notificationId;
    QDateTime date;
    QString title;
    QString content;
    // The address that opening the notification follows ("href").
    QString link;
    std::optional<QString> icon;

    // Nothing when "date" is not an ISO-8601 instant with milliseconds.
    static std::optional<Notification> fromJson(const QJsonValue &json);

    bool operator==(const Notification &) const = default;
};
