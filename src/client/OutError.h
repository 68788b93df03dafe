#pragma once

#include <QString>
#include <exception>

// How the out-request write operations report the service's refusals (and the editor's local checks).
class OutError : public std::exception {
public:
    enum class Kind { BadRequest, OtherResponse, NotFound, NoPermission, ServerError };

    // HTTP 400, or a local check. `message` is a code the caller turns into a text; `ignorable` tells
    // whether the same request may be sent again with force set.
    static OutError badRequest(QString message, bool ignorable)
    {
        OutError e(Kind::BadRequest);
        e.m_message = std::move(message);
        e.m_ignorable = ignorable;
        return e;
    }
    // A status the operation maps to nothing else.
    static OutError otherResponse(int status)
    {
        OutError e(Kind::OtherResponse);
        e.m_status = status;
        return e;
    }
    static OutError notFound() { return OutError(Kind::NotFound); }
    static OutError noPermission() { return OutError(Kind::NoPermission); }
    static OutError serverError() { return OutError(Kind::ServerError); }

    Kind kind() const { return m_kind; }
    // badRequest only; "" and false for the other cases.
    const QString &message() const { return m_message; }
    bool ignorable() const { return m_ignorable; }
    // otherResponse only; 0 for the other cases.
    int status() const { return m_status; }

    const char *what() const noexcept override
    {
        switch (m_kind) {
        case Kind::BadRequest: return "OutError.badRequest";
        case Kind::OtherResponse: return "OutError.otherResponse";
        case Kind::NotFound: return "OutError.notFound";
        case Kind::NoPermission: return "OutError.noPermission";
        case Kind::ServerError: return "OutError.serverError";
        }
        return "OutError";
    }

private:
    explicit OutError(Kind kind)
        : m_kind(kind)
    {
    }

    Kind m_kind;
    QString m_message;
    bool m_ignorable = false;
    int m_status = 0;
};
