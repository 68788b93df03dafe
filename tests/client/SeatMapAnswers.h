#pragma once

#include <QByteArray>
#include <QList>

// Day snapshots as they might arrive, the usual form and every tricky variation of it, each with whether
// the seat map is read from the answer's bytes (`direct`; a student in a form not read there is read the
// general way from its own bytes) or the whole answer is left to the general reading.
struct SeatMapAnswer {
    QByteArray name;
    QByteArray body;
    bool direct = false;
};

QList<SeatMapAnswer> seatMapAnswers();

// A whole answer around a seat map written out as it would arrive.
QByteArray answerWith(const QByteArray &seatMap);
