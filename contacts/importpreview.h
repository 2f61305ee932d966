#pragma once

#include "contacts/importcolumns.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// The first rows of a file to import, as the import window shows them.
namespace importpreview {

// Rows shown.
constexpr qsizetype kRows = 20;

struct Preview {
    QStringList sheets;       // of a spreadsheet, every sheet's name
    QStringList names;        // the header's fields, when the first row is one
    QList<QStringList> rows;  // the first kRows rows after the header
    qsizetype width = 0;      // columns: the widest row's fields, the header's included
    importcolumns::Columns columns;
};

// The file's first rows: a spreadsheet's sheet at `sheet`, or a CSV text's records split
// by `separator` as the import reads them. Nothing when the file can't be read; nothing
// is thrown.
Preview read(const QString& path, QChar separator, qsizetype sheet);

}  // namespace importpreview
