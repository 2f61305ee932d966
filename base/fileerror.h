#pragma once

#include "base/systemreason.h"

#include <QString>

#include <exception>
#include <optional>

// A file that could not be read, created or written: its full path and the system's
// reason, in Russian where the program knows it.
class FileError : public std::exception {
public:
    FileError(QString path, const QString& reason)
        : m_path(std::move(path))
        , m_reason(systemreason::inRussian(reason))
    {}

    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    const char* what() const noexcept override { return "file error"; }

private:
    QString m_path;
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
