#pragma once

#include <QHashFunctions>
#include <QJsonValue>
#include <QString>

// One hit of the student search. Identified by the student id; equal only when the student id and the
// e-mail hash both match (name and e-mail are not compared).
struct SimpleUserData {
    QString studentId;
    QString name;
    QString email;
    QString emailHash;

    const QString &id() const { return studentId; }

    static SimpleUserData fromJson(const QJsonValue &json);

    friend bool operator==(const SimpleUserData &a, const SimpleUserData &b)
    {
        return a.studentId == b.studentId && a.emailHash == b.emailHash;
    }
};

// Hashes the student id alone: values that compare equal always hash alike.
inline size_t qHash(const SimpleUserData &user, size_t seed = 0) noexcept { return qHash(user.studentId, seed); }
