#include "contacts/csvimport.h"

#include "contacts/codepage.h"
#include "contacts/regularfile.h"

#include <QByteArrayView>
#include <QDir>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <cstring>

namespace csvimport {
namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");
constexpr QChar kQuote = QLatin1Char('"');

// Enough of a file to see its separator in its first lines.
constexpr qsizetype kFirstBytes = 64 * 1024;

// At most this many records are looked at for the separator.
constexpr qsizetype kSeparatorSample = 10;

// A line cut to kMaxLineLength characters, a surrogate pair kept whole or left out.
void cutLine(QString& line)
{
    if (line.size() <= kMaxLineLength)
        return;
    qsizetype length = kMaxLineLength;
    if (line.at(length - 1).isHighSurrogate())
        --length;
    line.truncate(length);
}

// What a reading of a record's fields saw besides them.
struct FieldNotes {
    bool unclosed = false;      // a quote opened a field and never closed
    qsizetype strayQuotes = 0;  // quotes read as ordinary characters
};

// The fields of a record. A quote that never closes is read as an ordinary character.
QStringList parseFields(const QString& record, QChar separator, FieldNotes* notes = nullptr)
{
    QStringList fields;
    const qsizetype size = record.size();
    qsizetype pos = 0;
    const auto takeRest = [&](QString& field, qsizetype from, qsizetype end) {
        const QStringView rest = QStringView(record).mid(from, end - from);
        if (notes)
            notes->strayQuotes += rest.count(kQuote);
        field += rest;
        fields.append(field);
    };
    for (;;) {
        qsizetype at = pos;
        while (at < size && (record.at(at) == QLatin1Char(' ') || record.at(at) == QLatin1Char('\t')))
            ++at;
        bool closed = false;
        QString field;
        qsizetype k = at + 1;
        if (at < size && record.at(at) == kQuote) {
            while (k < size) {
                const QChar c = record.at(k);
                if (c == kQuote) {
                    if (k + 1 < size && record.at(k + 1) == kQuote) {
                        field += kQuote;
                        k += 2;
                        continue;
                    }
                    closed = true;
                    ++k;
                    break;
                }
                field += c;
                ++k;
            }
            if (!closed && notes)
                notes->unclosed = true;
        }
        if (!closed) {
            field.clear();
            k = pos;  // the field as it stands
        }
        qsizetype end = record.indexOf(separator, k);
        if (end < 0)
            end = size;
        takeRest(field, k, end);
        if (end == size)
            return fields;
        pos = end + 1;
    }
}

bool leavesQuoteOpen(const QString& record, QChar separator)
{
    FieldNotes notes;
    parseFields(record, separator, &notes);
    return notes.unclosed;
}

// When the lines' first records all split into the same number of fields, two or more:
// how many quotes in them were ordinary characters (a quote of the other separator's
// fields). Nothing when they split otherwise.
std::optional<qsizetype> evenSplit(const QStringList& lines, QChar separator)
{
    qsizetype fields = -1;
    qsizetype looked = 0;
    FieldNotes notes;
    for (const QString& record : joinRecords(lines, separator)) {
        if (record.trimmed().isEmpty())
            continue;
        const qsizetype count = parseFields(record, separator, &notes).size();
        if (count < 2 || (fields >= 0 && count != fields))
            return std::nullopt;
        fields = count;
        if (++looked == kSeparatorSample)
            break;
    }
    if (looked == 0)
        return std::nullopt;
    return notes.strayQuotes;
}

}  // namespace

Encoding encodingOf(const QByteArray& bytes)
{
    if (bytes.startsWith(kByteOrderMark) || QByteArrayView(bytes).isValidUtf8())
        return Encoding::Utf8;
    return Encoding::Windows1251;
}

