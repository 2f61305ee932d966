/*
 * Builds spreadsheet files in memory for tests: sheetXml turns rows into worksheet XML and gathers
 * every text into one shared-strings list, xlsx wraps the sheets with the content-types, workbook
 * and relationship parts, and ods writes a single content part with a manifest; both hand their
 * parts to zip. zip writes each entry's local header and body in turn while building the central
 * directory beside it, then appends that directory and the end record that points back to it.
 * crc32 and deflated supply each entry's checksum and compressed body.
 */
#include "tests/support/sheetfixture.h"

#include <QtEndian>

#include <array>

namespace sheetfixture {
namespace {

// Table-driven CRC-32 as ZIP expects it: the table is built once, on the first call, with the
// reflected polynomial, and the running value starts all ones and is inverted at the end.
quint32 crc32(const QByteArray& data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFU;
    for (const char b : data)
        c = table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

// Raw deflate: qCompress() gives a length of 4 bytes, then a zlib stream of a 2-byte
// header, the deflated data and a 4-byte check.
QByteArray deflated(const QByteArray& data)
{
    // qCompress's output without its 6-byte prefix and 4-byte tail: a 30-byte result yields its
    // bytes 6 to 25, 20 bytes of raw deflate, which is what ZIP method 8 holds.
    const QByteArray z = qCompress(data, 6);
    return z.mid(6, z.size() - 10);
}

void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// Column letters from a 0-based index, base 26 with no zero digit: 0 gives A, 25 gives Z, and 26
// becomes 27, whose last letter is A and whose quotient 1 gives another A, so AA.
QString column(int c)
{
    QString name;
    for (++c; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// A worksheet part of an .xlsx; its texts go to the shared strings.
QByteArray sheetXml(const Rows& rows, QStringList& strings)
{
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (qsizetype r = 0; r < rows.size(); ++r) {
        xml += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            const QString& cell = rows[r][c];
            // Empty cells get no element; each written cell names its own reference, so gaps in a
            // row need nothing else.
            if (cell.isEmpty())
                continue;
            const QByteArray ref = (column(int(c)) + QString::number(r + 1)).toLatin1();
            // A number: the text after '#' goes straight into the value.
            if (cell.startsWith(QLatin1Char('#'))) {
                xml += "<c r=\"" + ref + "\"><v>" + cell.mid(1).toUtf8() + "</v></c>";
            } else if (cell.startsWith(QLatin1Char('='))) {
                // A formula: the text between '=' and the bar is the formula, the rest its cached
                // value, so "=A1|5" gives formula A1 and value 5.
                const qsizetype bar = cell.indexOf(QLatin1Char('|'));
                xml += "<c r=\"" + ref + "\"><f>" + escaped(cell.mid(1, bar - 1)).toUtf8() + "</f><v>"
                    + cell.mid(bar + 1).toUtf8() + "</v></c>";
            } else {
                // Text becomes an index into the shared strings; the list runs across all sheets
                // and is never deduplicated, so the index is its size before the append.
                xml += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(strings.size()) + "</v></c>";
                strings.append(cell);
            }
        }
        xml += "</row>";
    }
    xml += "</sheetData></worksheet>";
    return xml;
}

}  // namespace

QByteArray zip(const QList<std::pair<QString, QByteArray>>& entries, const QStringList& stored)
{
    QByteArray out;
    QByteArray central;
    for (const auto& [name, data] : entries) {
        const bool store = stored.contains(name);
        const QByteArray body = store ? data : deflated(data);
        const QByteArray file = name.toUtf8();
        // The local header's offset, taken before it is written, is what the central record points
        // back to.
        const quint32 offset = quint32(out.size());
        // The checksum is of the uncompressed data, whichever way the body is written.
        const quint32 crc = crc32(data);
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800);  // the name is UTF-8
        // Method 0 keeps the body as it is, 8 marks it deflated; the size fields after the
        // checksum are compressed, then uncompressed.
        put16(out, store ? 0 : 8);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, quint32(body.size()));
        put32(out, quint32(data.size()));
        // Name length, then a zero extra-field length, so the name is followed directly by the
        // body.
        put16(out, quint16(file.size()));
        put16(out, 0);
        out += file;
        out += body;

        // The central record repeats the local header's fields after a version-made-by field, then
        // adds comment length, disk number, internal and external attributes, all zero, and the
        // offset.
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, store ? 0 : 8);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, quint32(body.size()));
        put32(central, quint32(data.size()));
        put16(central, quint16(file.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += file;
    }
    // Where the central directory begins, stored in the end record so a reader can find it from
    // the archive's tail.
    const quint32 at = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // Entries on this disk and in total: the same count, with the archive in one piece.
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, at);
    put16(out, 0);
    return out;
}

