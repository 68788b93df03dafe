#pragma once

#include <QString>

// The outcome of a seat search. The kinds' numbers are the codes the search screen switches on.
struct ReserveSearchResult {
    enum class Kind {
        AreaMatch = 0, // the query is an area id; id holds it
        SeatMatch = 1, // id holds the seat
        DuplicateName = 2, // more than one student has that name
        NoMatch = 3, // nothing found, or an empty query
        NotReserved = 4, // the student holds no seat that day
        Failed = 5, // any other failure
    };

    Kind kind = Kind::NoMatch;
    QString id; // only for AreaMatch and SeatMatch

    static ReserveSearchResult areaMatch(const QString &id) { return {Kind::AreaMatch, id}; }
    static ReserveSearchResult seatMatch(const QString &id) { return {Kind::SeatMatch, id}; }
    static ReserveSearchResult duplicateName() { return {Kind::DuplicateName, {}}; }
    static ReserveSearchResult noMatch() { return {Kind::NoMatch, {}}; }
    static ReserveSearchResult notReserved() { return {Kind::NotReserved, {}}; }
    static ReserveSearchResult failed() { return {Kind::Failed, {}}; }

    int code() const { return static_cast<int>(kind); }
    bool operator==(const ReserveSearchResult &) const = default;
};
