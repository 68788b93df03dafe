#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

// Date texts shared by the service requests and the screens.
//
// The service's day keys ("yyyyMMdd") always name a day in Asia/Seoul, and every day-level judgement here
// (today, tomorrow, same day, same year, weekday) is made in Asia/Seoul too, whatever the machine's zone.
// Service instants are ISO-8601 in UTC with milliseconds. Returned date-times are in UTC.
// The functions keep no state and may run on any thread. `now` exists so callers and tests can fix "today".

// Asia/Seoul, or a fixed +09:00 where the system's tzdata lacks it.
QTimeZone seoulTimeZone();

// "yyyyMMdd" of the Seoul day containing the instant.
QString dayKey(const QDateTime &dateTime);
// 00:00 in Seoul of the day named by an eight-digit key; none for any other text.
std::optional<QDateTime> parseDayKey(const QString &key);

// Exactly "yyyy-MM-ddTHH:mm:ss.SSSZ", read as UTC; none for any other shape (no offsets, no missing millis).
std::optional<QDateTime> parseISODate(const QString &text);
// UTC with three digits of milliseconds and a trailing "Z"; parseISODate reads it back.
QString formatISODate(const QDateTime &dateTime);

// "HH:mm" in Seoul.
QString timeString(const QDateTime &dateTime);
// "오늘", "내일", "어제", "M월 d일" within the same year, else "yyyy.MM.dd".
QString relativeDayString(const QDateTime &date, const QDateTime &now = QDateTime::currentDateTimeUtc());
// "<day> HH:mm ~ [<day> ]HH:mm", naming the end's day only when it differs from the start's.
QString timeRangeString(const QDateTime &start, const QDateTime &end,
                        const QDateTime &now = QDateTime::currentDateTimeUtc());
// Label of a dormitory request day: "sat"/"sun" defaults, or a day key as "M월 d일 E요일" with " (오늘)" or
// " (내일)". Any other text comes back unchanged.
QString formatDormDay(const QString &text, const QDateTime &now = QDateTime::currentDateTimeUtc());
