#pragma once

#include <QJsonValue>
#include <exception>
#include <optional>

// The request core's failure: the service answered with a status other than 200 (with its body read as
// JSON when it is JSON), or the request could not be formed / a 200 answer lacked what was required.
class FetcherError : public std::exception {
public:
    enum class Kind { BadStatus, RuntimeError };

    static FetcherError badStatus(int status, std::optional<QJsonValue> body)
    {
        return FetcherError(Kind::BadStatus, status, std::move(body));
    }
    static FetcherError runtimeError() { return FetcherError(Kind::RuntimeError, 0, std::nullopt); }

    Kind kind() const { return m_kind; }
    bool isBadStatus() const { return m_kind == Kind::BadStatus; }
    int status() const { return m_status; }
    const std::optional<QJsonValue> &body() const { return m_body; }

    const char *what() const noexcept override
    {
        return m_kind == Kind::BadStatus ? "FetcherError.badStatus" : "FetcherError.runtimeError";
    }

private:
    FetcherError(Kind kind, int status, std::optional<QJsonValue> body)
        : m_kind(kind)
        , m_status(status)
        , m_body(std::move(body))
    {
    }

    Kind m_kind;
    int m_status;
    std::optional<QJsonValue> m_body;
};
