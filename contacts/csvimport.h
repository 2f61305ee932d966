#pragma once

#include "base/fileerror.h"
#include "contacts/contact.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ContactBook;

// The CSV import: one contact per line, the phone number and the full name divided by a
// separator, as spreadsheet programs and online services write them: in UTF-8 (with or
// without a byte-order mark), UTF-16 (a spreadsheet's "Unicode text") or Windows-1251,
// fields in double quotes where they hold the separator, a quote or a line break.
//
// The file is read once into memory and decoded line by line; the contacts go straight
// into the Windows-1251 bytes a group file keeps (ImportedContacts), never held as lists
// of strings, so time and memory grow with the file.
namespace csvimport {

// Only this many characters of a line are taken.
constexpr qsizetype kMaxLineLength = 4096;

// A larger file is refused before anything is read: 512 MiB holds well over ten million
// contacts of a phone and a name each.
constexpr qint64 kMaxFileBytes = qint64(512) * 1024 * 1024;

// The separators offered.
constexpr QChar kSemicolon = QLatin1Char(';');
constexpr QChar kComma = QLatin1Char(',');
constexpr QChar kTab = QLatin1Char('\t');

// Which field of a line holds the phone number.
enum class PhoneColumn { First, Second };

enum class Encoding { Windows1251, Utf8, Utf16LE, Utf16BE };

// How a file's bytes are read.
struct Reading {
    Encoding encoding = Encoding::Windows1251;
    qsizetype start = 0;  // after a byte-order mark
    qsizetype end = 0;    // the text ends here: the first NUL (a NUL character in UTF-16)
    // UTF-8 only: the lines (1-based, as an editor counts them) holding bytes that are
    // not UTF-8; their count and the first kNamedLines of them.
    qsizetype badLines = 0;
    QList<qsizetype> firstBadLines;
    qsizetype lines = 0;  // all lines of the text, when badLines were counted
};

// Lines named in the question about bytes that are not UTF-8.
constexpr qsizetype kNamedLines = 5;

// UTF-16 LE or BE by its byte-order mark (the mark dropped), or without one by its NUL
// bytes: there are some, all but a few at one place of the two bytes of a character,
// and a line break in the text is a whole character (0A 00 or 0D 00 in LE). Otherwise
// the text ends at its first NUL byte and is UTF-8 when it begins with UTF-8's mark (the
// mark dropped), when it is valid UTF-8, or when at most 1 line in 100 holds bytes that
// are not UTF-8 and some line holds a letter that UTF-8 writes in more than one byte
// (a file of plain Latin lines with a line of Windows-1251 is Windows-1251); otherwise
// Windows-1251, where every byte is a character.
Reading readingOf(const QByteArray& bytes);

// What becomes of lines with bytes that are not UTF-8.
enum class BadLines { Skip, Replace };

// The lines of a text, one after another. A line ends at CR LF, a lone CR or a lone LF
// (the characters, in UTF-16); a break at the very end starts no further line; each line
// is cut to its first kMaxLineLength characters, a surrogate pair never halved. A line of
// UTF-8 with bad bytes has them as U+FFFD.
class LineReader {
public:
    // The bytes must outlive the reader.
    LineReader(const QByteArray& bytes, const Reading& reading);
    // The next line into `line` (its buffer reused); false at the end of the text.
    bool next(QString& line);
    // Of the line last read: its number (1-based) and whether it held bytes that are
    // not UTF-8.
    qsizetype number() const { return m_number; }
    bool bad() const { return m_bad; }

private:
    // The line at m_pos read as UTF-16, or as bytes (UTF-8 or Windows-1251); m_pos moves
    // past its line break.
    void nextUtf16(QString& line);
    void nextBytes(QString& line);

