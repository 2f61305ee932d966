/*
 * Reads the first rows of a spreadsheet's sheet or of a CSV text for the import window, and works
 * out their width, the header and the suggested columns.
 */
#include "contacts/importpreview.h"

#include "base/fileerror.h"
#include "contacts/csvrecords.h"
#include "contacts/csvsniff.h"
#include "contacts/sheetfile.h"

#include <algorithm>

namespace importpreview {

Preview read(const QString& path, QChar separator, qsizetype sheet)
{
    Preview preview;
    QList<QStringList> rows;
    if (sheetfile::isSheet(path)) {
        try {
            // kRows + 1 rows: room for a header on top of the kRows rows shown.
            sheetfile::Sheet whole = sheetfile::read(path, sheet, kRows + 1);
            preview.sheets = whole.names;
            for (qsizetype r = 0; r < whole.rows.rowCount(); ++r)
                rows.append(whole.rows.row(r));
        } catch (const FileError&) {
            // A sheet that can't be read leaves the preview empty, the sheets' names included.
            return preview;
        }
    } else {
        const QStringList lines = csvimport::readFirstLines(path);
        const QStringList records = csvimport::joinRecords(lines, separator, csvimport::PhoneColumn::First,
                                                           csvimport::fieldCount(lines, separator));
        for (qsizetype i = 0; i < records.size() && i <= kRows; ++i)
            rows.append(csvimport::splitFields(records.at(i), separator));
    }
    if (rows.isEmpty())
        return preview;
    for (const QStringList& row : std::as_const(rows))
        preview.width = std::max(preview.width, row.size());
    // preset() gets the header row too, since it reads the columns' names from it.
    preview.columns = importcolumns::preset(rows);
    if (importcolumns::isHeader(rows.first()))
        preview.names = rows.takeFirst();
    // Without a header the extra row read is dropped here: 21 records give 20 shown rows.
    rows = rows.mid(0, kRows);
    preview.rows = rows;
    return preview;
}

}  // namespace importpreview
