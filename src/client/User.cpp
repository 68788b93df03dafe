/*
 * Builds a User from the service's user record, reading each field with the JsonRead helpers.
 * Required fields go through text, integer and real; phone numbers, sex, unread count and reserved
 * seat go through the opt helpers.
 */
#include "client/User.h"

#include "client/JsonRead.h"

User User::fromJson(const QJsonValue &json)
{
    using namespace JsonRead;
    // Each key is looked up one level deep, directly under the record, by its wire name (for
    // example "class" for cls).
    auto field = [&](QStringView key) { return at(json, {key}); };
    User u;
    u._id = text(field(u"_id"));
    u.email = text(field(u"email"));
    u.studentId = text(field(u"student_id"));
    u.name = text(field(u"name"));
    u.role = text(field(u"role"));
    u.joinedYear = integer(field(u"joined_year"));
    u.grade = integer(field(u"grade"));
    u.cls = integer(field(u"class"));
    u.classNum = integer(field(u"class_num"));
    u.phoneNumber = optText(field(u"phone_number"));
    u.parentPhoneNumber = optText(field(u"parent_phone_number"));
    // The number is read as a double and narrowed to float, the member's type.
    u.penaltyPoints = static_cast<float>(real(field(u"penalty_points")));
    u.sex = optText(field(u"sex"));
    u.unreadNotifications = optInteger(field(u"unread_notifications"));
    u.reservedSeat = optText(field(u"reserved_seat"));
    return u;
}