QByteArray xlsx(const QList<Sheet>& sheets)
{
    QList<std::pair<QString, QByteArray>> parts;
    QString types = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>");
    QString workbook = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>");
    QString rels = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    QStringList strings;
    QList<std::pair<QString, QByteArray>> sheetParts;
    // Sheet s (0-based) becomes part sheet<s+1>.xml with relationship id rId<s+1>, listed alike in
    // the content types, workbook and workbook relationships.
    for (qsizetype s = 0; s < sheets.size(); ++s) {
        const QString part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(s + 1);
        types += QStringLiteral(
                     "<Override PartName=\"/%1\" "
                     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
                     "worksheet+xml\"/>")
                     .arg(part);
        workbook += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"/>")
                        .arg(escaped(sheets[s].name))
                        .arg(s + 1);
        rels += QStringLiteral(
                    "<Relationship Id=\"rId%1\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                    "worksheet\" Target=\"worksheets/sheet%1.xml\"/>")
                    .arg(s + 1);
        sheetParts.append({part, sheetXml(sheets[s].rows, strings)});
    }
    // The shared strings take the id after the last sheet: with two sheets, rId1 and rId2 are the
    // sheets and rId3 the strings.
    const qsizetype sharedId = sheets.size() + 1;
    rels += QStringLiteral(
                "<Relationship Id=\"rId%1\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                "Target=\"sharedStrings.xml\"/></Relationships>")
                .arg(sharedId);
    // count and uniqueCount are equal because each text cell added its own entry.
    QString shared = QStringLiteral(
                         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                         "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"%1\" "
                         "uniqueCount=\"%1\">")
                         .arg(strings.size());
    // xml:space="preserve" keeps a text's leading and trailing spaces as written.
    for (const QString& text : std::as_const(strings))
        shared += QStringLiteral("<si><t xml:space=\"preserve\">%1</t></si>").arg(escaped(text));
    shared += QStringLiteral("</sst>");
    // Archive order: content types first, then package relationships, workbook and its
    // relationships, shared strings, and the sheet parts last.
    parts.append({QStringLiteral("[Content_Types].xml"), (types + QStringLiteral("</Types>")).toUtf8()});
    parts.append({QStringLiteral("_rels/.rels"),
                  QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                             "<Relationship Id=\"rId1\" "
                             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                             "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>")});
    parts.append({QStringLiteral("xl/workbook.xml"), (workbook + QStringLiteral("</sheets></workbook>")).toUtf8()});
    parts.append({QStringLiteral("xl/_rels/workbook.xml.rels"), rels.toUtf8()});
    parts.append({QStringLiteral("xl/sharedStrings.xml"), shared.toUtf8()});
    parts += sheetParts;
    return zip(parts);
}

QByteArray ods(const QList<Sheet>& sheets)
{
    QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
        "office:version=\"1.2\"><office:body><office:spreadsheet>";
    for (const Sheet& sheet : sheets) {
        content += "<table:table table:name=\"" + escaped(sheet.name).toUtf8() + "\">";
        for (const QStringList& row : sheet.rows) {
            content += "<table:table-row>";
            for (const QString& cell : row) {
                // Cells here carry no reference, unlike in the xlsx worksheet, so an empty cell is
                // still written to keep later cells in their columns.
                if (cell.isEmpty()) {
                    content += "<table:table-cell/>";
                } else if (cell.startsWith(QLatin1Char('#'))) {
                    const QByteArray v = cell.mid(1).toUtf8();
                    content += "<table:table-cell office:value-type=\"float\" office:value=\"" + v + "\"><text:p>" + v
                        + "</text:p></table:table-cell>";
                } else if (cell.startsWith(QLatin1Char('='))) {
                    const qsizetype bar = cell.indexOf(QLatin1Char('|'));
                    const QByteArray v = cell.mid(bar + 1).toUtf8();
                    // The formula's reference goes in OpenFormula brackets, so A1 is written
                    // of:=[.A1], with its cached value as for a number.
                    content += "<table:table-cell table:formula=\"of:=[." + escaped(cell.mid(1, bar - 1)).toUtf8()
                        + "]\" office:value-type=\"float\" office:value=\"" + v + "\"><text:p>" + v
                        + "</text:p></table:table-cell>";
                } else {
                    content += "<table:table-cell office:value-type=\"string\"><text:p>" + escaped(cell).toUtf8()
                        + "</text:p></table:table-cell>";
                }
            }
            content += "</table:table-row>";
        }
        // Spreadsheet programs write the empty rest of a sheet as repeated empty rows.
        content +=
            "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
            "table:number-columns-repeated=\"3\"/></table:table-row></table:table>";
    }
    content += "</office:spreadsheet></office:body></office:document-content>";
    const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.2\">"
        "<manifest:file-entry manifest:full-path=\"/\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>";
    // The mimetype entry comes first and is stored uncompressed, as the OpenDocument package
    // format requires, so a reader can tell the file's type from its opening bytes.
    return zip({{QStringLiteral("mimetype"), QByteArray("application/vnd.oasis.opendocument.spreadsheet")},
                {QStringLiteral("META-INF/manifest.xml"), manifest},
                {QStringLiteral("content.xml"), content}},
               {QStringLiteral("mimetype")});
}

}  // namespace sheetfixture
