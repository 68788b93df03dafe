#include "client/ReserveDataResponse.h"

#include "client/DateFormat.h"
#include "client/FetcherError.h"
#include "client/JsonRead.h"
#include "client/SeatMapReader.h"

#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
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
    const auto from = parseISODate(o.value(QLatin1StringView("from")).toString());
    const auto to = parseISODate(o.value(QLatin1StringView("to")).toString());
    if (!from || !to)
        throw FetcherError::runtimeError();
    return {*from, *to};
}

} // namespace

ReserveDataResponse ReserveDataResponse::fromJson(const QJsonValue &json)
{
    using namespace JsonRead;
    // Each object is taken once and its members looked up by Latin-1 names, compared with the keys as
    // the parsed document keeps them. A missing or non-object one reads as an object without members.
    const auto member = [](const QJsonObject &o, const char *key) { return o.value(QLatin1StringView(key)); };
    const QJsonObject root = json.toObject();
    const QJsonObject data = member(root, "data").toObject();
    const QJsonObject userInfo = member(root, "user_info").toObject();

    ReserveDataResponse r;
    r.available = boolean(member(root, "available"));
    std::tie(r.startTime, r.endTime) = window(member(root, "time"));

    // Every member is a seat entry, even one whose value is not a student object (it reads as empty).
    // Read in the form the parsed document already has, without a JSON wrapper per seat.
    if (const QJsonValue seatsValue = member(data, "data"); seatsValue.isObject()) {
        const QCborMap seats = QCborValue::fromJsonValue(seatsValue).toMap();
        // Sized once: a full map would otherwise rehash several times on the way.
        r.data.reserve(seats.size());
        for (auto it = seats.constBegin(); it != seats.constEnd(); ++it)
            r.data.emplace(it.key().toString(), MinimalUser::fromMap(it.value().toMap()));
    }
    const QJsonArray areas = list(member(data, "areaCountData"));
    r.areaData.reserve(areas.size());
    for (const QJsonValue &area : areas) {
        const QJsonObject o = area.toObject();
        r.areaData.insert(text(member(o, "area_name")), integer(member(o, "occupied")));
    }

    if (const auto message = optObject(member(userInfo, "message"))) {
        if (!message->contains(QLatin1StringView("message")) || !message->contains(QLatin1StringView("id")))
            throw FetcherError::runtimeError();
        r.message = ReserveMessage{text(member(*message, "message")), text(member(*message, "id"))};
    }

    r.version = integer(member(data, "version"));
    r.userStudentId = text(member(userInfo, "student_id"));
    const QJsonValue lock = member(userInfo, "lock");
    r.locked = lock.isBool() && lock.toBool();
    r.changeStreak = optInteger(member(userInfo, "change_streak")).value_or(0);
    r.changeStreakLimit = integer(member(root, "limit"));
    r.reservedSeat = optText(member(userInfo, "seat"));
    // Only an explicit false marks another device; older answers without the key count as activated.
    const QJsonValue activated = member(root, "is_activated_device");
    r.isActivatedDevice = !(activated.isBool() && !activated.toBool());
    return r;
}

ReserveDataResponse ReserveDataResponse::fromBody(const QByteArray &body)
{
    if (auto seatMap = SeatMapReader::read(body)) {
        // The rest of the answer, read the general way with an empty seat map in its place; where that
        // fails, the general reading of the whole answer decides.
        QByteArray rest;
        rest.reserve(body.size() - (seatMap->end - seatMap->begin) + 2);
        rest.append(body.constData(), seatMap->begin).append("{}").append(body.constData() + seatMap->end,
                                                                            body.size() - seatMap->end);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(rest, &error);
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            ReserveDataResponse r = fromJson(QJsonValue(document.object()));
            r.data = std::move(seatMap->seats);
            return r;
        }
    }
    const auto json = JsonRead::parse(body);
    if (!json)
        throw FetcherError::runtimeError();
    return fromJson(*json);
}
