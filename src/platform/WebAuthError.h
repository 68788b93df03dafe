#pragma once

#include <exception>

// Why a web sign-in ended without a callback.
class WebAuthError : public std::exception {
public:
    enum class Reason {
        Cancelled,      // the user closed the page (or a newer attempt replaced it)
        InvalidAddress, // the address to open is not an http(s) address
    };

    explicit WebAuthError(Reason reason) : m_reason(reason) {}

    Reason reason() const { return m_reason; }

    const char *what() const noexcept override
    {
        return m_reason == Reason::Cancelled ? "web sign-in cancelled" : "web sign-in address is not usable";
    }

private:
    Reason m_reason;
};
