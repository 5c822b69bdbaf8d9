#pragma once

#include <QString>

#include <optional>
#include <utility>

// Why an operation failed, in words for the user.
struct Failure {
    QString reason;
};

// What an operation that can fail gives back: its value, or why it failed.
// A result that is dropped unread is a compiler warning.
template <typename T = void>
class [[nodiscard]] Result {
public:
    Result(T value) : content(std::move(value)) {}
    Result(Failure failure) : why(std::move(failure.reason)) {}

    bool ok() const { return content.has_value(); }
    explicit operator bool() const { return ok(); }
    // The value; only when ok().
    const T &value() const & { return *content; }
    T &&value() && { return std::move(*content); }
    // Why it failed; empty when ok().
    const QString &reason() const { return why; }

private:
    std::optional<T> content;
    QString why;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failed(true), why(std::move(failure.reason)) {}

    bool ok() const { return !failed; }
    explicit operator bool() const { return ok(); }
    const QString &reason() const { return why; }

private:
    bool failed = false;
    QString why;
};
