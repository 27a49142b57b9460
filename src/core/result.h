// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace corvel {

// What went wrong, in the terms callers branch on; the message says it for the log.
enum class ErrorKind {
    NotStarted, // an outside program could not be started at all
    Failed,     // an outside program ran and reported failure (non-zero exit)
    TimedOut,   // a wait ran past its limit
    Cancelled,  // the person (or the end of the program) called it off
    Io,         // reading or writing a PC file or folder failed
    Network,    // a server could not be reached or answered with an error
    Invalid,    // data from outside (a file, an archive, a setting) is not what it must be
    NotFound,   // what was asked for does not exist
};

struct Error final {
    ErrorKind kind = ErrorKind::Failed;
    QString message;
};

// Either a value or an Error. Every failing operation in src/ reports through this one type, in
// place of bools, empty strings and magic numbers, so a caller can always say why.
template <typename T> class [[nodiscard]] Result final {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Error error) : m_error(std::move(error)) {}

    static Result failure(ErrorKind kind, QString message) {
        return Result(Error{kind, std::move(message)});
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *m_value; }
    T& value() & { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const T* operator->() const { return &*m_value; }
    const T& operator*() const& { return *m_value; }
    const Error& error() const { return m_error; }
    ErrorKind kind() const { return m_error.kind; }
    const QString& message() const { return m_error.message; }

private:
    std::optional<T> m_value;
    Error m_error;
};

// A result with nothing to carry on success.
struct Done final {};
using Status = Result<Done>;

inline Status succeeded() {
    return Status(Done{});
}

inline Error makeError(ErrorKind kind, QString message) {
    return Error{kind, std::move(message)};
}

} // namespace corvel
