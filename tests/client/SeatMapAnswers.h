#pragma once

#include <QByteArray>
#include <QList>

// Day snapshots as they might arrive, the usual form and every tricky variation of it, each with whether
// the seat map's direct reading takes it on itself (`direct`) or leaves it to the general reading.
struct SeatMapAnswer {
    QByteArray name;
    QByteArray body;
    bool direct = false;
};

QList<SeatMapAnswer> seatMapAnswers();

// A whole answer around a seat map written out as it would arrive.
QByteArray answerWith(const QByteArray &seatMap);
