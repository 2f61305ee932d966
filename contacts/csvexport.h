#pragma once

#include "base/fileerror.h"

#include <QByteArray>
#include <QString>

#include <optional>

class ContactBook;

// The export of a group to a CSV file in the form the import reads best: UTF-8 with a
// byte-order mark, ';' between fields, a line naming the columns, fields quoted as
// RFC 4180 says and guarded against a spreadsheet's formulas (base/csvfield.h), lines
// ended by CR LF. The columns are the phone, the full name and the tick (1 or 0).
namespace csvexport {

// The names of the columns. The phone's holds no digit, so the import skips the line as
// a header; the tick's tells the import to read the ticks from its column.
inline QString phoneColumnName() { return QStringLiteral("Телефон"); }
inline QString fioColumnName() { return QStringLiteral("ФИО"); }
inline QString tickColumnName() { return QStringLiteral("Отмечен"); }

// The byte-order mark and the line of column names.
QByteArray head();
// One contact's line, appended to `out`.
void appendLine(QByteArray& out, const QString& phone, const QString& fio, bool ticked);

struct Result {
    enum class Outcome {
        Written,
        NoGroup,           // the list stands for no group file: nothing written
        GroupGone,         // the group's file was moved or deleted by another program: `error`
        InContactsFolder,  // the file would lie among the group files: nothing written
        NotWritten         // `error`; a file that was there is as it was
    };
    Outcome outcome = Outcome::Written;
    qsizetype exported = 0;
    std::optional<FileError> error;
};

// The group the book shows, written to `path` in one atomic save, its lines produced and
// written piece by piece (a large group is never held twice). A group's file changed by
// another program since it was read is read again first, and what it holds then is
// written. Something at `path` that is no regular file is never replaced.
Result exportShownGroup(ContactBook& book, const QString& path);

// The texts of the export.
QString doneText(qsizetype exported, const QString& path);
QString inContactsFolderText();

}  // namespace csvexport
