#pragma once

#include "base/fileerror.h"
#include "contacts/contact.h"
#include "contacts/csvrecords.h"
#include "contacts/csvsniff.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ContactBook;

// The import of contacts from a file: a CSV text (one contact per line, its fields divided
// by a separator, as spreadsheet programs and online services write them: in UTF-8 with
// or without a byte-order mark, UTF-16 (a spreadsheet's "Unicode text") or
// Windows-1251, fields in double quotes where they hold the separator, a quote or a line
// break), or a sheet of an .xlsx or .ods spreadsheet (sheetfile). The user picks the
// column of the phone and the column or columns of the name.
//
// The file is read once into memory and its rows taken one by one; the contacts go
// straight into the Windows-1251 bytes a group file keeps (ImportedContacts), never held
// as lists of strings, so time and memory grow with the file.
namespace csvimport {

// A larger file is refused before anything is read: 512 MiB holds well over ten million
// contacts of a phone and a name each.
constexpr qint64 kMaxFileBytes = qint64(512) * 1024 * 1024;

// What becomes of lines with bytes that are not UTF-8.
enum class BadLines { Skip, Replace };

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

// The choices of the import window. A value trimmed of blanks (every character up to the
// space) at both ends is what the group file keeps, as its loader trims it.
struct Choices {
    QChar separator = kSemicolon;  // of a CSV file
    // The phone's column; -1: the one the file's first rows suggest, and the name's with
    // it (importcolumns::preset).
    qsizetype phoneField = -1;
    // The name's columns, joined with a blank. A file of two fields with the other one
    // chosen takes as the name all of a line that isn't the phone, as it stands: "the
    // first field and the rest".
    QList<qsizetype> nameFields;
    qsizetype sheet = 0;  // of a spreadsheet: its place among the sheets
    // Of a file of two fields: the phone first or second.
    static Choices ofTwo(PhoneColumn column, QChar separator = kSemicolon)
    {
        Choices c;
        c.separator = separator;
        c.phoneField = column == PhoneColumn::First ? 0 : 1;
        c.nameFields = {1 - c.phoneField};
        return c;
    }
};

// Lines that would make poor contacts: their number repeats one the group holds or an
// earlier line of the file holds, compared by phone key (phonekey::key), or they hold no
// number one can send to (fewer than phonekey::kUsableDigits digits, none at all too), or
// their phone field is no number (it holds a letter or a separator of a CSV file): those
// never go into the group.
struct DoubtfulLines {
    qsizetype repeats = 0;
    qsizetype unusable = 0;
    qsizetype notPhones = 0;
    QStringList firstNamed;  // the first kNamedLines of them, each with what is wrong
    qsizetype total() const { return repeats + unusable + notPhones; }
};

// What becomes of doubtful lines.
enum class Doubtful { Skip, ImportAll };

// The import's questions, asked before anything is written. Unset: the cautious answer
// (nothing imported).
struct Questions {
    // The file may be UTF-8 or Windows-1251 (Reading::ambiguous): which one, or nothing
    // (nullopt).
    std::function<std::optional<Encoding>(const Reading& reading)> encoding;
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
        Utf32,        // a UTF-32 text, which isn't read: nothing changed
        NoContacts,   // no contact came of the file (`skipped` lines): nothing changed
        NotSaved,     // the group file: `error`; the list shows what the file holds
        GroupChanged  // the shown group changed meanwhile: nothing written; `error`, when
                      // set, says how (its reason is the message to show)
    };
    Outcome outcome = Outcome::Imported;
    qsizetype imported = 0;  // contacts added
    qsizetype skipped = 0;   // a header, lines skipped for their bytes, doubtful lines skipped
    std::optional<FileError> error;
};

// The import of the file at `path` (a spreadsheet by its name, sheetfile::isSheet) into
// the group the book shows: read, asked, appended
// and written in one write; pause() runs now and then while the file is read (the window
// repaints and answers). The book changes only with Imported.
Result importFile(ContactBook& book, const QString& path, const Choices& choices, const Questions& questions,
                  const std::function<void()>& pause = {});

// The texts of the import.
QString doneText(qsizetype imported, qsizetype skipped);
QString badLinesQuestion(const Reading& reading);
QString encodingQuestion(const Reading& reading);
QString utf32Text();
QString noContactsText(qsizetype skipped);
QString unkeptQuestion(qsizetype holding, qsizetype total, const QString& named);
QString doubtfulQuestion(const DoubtfulLines& lines);

}  // namespace csvimport
