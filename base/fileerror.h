#pragma once

#include "base/systemreason.h"

#include <QString>

#include <exception>
#include <optional>

// A file that could not be read, created or written: its full path and why. A failure
// the system reported carries its error code (errno), and its reason is the Russian text
// for that code; a reason of the program's own (a file that is not a regular one, a
// damaged file) carries code 0 and the program's text.
class FileError : public std::exception {
public:
    FileError(QString path, int error)
        : m_path(std::move(path))
        , m_error(error)
        , m_reason(systemreason::ofError(error))
    {}
    FileError(QString path, QString reason)
        : m_path(std::move(path))
        , m_reason(std::move(reason))
    {}

    const QString& path() const { return m_path; }
    // The system's error code, or 0 for a reason of the program's own.
    int error() const { return m_error; }
    const QString& reason() const { return m_reason; }
    const char* what() const noexcept override { return "file error"; }

private:
    QString m_path;
    int m_error = 0;
    QString m_reason;
};

// A result with an `outcome` and an `error` that failed: the two set, all else at its
// defaults.
template <typename Result>
Result failedResult(typename Result::Outcome outcome, std::optional<FileError> error = std::nullopt)
{
    Result r;
    r.outcome = outcome;
    r.error = std::move(error);
    return r;
}
