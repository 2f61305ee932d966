/*
 * Reads one sheet of an .xlsx or .ods file into a Table of texts. read loads the file's bytes and
 * picks a reader by suffix: .xlsx goes to xlsxsheet::read, and .ods goes to liborcus with a
 * Factory. The Factory keeps every sheet's name and gives only the wanted sheet a Cells that
 * writes into its row vector. Cells looks up shared texts by index in Strings, and A1Addresses
 * turns A1 references into zero-based places. read then trims rows past maxRows and trailing blank
 * rows. Table holds all cells in one QString, with end offsets per cell and per row, so it can
 * only be appended to or lose its last row.
 */
#include "contacts/sheetfile.h"

#include "base/fileerror.h"
#include "base/fileio.h"
#include "contacts/csvimport.h"
#include "contacts/xlsxsheet.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <orcus/orcus_ods.hpp>
#include <orcus/spreadsheet/import_interface.hpp>

#include <cerrno>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace sheetfile {
namespace {

namespace iface = orcus::spreadsheet::iface;
using orcus::spreadsheet::col_t;
using orcus::spreadsheet::row_t;

// The size is passed explicitly, so the view need not end in a null.
QString textOf(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The cells of one sheet as texts; those of other sheets go nowhere.
class Cells : public iface::import_sheet, public iface::import_formula {
public:
    // With rows null (any sheet but the wanted one) every put returns at once, so that sheet's
    // cells are dropped; strings belongs to the Factory's Strings.
    explicit Cells(std::vector<std::vector<QString>>* rows, const std::vector<QString>* strings)
        : m_rows(rows)
        , m_strings(strings)
    {}

    // Formula results come through this same object, at the place set_position last stored.
    iface::import_formula* get_formula() override { return this; }

    void set_auto(row_t row, col_t col, std::string_view s) override { put(row, col, textOf(s)); }
    void set_string(row_t row, col_t col, orcus::spreadsheet::string_id_t sindex) override
    {
        // An index the string table doesn't hold leaves the cell unset.
        if (sindex < m_strings->size())
            put(row, col, m_strings->at(sindex));
    }
    // For example, 79161112233.0 is put as "79161112233".
    void set_value(row_t row, col_t col, double value) override { put(row, col, numberText(value)); }
    void set_bool(row_t row, col_t col, bool value) override
    {
        put(row, col, value ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ"));
    }
    void set_date_time(row_t row, col_t col, int year, int month, int day, int /*hour*/, int /*minute*/,
                       double /*second*/) override
    {
        // The time of day is dropped; only the date is kept, as day.month.year with two-digit day
        // and month.
        put(row, col, QDate(year, month, day).toString(QStringLiteral("dd.MM.yyyy")));
    }
    void set_format(row_t /*row*/, col_t /*col*/, size_t /*xf*/) override {}
    void set_format(row_t /*r0*/, col_t /*c0*/, row_t /*r1*/, col_t /*c1*/, size_t /*xf*/) override {}
    // Copies the source cell's text into the range_size rows below it: src_row 4 and range_size 3
    // fill rows 5, 6 and 7. A source not yet stored fills nothing.
    void fill_down_cells(row_t src_row, col_t src_col, row_t range_size) override
    {
        if (!m_rows || src_row < 0 || size_t(src_row) >= m_rows->size())
            return;
        const std::vector<QString>& source = (*m_rows)[size_t(src_row)];
        if (src_col < 0 || size_t(src_col) >= source.size())
            return;
        const QString value = source[size_t(src_col)];
        for (row_t r = 1; r <= range_size; ++r)
            put(src_row + r, src_col, value);
    }
    // The same bounds put enforces.
    orcus::spreadsheet::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

    // A formula: its computed value, as the file keeps it.
    void set_position(row_t row, col_t col) override
    {
        // Kept for the set_result_* calls that follow; a result is put at the last position given.
        m_formulaRow = row;
        m_formulaCol = col;
    }
    void set_formula(orcus::spreadsheet::formula_grammar_t /*grammar*/, std::string_view /*formula*/) override {}
    void set_shared_formula_index(size_t /*index*/) override {}
    void set_result_string(std::string_view value) override { put(m_formulaRow, m_formulaCol, textOf(value)); }
    void set_result_value(double value) override { put(m_formulaRow, m_formulaCol, numberText(value)); }
    void set_result_bool(bool value) override { set_bool(m_formulaRow, m_formulaCol, value); }
    void set_result_empty() override {}
    void commit() override {}

private:
    // Grows the row list and the row to reach the cell, and skipped places stay empty: put(2, 3,
    // x) into an empty table gives rows 0 and 1 with no cells, and row 2 with three empty cells
    // before x.
    void put(row_t row, col_t col, QString text)
    {
        // Bounds as a spreadsheet program has them: a file can't make the table grow past.
        if (!m_rows || row < 0 || col < 0 || row >= 1048576 || col >= 16384)
            return;
        if (size_t(row) >= m_rows->size())
            m_rows->resize(size_t(row) + 1);
        std::vector<QString>& cells = (*m_rows)[size_t(row)];
        if (size_t(col) >= cells.size())
            cells.resize(size_t(col) + 1);
        cells[size_t(col)] = std::move(text);
    }

    std::vector<std::vector<QString>>* m_rows;
    const std::vector<QString>* m_strings;
    // Where the current formula's result goes; 0, 0 until set_position is first called.
    row_t m_formulaRow = 0;
    col_t m_formulaCol = 0;
};

// The strings a file keeps once for many cells (.xlsx) or as it reads them (.ods).
class Strings : public iface::import_shared_strings {
public:
    // The returned index is the string's position in strings, which set_string later looks up;
    // equal texts are not merged, so each call gets a new index.
    size_t append(std::string_view s) override
    {
        strings.push_back(textOf(s));
        return strings.size() - 1;
    }
    size_t add(std::string_view s) override { return append(s); }
    void set_segment_font(size_t /*index*/) override {}
    void set_segment_bold(bool /*b*/) override {}
    void set_segment_italic(bool /*b*/) override {}
    void set_segment_font_name(std::string_view /*s*/) override {}
    void set_segment_font_size(double /*point*/) override {}
    void set_segment_font_color(orcus::spreadsheet::color_elem_t /*alpha*/, orcus::spreadsheet::color_elem_t /*red*/,
                                orcus::spreadsheet::color_elem_t /*green*/,
                                orcus::spreadsheet::color_elem_t /*blue*/) override
    {}
    // Rich-text runs are joined without their formatting; commit_segments stores the joined text
    // as one string and clears it for the next.
    void append_segment(std::string_view s) override { m_segments += textOf(s); }
    size_t commit_segments() override
    {
        strings.push_back(std::move(m_segments));
        m_segments.clear();
        return strings.size() - 1;
    }

    std::vector<QString> strings;

private:
    QString m_segments;
};

// Cell addresses as A1 and ranges as A1:B2 ("$" and a sheet's name before "!" aside): how an
// .xlsx names its cells.
class A1Addresses : public iface::import_reference_resolver {
public:
    // The sheet name before the last '!' is dropped and '$' is skipped. Letters count base 26 from
    // 1: "AB12" gives column 1*26+2-1 = 27 and row 11. Lowercase letters, letters after digits,
    // other characters, no letters, no digits, or row 0 throw. The caps stop the sums from
    // overflowing.
    orcus::spreadsheet::src_address_t resolve_address(std::string_view address) override
    {
        const size_t bang = address.rfind('!');
        if (bang != std::string_view::npos)
            address.remove_prefix(bang + 1);
        orcus::spreadsheet::src_address_t at{0, 0, 0};
        col_t col = 0;
        row_t row = 0;
        bool letters = false;
        bool digits = false;
        for (const char c : address) {
            if (c == '$')
                continue;
            if (c >= 'A' && c <= 'Z' && !digits && col < 100000) {
                col = col * 26 + (c - 'A' + 1);
                letters = true;
            } else if (c >= '0' && c <= '9' && letters && row < 10000000) {
                row = row * 10 + (c - '0');
                digits = true;
            } else {
                throw std::invalid_argument("not an A1 address");
            }
        }
        if (!letters || !digits || row == 0)
            throw std::invalid_argument("not an A1 address");
        at.row = row - 1;
        at.column = col - 1;
        return at;
    }
    orcus::spreadsheet::src_range_t resolve_range(std::string_view range) override
    {
        const size_t colon = range.find(':');
        // A single cell is a range with both ends at that cell.
        if (colon == std::string_view::npos) {
            const orcus::spreadsheet::src_address_t one = resolve_address(range);
            return {one, one};
        }
        return {resolve_address(range.substr(0, colon)), resolve_address(range.substr(colon + 1))};
    }
};

// What liborcus reads the file into: the names of the sheets, and the cells of the one
// asked for.
class Factory : public iface::import_factory {
public:
    explicit Factory(qsizetype wanted)
        : m_wanted(wanted)
    {}

    iface::import_shared_strings* get_shared_strings() override { return &m_strings; }
    iface::import_reference_resolver* get_reference_resolver(orcus::spreadsheet::formula_ref_context_t /*cxt*/) override
    {
        return &m_addresses;
    }
    // Every sheet's name is kept in file order, but only the sheet whose index equals m_wanted
    // writes into rows; a wanted index no sheet has leaves rows empty.
    iface::import_sheet* append_sheet(orcus::spreadsheet::sheet_t index, std::string_view name) override
    {
        names.append(textOf(name));
        m_sheets.push_back(std::make_unique<Cells>(index == m_wanted ? &rows : nullptr, &m_strings.strings));
        return m_sheets.back().get();
    }
    iface::import_sheet* get_sheet(std::string_view name) override
    {
        // The first sheet of that name; null when none has it.
        const qsizetype at = names.indexOf(textOf(name));
        return at < 0 ? nullptr : m_sheets[size_t(at)].get();
    }
    iface::import_sheet* get_sheet(orcus::spreadsheet::sheet_t index) override
    {
        return index >= 0 && size_t(index) < m_sheets.size() ? m_sheets[size_t(index)].get() : nullptr;
    }
    void finalize() override {}

    QStringList names;
    std::vector<std::vector<QString>> rows;

private:
    // Position in names and in m_sheets is the same for each sheet.
    qsizetype m_wanted;
    Strings m_strings;
    A1Addresses m_addresses;
    std::vector<std::unique_ptr<Cells>> m_sheets;
};

// A row with no cells, or only cells of whitespace, counts as blank.
bool blankRow(const Table& table, qsizetype row)
{
    for (qsizetype c = 0; c < table.columnCount(row); ++c) {
        if (!table.cell(row, c).trimmed().isEmpty())
            return false;
    }
    return true;
}

// An .ods file's sheet, read by liborcus into the factory above.
Sheet readOds(std::string_view bytes, qsizetype index)
{
    // The whole sheet is read here, with no row limit; the caller trims to maxRows.
    Factory factory(index);
    orcus::orcus_ods(&factory).read_stream(bytes);
    Sheet sheet;
    sheet.names = factory.names;
    // A row vector left empty (a row skipped by the file) becomes an empty row of the Table.
    for (const std::vector<QString>& cells : factory.rows) {
        sheet.rows.addRow();
        for (const QString& cell : cells)
            sheet.rows.addCell(cell);
    }
    return sheet;
}

}  // namespace

// Whole values below 1e15 in size are printed as integers: -5.0 gives "-5" and 79161112233.0 gives
// "79161112233". Others, including NaN and infinities, go through 'g' with 15 significant digits:
// 0.1 gives "0.1" and 1e20 gives "1e+20".
QString numberText(double value)
{
    constexpr double kWhole = 1e15;  // every whole number below is exact in a double
    if (std::isfinite(value) && std::fabs(value) < kWhole && value == std::trunc(value))
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

bool isSheet(const QString& path)
{
    // The suffix after the last dot: "list.backup.XLSX" counts as xlsx.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("xlsx") || suffix == QLatin1String("ods");
}

Sheet read(const QString& path, qsizetype index, qsizetype maxRows)
{
    // Any empty result from fileio::read, whatever its cause, is reported as ENOENT.
    const std::optional<QByteArray> bytes = fileio::read(path, csvimport::kMaxFileBytes, nullptr, fileio::Nul::Kept);
    if (!bytes)
        throw FileError(QDir::toNativeSeparators(path), ENOENT);
    // Any suffix but .ods goes to the .xlsx reader.
    const bool ods = QFileInfo(path).suffix().toLower() == QLatin1String("ods");
    const std::string_view stream(bytes->constData(), size_t(bytes->size()));
    Sheet sheet;
    // Any std::exception thrown by either reader becomes a FileError that names the expected
    // format.
    try {
        sheet = ods ? readOds(stream, index) : xlsxsheet::read(stream, index, maxRows);
    } catch (const std::exception&) {
        throw FileError(QDir::toNativeSeparators(path),
                        ods ? QStringLiteral("это не таблица OpenDocument (.ods), или она повреждена")
                            : QStringLiteral("это не таблица Excel (.xlsx), или она повреждена"));
    }
    // The .xlsx reader may stop near maxRows, but the .ods one reads everything, so both are cut
    // here.
    while (sheet.rows.rowCount() > maxRows)
        sheet.rows.removeLastRow();
    // Trailing blank rows go: a sheet of blanks alone ends with zero rows.
    while (sheet.rows.rowCount() > 0 && blankRow(sheet.rows, sheet.rows.rowCount() - 1))
        sheet.rows.removeLastRow();
    return sheet;
}

QStringView Table::cell(qsizetype row, qsizetype column) const
{
    // The cell's index in m_cellEnds is its row's first cell plus column, and its start is the
    // previous cell's end. For "ab", "", "c" m_text is "abc" and m_cellEnds is [2, 2, 3], so cell
    // 2 starts at 2 with length 1. Row and column must be in range.
    const size_t at = size_t(firstCell(row) + column);
    const qsizetype from = at == 0 ? 0 : m_cellEnds[at - 1];
    return QStringView(m_text).sliced(from, m_cellEnds[at] - from);
}

QStringList Table::row(qsizetype row) const
{
    QStringList cells;
    for (qsizetype c = 0; c < columnCount(row); ++c)
        cells.append(cell(row, c).toString());
    return cells;
}

// Capacity at least doubles, so many small cells cost few allocations. The text is extended by
// most units, and the caller writes into that space; endCell cuts off what it didn't use. The
// pointer holds only until the next grow.
QChar* Table::grow(qsizetype most)
{
    const qsizetype size = m_text.size();
    if (size + most > m_text.capacity())
        m_text.reserve(std::max(2 * m_text.capacity(), size + most));
    m_text.resize(size + most);
    return m_text.data() + size;
}

void Table::endCell(const QChar* end)
{
    // Needs a row added first, as the last row's end is bumped.
    m_text.truncate(end - m_text.constData());
    m_cellEnds.push_back(m_text.size());
    ++m_rowEnds.back();
}

void Table::addCell(QStringView text)
{
    QChar* at = grow(text.size());
    std::copy(text.begin(), text.end(), at);
    endCell(at + text.size());
}

void Table::addUtf8Cell(std::string_view text)
{
    // Never more UTF-16 units than UTF-8 bytes; each cell decoded on its own.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // For "Иван", 8 bytes are reserved, 4 units are written, and endCell cuts the text back by 4.
    endCell(utf8.appendToBuffer(grow(qsizetype(text.size())), QByteArrayView(text.data(), qsizetype(text.size()))));
}

void Table::removeLastRow()
{
    // Needs at least one row. The cells and text go back to where the previous row ended, or to
    // empty.
    m_rowEnds.pop_back();
    m_cellEnds.resize(size_t(m_rowEnds.empty() ? 0 : m_rowEnds.back()));
    m_text.truncate(m_cellEnds.empty() ? 0 : m_cellEnds.back());
}

}  // namespace sheetfile
