#include "client/ReserveDataResponse.h"

#include "client/DateFormat.h"
#include "client/FetcherError.h"
#include "client/JsonRead.h"

#include <QCborMap>
#include <QCborValue>
#include <QJsonObject>

namespace {

// The window must be an object of texts only; without both ends there is no countdown to show.
std::pair<QDateTime, QDateTime> window(const QJsonValue &time)
{
    if (!time.isObject())
        throw FetcherError::runtimeError();
    const QJsonObject o = time.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isString())
            throw FetcherError::runtimeError();
    }
    const auto from = parseISODate(o.value(QStringLiteral("from")).toString());
    const auto to = parseISODate(o.value(QStringLiteral("to")).toString());
    if (!from || !to)
        throw FetcherError::runtimeError();
    return {*from, *to};
}

} // namespace

ReserveDataResponse ReserveDataResponse::fromJson(const QJsonValue &json)
{
    using namespace JsonRead;
    ReserveDataResponse r;
    r.available = boolean(at(json, {u"available"}));
    std::tie(r.startTime, r.endTime) = window(at(json, {u"time"}));
    // The two nested objects are looked up once; a missing or non-object one reads as undefined members.
    const QJsonValue data = at(json, {u"data"});
    const QJsonValue userInfo = at(json, {u"user_info"});

    // Every member is a seat entry, even one whose value is not a student object (it reads as empty).
    // Read in the form the parsed document already has, without a JSON wrapper per seat.
    if (const QJsonValue seatsValue = at(data, {u"data"}); seatsValue.isObject()) {
        const QCborMap seats = QCborValue::fromJsonValue(seatsValue).toMap();
        // Sized once: a full map would otherwise rehash several times on the way.
        r.data.reserve(seats.size());
        for (auto it = seats.constBegin(); it != seats.constEnd(); ++it)
            r.data.emplace(it.key().toString(), MinimalUser::fromMap(it.value().toMap()));
    }
    for (const QJsonValue &area : list(at(data, {u"areaCountData"})))
        r.areaData.insert(text(at(area, {u"area_name"})), integer(at(area, {u"occupied"})));

    if (const auto message = optObject(at(userInfo, {u"message"}))) {
        if (!message->contains(QStringLiteral("message")) || !message->contains(QStringLiteral("id")))
            throw FetcherError::runtimeError();
        r.message = ReserveMessage{text(message->value(QStringLiteral("message"))),
                                   text(message->value(QStringLiteral("id")))};
    }

    r.version = integer(at(data, {u"version"}));
    r.userStudentId = text(at(userInfo, {u"student_id"}));
    const QJsonValue lock = at(userInfo, {u"lock"});
    r.locked = lock.isBool() && lock.toBool();
    r.changeStreak = optInteger(at(userInfo, {u"change_streak"})).value_or(0);
    r.changeStreakLimit = integer(at(json, {u"limit"}));
    r.reservedSeat = optText(at(userInfo, {u"seat"}));
    // Only an explicit false marks another device; older answers without the key count as activated.
    const QJsonValue activated = at(json, {u"is_activated_device"});
    r.isActivatedDevice = !(activated.isBool() && !activated.toBool());
    return r;
}
