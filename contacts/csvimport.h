#pragma once

#include "contacts/contact.h"
#include "contacts/fileerror.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

// Reading of CSV import files: one contact per line, the phone number and the full name
// divided by a separator, as spreadsheet programs and online services write them: in
// UTF-8 (with or without a byte-order mark) or in Windows-1251, fields in double quotes
// where they hold the separator or a quote.
namespace csvimport {

// Only this many characters of a line are taken.
constexpr qsizetype kMaxLineLength = 4096;

// A larger file is refused before anything is read: 512 MiB holds well over ten million
// contacts of a phone and a name each.
constexpr qint64 kMaxFileBytes = qint64(512) * 1024 * 1024;

// The separators offered.
constexpr QChar kSemicolon = QLatin1Char(';');
constexpr QChar kComma = QLatin1Char(',');

// Which field of a line holds the phone number.
enum class PhoneColumn { First, Second };

enum class Encoding { Windows1251, Utf8 };

// UTF-8 when the bytes begin with its byte-order mark or are valid UTF-8 throughout
// (plain ASCII is both, and reads the same either way); Windows-1251 otherwise, where
// every byte is a character.
Encoding encodingOf(const QByteArray& bytes);

// The text split into lines: read in its encoding (a UTF-8 byte-order mark dropped, a
// byte that isn't UTF-8 after the mark read as U+FFFD); a line ends at CR LF, a lone CR
// or a lone LF; a break at the very end starts no further line; a NUL byte ends the
// text; each line is cut to its first kMaxLineLength characters, a surrogate pair never
// halved.
QStringList splitLines(const QByteArray& bytes);

// The file read in blocks up to its first NUL byte and split as above. Only a regular
// file (or a link to one) is opened. Throws FileError, naming the file and a reason, for
// a missing file, a folder, a FIFO, a device, a file over kMaxFileBytes and a file that
// can't be opened or read.
QStringList readLines(const QString& path);

// The first lines of a file, for a look at its separator: read and split as above from
// its first 64 KiB, the last line left out when the file goes on. Empty when the file
// can't be read; nothing is thrown.
QStringList readFirstLines(const QString& path);

// The records of the lines: a field that opens with a double quote runs to the closing
// quote, and when that stands on a later line the record takes those lines too, each
// line break becoming a blank (a group file keeps no line breaks in a value). A quote
// that doesn't close within kMaxLineLength characters, or before the end of the file,
// was no quote: its line is a record of its own.
QStringList joinRecords(const QStringList& lines, QChar separator);

// The fields of a record. A field whose first character (after blanks) is a double quote
// is quoted: the quotes go, a doubled quote inside is one quote, the separator inside
// is text, and what follows the closing quote up to the separator is added as it
// stands. A quote elsewhere is an ordinary character, and so is one that doesn't close:
// that field ends at the next separator. Nothing else is trimmed.
QStringList splitFields(const QString& record, QChar separator);

// The first field of the record and the rest (the further fields joined by the
// separator); a record of one field has an empty first field and that field as the
// rest. The phone column decides which is the phone. The contact is not ticked.
Contact toContact(const QString& record, QChar separator, PhoneColumn phoneColumn);

// A first record whose phone holds no digit names the columns: it is not a contact.
bool isHeader(const Contact& contact);

// Of ';' and ',', the separator that splits the first records of the lines into the
// same number of fields, two or more: `current` when it does, otherwise the other one
// when that does, otherwise `current`. When both do, the one that leaves fewer quotes
// as ordinary characters ("1,"a;b"" is two fields by either, and quoted by ','), and
// `current` when that is no clue either.
QChar guessSeparator(const QStringList& lines, QChar current);

}  // namespace csvimport
