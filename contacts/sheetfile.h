#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A spreadsheet's sheet as a table of texts, read with liborcus: .xlsx (Office Open XML)
// and .ods (OpenDocument). A text cell gives its text; a number its digits as a person
// reads them (a whole number without an exponent or ".0", else up to 15 significant
// digits); a formula the value it was last computed to, as the file keeps it; a date
// "ДД.ММ.ГГГГ"; a truth value «ИСТИНА» or «ЛОЖЬ». Rows of no cell after the last one
// holding a value are left out; a row keeps its cells up to its last one.
namespace sheetfile {

// Whether the file is a spreadsheet by its name: .xlsx or .ods, in any letter case.
bool isSheet(const QString& path);

struct Sheet {
    QStringList names;        // every sheet of the file, in its order
    QList<QStringList> rows;  // of the sheet asked for
};

// The sheet at `index` (0: the first) of the file and the names of all its sheets; no
// row when there is no such sheet. Throws FileError when the file can't be read (missing,
// not a regular file, larger than the import takes) or isn't such a spreadsheet.
Sheet read(const QString& path, qsizetype index);

}  // namespace sheetfile
