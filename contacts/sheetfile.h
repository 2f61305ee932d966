#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <string_view>
#include <vector>

// A spreadsheet's sheet as a table of texts, read with liborcus: .xlsx (Office Open XML)
// and .ods (OpenDocument). A text cell gives its text; a number its digits as a person
// reads them (a whole number without an exponent or ".0", else up to 15 significant
// digits); a formula the value it was last computed to, as the file keeps it; a date
// "ДД.ММ.ГГГГ"; a truth value «ИСТИНА» or «ЛОЖЬ». Rows of no cell after the last one
// holding a value are left out; a row keeps its cells up to its last one.
namespace sheetfile {

// Whether the file is a spreadsheet by its name: .xlsx or .ods, in any letter case.
bool isSheet(const QString& path);

// Every row of a sheet.
constexpr qsizetype kAllRows = 1048576;

// A sheet's cells held as one text, each cell a stretch of it: a sheet of many rows costs
// a few allocations rather than one for every cell and every row. Rows and cells are only
// added at the end.
class Table {
public:
    qsizetype rowCount() const { return qsizetype(m_rowEnds.size()); }
    qsizetype columnCount(qsizetype row) const { return m_rowEnds[size_t(row)] - firstCell(row); }
    QStringView cell(qsizetype row, qsizetype column) const;
    QStringList row(qsizetype row) const;

    void addRow() { m_rowEnds.push_back(qsizetype(m_cellEnds.size())); }
    // A cell at the end of the last row.
    void addCell(QStringView text);
    void addUtf8Cell(std::string_view text);
    void removeLastRow();

private:
    qsizetype firstCell(qsizetype row) const { return row == 0 ? 0 : m_rowEnds[size_t(row) - 1]; }
    QChar* grow(qsizetype most);
    void endCell(const QChar* end);

    QString m_text;
    std::vector<qsizetype> m_cellEnds;  // where each cell ends in m_text
    std::vector<qsizetype> m_rowEnds;   // where each row ends in m_cellEnds
};

struct Sheet {
    QStringList names;  // every sheet of the file, in its order
    Table rows;         // of the sheet asked for
};

// The sheet at `index` (0: the first) of the file and the names of all its sheets; no
// row when there is no such sheet. Throws FileError when the file can't be read (missing,
// not a regular file, larger than the import takes) or isn't such a spreadsheet. Rows
// after `maxRows` may be left unread (a preview's few).
Sheet read(const QString& path, qsizetype index, qsizetype maxRows = kAllRows);

// A number as a person reads it in a cell: 79161112233, not 7.9161112233E10 or 79161112233.0.
QString numberText(double value);

}  // namespace sheetfile
