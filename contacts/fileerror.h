#pragma once

#include <QString>

#include <exception>

// A file that could not be read, created or written: its full path and the system's reason.
class FileError : public std::exception {
public:
    FileError(QString path, QString reason) : m_path(std::move(path)), m_reason(std::move(reason)) {}

    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    const char* what() const noexcept override { return "file error"; }

private:
    QString m_path;
    QString m_reason;
};
