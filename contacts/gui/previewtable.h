#pragma once

#include "contacts/importpreview.h"

#include <QStringList>

class QLabel;
class QTableWidget;

// The import window's table of a file's first rows and the note under it.
namespace previewtable {

// Shows the rows, every column titled by its number and the header's name; the note
// tells the columns and whether the first row is a header. The columns' titles.
QStringList show(QTableWidget* table, QLabel* note, const importpreview::Preview& shown);

}  // namespace previewtable
