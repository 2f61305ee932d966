#include "contacts/xlsxsheet.h"

#include <QDate>

#include <orcus/sax_parser.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace xlsxsheet {
namespace {

// Bounds as a spreadsheet program has them: a file can't make the table grow past.
constexpr qsizetype kMaxRows = 1048576;
constexpr qsizetype kMaxColumns = 16384;

QString textOf(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The part's bytes; throws when the archive lacks it.
std::vector<unsigned char> part(const orcus::zip_archive& archive, std::string_view name)
{
    std::vector<unsigned char> bytes;
    if (!archive.read_file_entry(name, bytes))
        throw std::runtime_error("a part is missing");
    return bytes;
}

template <typename Handler>
void parse(const std::vector<unsigned char>& bytes, Handler& handler)
{
    orcus::sax_parser<Handler> parser(reinterpret_cast<const char*>(bytes.data()), bytes.size(), handler);
    parser.parse();
}

// The attributes of an element, as the parser gives them before the element itself.
struct Attributes {
    std::vector<std::pair<std::string, std::string>> all;
    std::string_view get(std::string_view name) const
    {
        for (const auto& [key, value] : all) {
            if (key == name)
                return value;
        }
        return {};
    }
};

// workbook.xml: the sheets' names and the relations that lead to their parts.
class Workbook : public orcus::sax_handler {
public:
    void attribute(const orcus::sax::parser_attribute& attr)
    {
        m_attributes.all.emplace_back(std::string(attr.name), std::string(attr.value));
    }
    void start_element(const orcus::sax::parser_element& elem)
    {
        if (elem.name == "sheet")
            sheets.emplace_back(textOf(m_attributes.get("name")), std::string(m_attributes.get("id")));
        m_attributes.all.clear();
    }

    std::vector<std::pair<QString, std::string>> sheets;  // name, relation

private:
    Attributes m_attributes;
};

// xl/_rels/workbook.xml.rels: where each relation's part is, and that of the shared strings.
class Relations : public orcus::sax_handler {
public:
    void attribute(const orcus::sax::parser_attribute& attr)
    {
        m_attributes.all.emplace_back(std::string(attr.name), std::string(attr.value));
    }
    void start_element(const orcus::sax::parser_element& elem)
    {
        if (elem.name == "Relationship") {
            const std::string_view type = m_attributes.get("Type");
            const std::string target = inXl(m_attributes.get("Target"));
            if (type.size() >= 14 && type.substr(type.size() - 14) == "/sharedStrings")
                sharedStrings = target;
            targets.emplace_back(std::string(m_attributes.get("Id")), target);
        }
        m_attributes.all.clear();
    }
    std::string target(const std::string& id) const
    {
        for (const auto& [key, value] : targets) {
            if (key == id)
                return value;
        }
        throw std::runtime_error("a sheet without its part");
    }

    std::vector<std::pair<std::string, std::string>> targets;
    std::string sharedStrings;

private:
    // A target is relative to the workbook's folder, or from the archive's root after '/'.
    static std::string inXl(std::string_view target)
    {
        if (!target.empty() && target.front() == '/')
            return std::string(target.substr(1));
        return "xl/" + std::string(target);
    }

    Attributes m_attributes;
};

// sharedStrings.xml: each <si> one text, its runs (<r><t>) joined, the phonetic hints
// (<rPh>) left out.
class SharedStrings : public orcus::sax_handler {
public:
    void start_element(const orcus::sax::parser_element& elem)
    {
        if (elem.name == "si") {
            m_text.clear();
        } else if (elem.name == "rPh") {
            ++m_phonetic;
        } else if (elem.name == "t" && m_phonetic == 0) {
            m_inText = true;
        }
    }
    void end_element(const orcus::sax::parser_element& elem)
    {
        if (elem.name == "si")
            strings.addUtf8Cell(m_text);
        else if (elem.name == "rPh")
            --m_phonetic;
        else if (elem.name == "t")
            m_inText = false;
    }
    void characters(std::string_view value, bool /*transient*/)
    {
        if (m_inText)
            m_text += value;
    }

    SharedStrings() { strings.addRow(); }

    sheetfile::Table strings;  // one row, a cell for each string

private:
    std::string m_text;
    int m_phonetic = 0;
    bool m_inText = false;
};

// The place a cell's or a row's "r" names: "C7" is column 2 of row 6, "7" row 6; -1 where
// it names none.
void placeOf(std::string_view ref, qsizetype& row, qsizetype& col)
{
    row = -1;
    col = -1;
    qsizetype letters = 0;
    qsizetype digits = 0;
    for (const char c : ref) {
        if (c >= 'A' && c <= 'Z' && digits == 0 && letters < kMaxColumns) {
            letters = letters * 26 + (c - 'A' + 1);
        } else if (c >= '0' && c <= '9' && digits <= kMaxRows) {
            digits = digits * 10 + (c - '0');
        } else if (c != '$') {
            return;
        }
    }
    if (letters > 0)
        col = letters - 1;
    if (digits > 0)
        row = digits - 1;
}

// Stops the reading once the rows asked for are in.
struct Enough {};

// A worksheet's cells, each put into its row as its element ends.
class Cells : public orcus::sax_handler {
public:
    Cells(const sheetfile::Table& strings, qsizetype maxRows, sheetfile::Table& rows)
        : m_strings(strings)
        , m_maxRows(std::min(maxRows, kMaxRows))
        , m_rows(rows)
    {}

    void attribute(const orcus::sax::parser_attribute& attr)
    {
        if (attr.name == "r")
            placeOf(attr.value, m_refRow, m_refCol);
        else if (attr.name == "t")
            m_type = attr.value.empty() ? 'n'
                                        : (attr.value == "inlineStr" ? 'i'
                                               : attr.value == "str" ? 'f'
                                                                     : attr.value[0]);
    }
    void start_element(const orcus::sax::parser_element& elem)
    {
        const std::string_view name = elem.name;
        if (name == "c") {
            m_col = m_refCol >= 0 ? m_refCol : m_col + 1;
            m_cellType = m_type;
            m_value.clear();
            m_hasValue = false;
        } else if (name == "row") {
            m_row = m_refRow >= 0 ? m_refRow : m_row + 1;
            m_col = -1;
            if (m_row >= m_maxRows)
                throw Enough{};
        } else if (name == "v" || (name == "t" && m_phonetic == 0)) {
            m_inValue = true;
            m_hasValue = true;
        } else if (name == "rPh") {
            ++m_phonetic;
        }
        m_refRow = -1;
        m_refCol = -1;
        m_type = 'n';
    }
    void end_element(const orcus::sax::parser_element& elem)
    {
        const std::string_view name = elem.name;
        if (name == "c")
            putCell();
        else if (name == "v" || name == "t")
            m_inValue = false;
        else if (name == "rPh")
            --m_phonetic;
    }
    void characters(std::string_view value, bool /*transient*/)
    {
        if (m_inValue)
            m_value += value;
    }

private:
    void putCell()
    {
        if (!m_hasValue || m_row < 0 || m_col < 0 || m_col >= kMaxColumns)
            return;
        const char* const begin = m_value.data();
        const char* const end = begin + m_value.size();
        switch (m_cellType) {
        case 's': {
            qsizetype index = 0;
            if (std::from_chars(begin, end, index).ec == std::errc() && index >= 0 && index < m_strings.columnCount(0)
                && place())
                m_rows.addCell(m_strings.cell(0, index));
            return;
        }
        case 'i':
        case 'f':
            if (place())
                m_rows.addUtf8Cell(m_value);
            return;
        case 'b':
            if (place())
                m_rows.addCell(m_value == "1" ? u"ИСТИНА" : u"ЛОЖЬ");
            return;
        case 'd': {
            const QDate date = QDate::fromString(textOf(m_value.substr(0, 10)), Qt::ISODate);
            if (date.isValid() && place())
                m_rows.addCell(date.toString(QStringLiteral("dd.MM.yyyy")));
            return;
        }
        case 'n': {
            double number = 0;
            if (std::from_chars(begin, end, number).ec == std::errc() && place())
                putNumber(number);
            return;
        }
        default:  // an error's code ("#N/A"): no value
            return;
        }
    }

    // A phone's digits straight, any other number as sheetfile::numberText gives it.
    void putNumber(double number)
    {
        constexpr double kWhole = 1e15;
        if (number >= 0 && number < kWhole && number == std::trunc(number)) {
            std::array<char, 24> digits{};
            const auto written = std::to_chars(digits.begin(), digits.end(), qint64(number));
            m_rows.addUtf8Cell(std::string_view(digits.data(), size_t(written.ptr - digits.data())));
        } else {
            m_rows.addCell(sheetfile::numberText(number));
        }
    }

    // Makes the cell's row and column the next place in the table: the rows and cells
    // skipped before it empty. False for a place before one already taken (a file whose
    // cells are out of order), which is left out.
    bool place()
    {
        if (m_row < m_rows.rowCount() - 1)
            return false;
        while (m_rows.rowCount() <= m_row)
            m_rows.addRow();
        const qsizetype last = m_rows.rowCount() - 1;
        if (m_col < m_rows.columnCount(last))
            return false;
        while (m_rows.columnCount(last) < m_col)
            m_rows.addCell({});
        return true;
    }

    const sheetfile::Table& m_strings;
    qsizetype m_maxRows;
    sheetfile::Table& m_rows;
    qsizetype m_row = -1;
    qsizetype m_col = -1;
    qsizetype m_refRow = -1;
    qsizetype m_refCol = -1;
    char m_type = 'n';
    char m_cellType = 'n';
    std::string m_value;
    bool m_hasValue = false;
    bool m_inValue = false;
    int m_phonetic = 0;
};

}  // namespace

sheetfile::Sheet read(std::string_view bytes, qsizetype index, qsizetype maxRows)
{
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    orcus::zip_archive archive(&stream);
    archive.load();

    Workbook workbook;
    parse(part(archive, "xl/workbook.xml"), workbook);
    sheetfile::Sheet sheet;
    for (const auto& [name, id] : workbook.sheets)
        sheet.names.append(name);
    if (index < 0 || size_t(index) >= workbook.sheets.size())
        return sheet;

    Relations relations;
    parse(part(archive, "xl/_rels/workbook.xml.rels"), relations);
    // A sheet of numbers alone may come without shared strings.
    SharedStrings strings;
    if (!relations.sharedStrings.empty())
        parse(part(archive, relations.sharedStrings), strings);

    Cells cells(strings.strings, maxRows, sheet.rows);
    try {
        parse(part(archive, relations.target(workbook.sheets[size_t(index)].second)), cells);

    } catch (const Enough&) {
        // The rows asked for are in; the rest of the sheet is not needed.
    }
    return sheet;
}

}  // namespace xlsxsheet
