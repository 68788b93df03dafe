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
// It reads the map where the service puts it: the answer an object whose member "data" is an object whose
// member "data" is the seat map. Each seat is read once, in one pass. Its student is read here when it is
// an object whose "student_id" and "name" are texts, whole numbers (read as their decimal text) or null,
// and "sex" any value (a text is the letter), beside other members of any value, nested ones too, no key
// twice; texts in UTF-8 with the usual escapes; or null. A student in any other form (a fraction or an
// exponent where a text is read, a key twice, rare escapes, …) is read the general way from its own bytes,
// and the pass goes on after it. For a map the pass cannot follow (a seat twice, escaped keys on the way,
// bytes that are not JSON, …) it gives nothing and the caller reads the answer the general way. Only the
// seat map is read here: the rest of the answer is left to the general reading, with "{}" in place of the
// bytes from `begin` to `end`.
namespace SeatMapReader {

struct SeatMap {
    qsizetype begin = 0; // the seat map's opening brace
    qsizetype end = 0; // just past its closing brace
    QHash<QString, MinimalUser> seats;
};

std::optional<SeatMap> read(QByteArrayView body);

} // namespace SeatMapReader
