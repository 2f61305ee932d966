#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reading of the files the program takes in whole: group files, Settings.ini and CSV
// imports. Only a regular file (or a link to one) is ever opened: a FIFO would block the
// program for good and a device such as /dev/zero would read until memory runs out.
namespace regularfile {

// No limit on the size.
constexpr qint64 kNoLimit = -1;

// The file's bytes up to its first NUL byte (the text ends there), read in blocks.
// nullopt when nothing bears the path (a dangling link counts as nothing). Throws
// FileError, naming the file and a reason, for a folder, a FIFO, a device or a socket
// (none of them is opened), for a file larger than maxBytes (when maxBytes >= 0), and
// when the file can't be opened or read.
std::optional<QByteArray> read(const QString& path, qint64 maxBytes = kNoLimit);

// The first `bytes` bytes of the file (all of a shorter one) up to its first NUL byte,
// with the checks of read() but no size limit.
std::optional<QByteArray> readStart(const QString& path, qsizetype bytes);

// Whether the path names a regular file, following links; the file is not opened.
bool isRegular(const QString& path);

}  // namespace regularfile