    const char* m_data;
    qsizetype m_pos;
    qsizetype m_end;
    Encoding m_encoding;
    qsizetype m_number = 0;
    bool m_bad = false;
};

// The text split into lines as LineReader reads them.
QStringList splitLines(const QByteArray& bytes);

// The first lines of a file, for a look at its separator: read and split as above from
// its first 64 KiB, the last line left out when the file goes on. Empty when the file
// can't be read; nothing is thrown.
QStringList readFirstLines(const QString& path);

// The records of the lines: a field that opens with a double quote runs to the closing
// quote, and when that stands on a later line the record takes those lines too, each
// line break becoming a blank (a group file keeps no line breaks in a value). The quote
// was an ordinary character, and its line a record of its own, when it doesn't close
// within kMaxLineLength characters or before the end of the file, or when a line it
// would take looks like a record itself: as many fields as `fields` (the file's number,
// 0: not known) and a digit in its phone field.
QStringList joinRecords(const QStringList& lines, QChar separator, PhoneColumn column = PhoneColumn::First,
                        qsizetype fields = 0);

// The file's number of fields: the one most of its first records (quotes joined without
// the look at the next line) have; 0 when it has no records.
qsizetype fieldCount(const QStringList& lines, QChar separator);

// The fields of a record. A field whose first character (after blanks) is a double quote
// is quoted: the quotes go, a doubled quote inside is one quote, the separator inside
// is text, and what follows the closing quote up to the separator is added as it
// stands. A quote elsewhere is an ordinary character, and so is one that doesn't close:
// that field ends at the next separator. Nothing else is trimmed.
QStringList splitFields(const QString& record, QChar separator);

// The first field of the record and the rest (the further fields joined by the
// separator); a record of one field has an empty first field and that field as the
// rest. The phone column decides which is the phone. The contact is not ticked. A field
// that begins with "'" and then '=', '+', '-' or '@' loses the "'": it is the guard a
// spreadsheet's formula gets in the program's own CSV files (base/csvfield.h).
Contact toContact(const QString& record, QChar separator, PhoneColumn phoneColumn);

// A first record whose phone holds no digit names the columns: it is not a contact.
// When one of its fields is «Отмечен» (csvexport::tickColumnName(), in any letter case,
// blanks around it aside), that field of every record is the contact's tick, 1 ticked
// and anything else not, and no part of the phone or the name; without such a field
// every imported contact is unticked.
bool isHeader(const Contact& contact);

// Of ';', ',' and tab, the separator that splits the first records of the lines into the
// same number of fields, two or more: `current` when it does; when several others do,
// the one that leaves fewer quotes as ordinary characters ("1,"a;b"" is two fields by
// either, and quoted by ','), then the first of ';', ',', tab; `current` when none does.
QChar guessSeparator(const QStringList& lines, QChar current);

// Contacts read from a file, held as the Windows-1251 bytes a group file keeps: phone
// and full name one after another in `bytes`. No value holds a line break or NUL.
struct ImportedContacts {
    struct Entry {
        qint64 at = 0;  // the phone; the full name follows it
        qint32 phoneLen = 0;
        qint32 fioLen : 31 = 0;
        bool checked : 1 = false;  // ticked by the file's column «Отмечен»
    };
    QByteArray bytes;
    QList<Entry> entries;
    qsizetype size() const { return entries.size(); }
    QByteArray phone(qsizetype i) const
    {
        const Entry& e = entries.at(i);
        return QByteArray::fromRawData(bytes.constData() + e.at, e.phoneLen);
    }
    QByteArray fio(qsizetype i) const
    {
        const Entry& e = entries.at(i);
        return QByteArray::fromRawData(bytes.constData() + e.at + e.phoneLen, e.fioLen);
    }
    bool ticked(qsizetype i) const { return entries.at(i).checked; }
};

// The choices of the import window.
struct Choices {
    QChar separator = kSemicolon;
    PhoneColumn column = PhoneColumn::First;
};

// Lines that would make poor contacts: their number repeats one the group holds or an
// earlier line of the file holds, compared by phone key (phonekey::key), or they hold no
// number one can send to (fewer than phonekey::kUsableDigits digits, none at all too).
struct DoubtfulLines {
    qsizetype repeats = 0;
    qsizetype unusable = 0;
    QStringList firstNamed;  // the first kNamedLines of them, each with what is wrong
    qsizetype total() const { return repeats + unusable; }
};

// What becomes of doubtful lines.
enum class Doubtful { Skip, ImportAll };

// The import's questions, asked before anything is written. Unset: the cautious answer
// (nothing imported).
struct Questions {
    // A UTF-8 file holds lines with bytes that are not UTF-8 (reading.badLines and the
    // first of them): skip those lines, import them with the bytes replaced by '?', or
    // nothing (nullopt).
    std::function<std::optional<BadLines>(const Reading& reading)> badLines;
    // `holding` of `total` contacts hold characters a group file can't keep (`named`):
    // true stores each as '?', false imports nothing.
    std::function<bool(qsizetype holding, qsizetype total, const QString& named)> unkept;
    // Some lines repeat a number or hold none: skip them, import them too, or nothing
    // (nullopt). Asked before `unkept`, which then counts only the contacts kept.
    std::function<std::optional<Doubtful>(const DoubtfulLines& lines)> doubtful;
};

struct Result {
    enum class Outcome {
        Imported,
        Cancelled,    // a question was answered no: nothing changed
        NoGroup,      // the list stands for no group file: nothing changed
        CannotRead,   // the file: `error`; nothing changed
        NotSaved,     // the group file: `error`; the list shows what the file holds
        GroupChanged  // the shown group changed meanwhile: nothing written; `error`, when
                      // set, says how (its reason is the message to show)
    };
    Outcome outcome = Outcome::Imported;
    qsizetype imported = 0;  // contacts added
    qsizetype skipped = 0;   // a header, lines skipped for their bytes, doubtful lines skipped
    std::optional<FileError> error;
};

// The import of the file at `path` into the group the book shows: read, asked, appended
// and written in one write; pause() runs now and then while the file is read (the window
// repaints and answers). The book changes only with Imported.
Result importFile(ContactBook& book, const QString& path, const Choices& choices, const Questions& questions,
                  const std::function<void()>& pause = {});

// The texts of the import.
QString doneText(qsizetype imported, qsizetype skipped);
QString badLinesQuestion(const Reading& reading);
QString unkeptQuestion(qsizetype holding, qsizetype total, const QString& named);
QString doubtfulQuestion(const DoubtfulLines& lines);

}  // namespace csvimport
