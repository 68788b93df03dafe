#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <initializer_list>

// One line of the reservation log, as the log view lists it (rows keyed by `id`).
struct ReserveLog {
    // The display colour says the kind of line; the view maps it to its palette.
    enum class Color {
        white, // information
        yellow, // warning
        red, // error
        blue, // notice from the service
    };

    // A message longer than this (a notice, a relay error, a name from the service) is cut and ends in
    // "…": one line of the log is something to read, and a line of megabytes would stall every view
    // that lays it out.
    static constexpr qsizetype MaxMessageLength = 1000;

    QUuid id;
    // "[MM/dd HH:mm:ss.SSS] " and the message.
    QString text;
    Color color = Color::white;

    bool operator==(const ReserveLog &) const = default;
};

// A new line with a fresh id; the time is written in the device's current time zone. The message is cut
// to ReserveLog::MaxMessageLength characters.
ReserveLog makeReserveLog(const QDateTime &at, const QString &message, ReserveLog::Color color);
// The same line of a message given in pieces, written straight after the time: a seat event's line is
// made of a name, a seat, particles and a version, and costs one text instead of two.
ReserveLog makeReserveLog(const QDateTime &at, std::initializer_list<QStringView> pieces, ReserveLog::Color color);