QStringList splitLines(const QByteArray& bytes)
{
    // A NUL byte ends the text.
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray text = nul >= 0 ? bytes.left(nul) : bytes;
    const bool utf8 = encodingOf(text) == Encoding::Utf8;

    QStringList lines;
    const char* data = text.constData();
    const qsizetype size = text.size();
    qsizetype start = utf8 && text.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
    qsizetype i = start;
    const auto take = [&](qsizetype end) {
        if (utf8) {
            // No UTF-16 unit takes more than 3 bytes: these give more than
            // kMaxLineLength units, a sequence cut short at their end included.
            const qsizetype length = std::min(end - start, 4 * kMaxLineLength);
            QString line = QString::fromUtf8(QByteArrayView(data + start, length));
            cutLine(line);
            lines.append(line);
        } else {
            const qsizetype length = std::min(end - start, kMaxLineLength);
            lines.append(codepage::toUnicode(QByteArray::fromRawData(data + start, length)));
        }
    };
    while (i < size) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            take(i);
            i += (c == '\r' && i + 1 < size && data[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < size)
        take(size);
    return lines;
}

QStringList readLines(const QString& path)
{
    const std::optional<QByteArray> bytes = regularfile::read(path, kMaxFileBytes);
    if (!bytes)
        throw FileError(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(ENOENT)));
    return splitLines(*bytes);
}

QStringList readFirstLines(const QString& path)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = regularfile::readStart(path, kFirstBytes);
    } catch (const FileError&) {
        return {};
    }
    if (!bytes)
        return {};
    QStringList lines = splitLines(*bytes);
    if (bytes->size() == kFirstBytes && !lines.isEmpty())
        lines.removeLast();  // it may go on past what was read
    return lines;
}

QStringList joinRecords(const QStringList& lines, QChar separator)
{
    QStringList records;
    records.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (!line.contains(kQuote) || !leavesQuoteOpen(line, separator)) {
            records.append(line);
            continue;
        }
        QString record = line;
        qsizetype last = i;
        while (leavesQuoteOpen(record, separator)) {
            if (last + 1 == lines.size() || record.size() + 1 + lines.at(last + 1).size() > kMaxLineLength) {
                // Never closed: the quote was an ordinary character.
                record = line;
                last = i;
                break;
            }
            record += QLatin1Char(' ');
            record += lines.at(++last);
        }
        records.append(record);
        i = last;
    }
    return records;
}

QStringList splitFields(const QString& record, QChar separator) { return parseFields(record, separator); }

Contact toContact(const QString& record, QChar separator, PhoneColumn phoneColumn)
{
    QString first;
    QString second;
    if (!record.contains(kQuote)) {
        // Most lines: no field to unquote.
        const qsizetype at = record.indexOf(separator);
        if (at < 0) {
            second = record;
        } else {
            first = record.left(at);
            second = record.mid(at + 1);
        }
    } else {
        QStringList fields = splitFields(record, separator);
        if (fields.size() == 1) {
            second = fields.takeFirst();
        } else {
            first = fields.takeFirst();
            second = fields.join(separator);
        }
    }
    Contact c;
    if (phoneColumn == PhoneColumn::First) {
        c.phone = std::move(first);
        c.fio = std::move(second);
    } else {
        c.phone = std::move(second);
        c.fio = std::move(first);
    }
    return c;
}

bool isHeader(const Contact& contact)
{
    return std::none_of(contact.phone.cbegin(), contact.phone.cend(), [](QChar c) { return c.isDigit(); });
}

QChar guessSeparator(const QStringList& lines, QChar current)
{
    const QChar other = current == kSemicolon ? kComma : kSemicolon;
    const std::optional<qsizetype> currentStrays = evenSplit(lines, current);
    const std::optional<qsizetype> otherStrays = evenSplit(lines, other);
    // Where both split evenly, the one whose quotes enclose fields, as quotes do.
    if (otherStrays && (!currentStrays || *otherStrays < *currentStrays))
        return other;
    return current;
}

}  // namespace csvimport
