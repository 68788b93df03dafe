#pragma once

#include "client/MinimalUser.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <optional>

// The seat map of a day's snapshot, read straight from the answer's bytes. A busy day's snapshot holds
// thousands of seats; building a JSON document of them and then the map from the document cost more than
// twice the reading of the bytes alone.
//
// It reads the forms the service sends: the answer an object whose member "data" is an object whose
// member "data" is the seat map; each seat an object whose "student_id" and "name" are texts, whole
// numbers (read as their decimal text) or null, and "sex" a text or null, beside other members of any
// value, nested ones too; texts in UTF-8 with the usual escapes; no key twice. For anything else, or anything the general JSON reading might read otherwise (escaped keys on the
// way, numbers that could overflow, rare escapes, …), it gives nothing and the caller reads the answer the
// general way. Only the seat map is read here and checked whole: the rest of the answer is left to the
// general reading, with "{}" in place of the bytes from `begin` to `end`.
namespace SeatMapReader {

struct SeatMap {
    qsizetype begin = 0; // the seat map's opening brace
    qsizetype end = 0; // just past its closing brace
    QHash<QString, MinimalUser> seats;
};

std::optional<SeatMap> read(QByteArrayView body);

} // namespace SeatMapReader
