#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

// The signed-in student, as GET "userinfo" answers it. Held in memory only.
struct User {
    QString _id;
    QString email;
    QString studentId;
    QString name;
    QString role;
    qint64 joinedYear = 0;
    qint64 grade = 0;
    qint64 cls = 0;
    qint64 classNum = 0;
    std::optional<QString> phoneNumber;
    std::optional<QString> parentPhoneNumber;
    float penaltyPoints = 0;
    std::optional<QString> sex;
    std::optional<qint64> unreadNotifications;
    std::optional<QString> reservedSeat;

    static User fromJson(const QJsonValue &json);
};
