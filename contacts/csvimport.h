#pragma once

#include "contacts/contact.h"
#include "contacts/fileerror.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

// Reading of CSV import files: one contact per line, the phone number and the full name
// divided by a separator. Files hold Windows-1251 text; no byte-order mark is recognised.
namespace csvimport {

// Only this many characters of a line are taken.
constexpr qsizetype kMaxLineLength = 4096;

// A larger file is refused before anything is read: 512 MiB holds well over ten million
// contacts of a phone and a name each.
constexpr qint64 kMaxFileBytes = qint64(512) * 1024 * 1024;

// Which field of a line holds the phone number.
enum class PhoneColumn { First, Second };

// The text split into lines: a line ends at CR LF, a lone CR or a lone LF; a break at
// the very end starts no further line; a NUL byte ends the text; each line is cut to
// its first kMaxLineLength characters.
QStringList splitLines(const QByteArray& bytes);

// The file read in blocks up to its first NUL byte and split as above. Only a regular
// file (or a link to one) is opened. Throws FileError, naming the file and a reason, for
// a missing file, a folder, a FIFO, a device, a file over kMaxFileBytes and a file that
// can't be opened or read.
QStringList readLines(const QString& path);

// The text before the first separator is the first field, the rest of the line the
// second; a line without the separator has an empty first field. Nothing is trimmed
// and quotation marks are ordinary characters. The contact is not ticked.
Contact toContact(const QString& line, QChar separator, PhoneColumn phoneColumn);

}  // namespace csvimport
