/*
 * Models a refused reservation as an exception that carries a kind and the HTTP status it came
 * from. fromStatus maps six known statuses to their kinds and wraps any other status as
 * OtherResponse, keeping its number. The named constructors fix each known kind's status, so both
 * ways of building an error agree. what() gives a fixed name for each kind.
 */
#pragma once

#include <exception>

// A refused reservation, by the service's status.
class ReserveError : public std::exception {
public:
    enum class Kind { OtherResponse, NoSeat, BadDevice, BadTime, Occupied, LimitExceeded, ServerError };

    static ReserveError otherResponse(int status) { return ReserveError(Kind::OtherResponse, status); }
    static ReserveError noSeat() { return ReserveError(Kind::NoSeat, 404); }
    static ReserveError badDevice() { return ReserveError(Kind::BadDevice, 451); }
    static ReserveError badTime() { return ReserveError(Kind::BadTime, 406); }
    static ReserveError occupied() { return ReserveError(Kind::Occupied, 409); }
    static ReserveError limitExceeded() { return ReserveError(Kind::LimitExceeded, 422); }
    static ReserveError serverError() { return ReserveError(Kind::ServerError, 500); }

    // E.g. 409 gives Occupied with status 409; 403 gives OtherResponse with status 403.
    static ReserveError fromStatus(int status)
    {
        switch (status) {
        case 404: return noSeat();
        case 451: return badDevice();
        case 406: return badTime();
        case 409: return occupied();
        case 422: return limitExceeded();
        case 500: return serverError();
        default: return otherResponse(status);
        }
    }

    Kind kind() const { return m_kind; }
    // The HTTP status the error came from.
    int status() const { return m_status; }

    // Two OtherResponse errors are equal only when their statuses match as well.
    bool operator==(const ReserveError &other) const { return m_kind == other.m_kind && m_status == other.m_status; }

    const char *what() const noexcept override
    {
        switch (m_kind) {
        case Kind::NoSeat: return "ReserveError.noSeat";
        case Kind::BadDevice: return "ReserveError.badDevice";
        case Kind::BadTime: return "ReserveError.badTime";
        case Kind::Occupied: return "ReserveError.occupied";
        case Kind::LimitExceeded: return "ReserveError.limitExceeded";
        case Kind::ServerError: return "ReserveError.serverError";
        case Kind::OtherResponse: break;
        }
        // Also returned for any value outside the listed kinds.
        return "ReserveError.otherResponse";
    }

private:
    // Private, so errors are made only through the named constructors and fromStatus.
    ReserveError(Kind kind, int status)
        : m_kind(kind)
        , m_status(status)
    {
    }

    Kind m_kind;
    int m_status;
};
