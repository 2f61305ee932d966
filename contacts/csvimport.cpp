#include "contacts/csvimport.h"

#include "base/codepage.h"
#include "base/csvfield.h"
#include "base/phonekey.h"
#include "base/regularfile.h"
#include "contacts/contactbook.h"
#include "contacts/contactrules.h"
#include "contacts/csvexport.h"

#include <QByteArrayView>
#include <QDir>
#include <QElapsedTimer>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <deque>
#include <map>

#include <cerrno>
#include <cstring>

namespace csvimport {
namespace {

constexpr QChar kQuote = QLatin1Char('"');

// Enough of a file to see its separator and its encoding in its first lines.
constexpr qsizetype kFirstBytes = 64 * 1024;

// At most this many records are looked at for the separator and the number of fields.
constexpr qsizetype kSampleRecords = 10;

// While a file is read, pause() runs at most this often: often enough for the window to
// repaint and answer, rarely enough not to slow the import down.
constexpr qint64 kPauseEveryMs = 10;

// Windows-1251 bytes as characters.
const std::array<char16_t, 256>& cp1251Table()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const QString text = codepage::toUnicode(all);
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = text.at(i).unicode();
        return t;
    }();
    return table;
}

bool isBreak(char c) { return c == '\r' || c == '\n'; }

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

// A UTF-16 file may hold half of a pair anywhere: it becomes U+FFFD, as the UTF-8
// decoder turns a bad sequence, so no line passes on a character that isn't one.
void replaceLoneSurrogates(QString& line)
{
    QChar* d = line.data();
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!d[i].isSurrogate())
            continue;
        if (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate())
            ++i;
        else
            d[i] = QChar::ReplacementCharacter;
    }
}

// Where the UTF-16 text from `start` ends: at its first NUL character, or at the last
// whole character.
qsizetype utf16End(const QByteArray& bytes, qsizetype start)
{
    const char* d = bytes.constData();
    qsizetype i = start;
    for (; i + 1 < bytes.size(); i += 2) {
        if (d[i] == 0 && d[i + 1] == 0)
            return i;
    }
    return i;
}

// Whether the bytes, without a mark, look like UTF-16 in that order: NUL bytes, nearly
// all at the high byte of a character, and any line break in them a whole character.
bool looksUtf16(const QByteArray& bytes, bool littleEndian)
{
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = std::min<qsizetype>(bytes.size(), kFirstBytes) & ~qsizetype(1);
    qsizetype highNul = 0;
    qsizetype lowNul = 0;
    bool breakByte = false;
    bool breakCharacter = false;
    for (qsizetype i = 0; i < n; i += 2) {
        const unsigned char high = littleEndian ? d[i + 1] : d[i];
        const unsigned char low = littleEndian ? d[i] : d[i + 1];
        if (high == 0 && low == 0)
            break;  // a NUL character: the text ends
        if (high == 0)
            ++highNul;
        else if (low == 0)
            ++lowNul;
        if (high == '\r' || high == '\n' || low == '\r' || low == '\n')
            breakByte = true;
        if (high == 0 && (low == '\r' || low == '\n'))
            breakCharacter = true;
    }
    return highNul > 0 && lowNul * 16 <= highNul && (!breakByte || breakCharacter);
}

// The lines of UTF-8 text with bytes that aren't UTF-8, and whether some valid line holds
// a character of more than one byte.
void countBadLines(const QByteArray& bytes, Reading& r, bool* multiByte)
{
    const char* d = bytes.constData();
    qsizetype pos = r.start;
    while (pos < r.end) {
        qsizetype e = pos;
        bool high = false;
        while (e < r.end && !isBreak(d[e])) {
            high = high || static_cast<unsigned char>(d[e]) >= 0x80;
            ++e;
        }
        ++r.lines;
        if (high) {
            if (!QByteArrayView(d + pos, e - pos).isValidUtf8()) {
                ++r.badLines;
                if (r.firstBadLines.size() < kNamedLines)
                    r.firstBadLines.append(r.lines);
            } else {
                *multiByte = true;
            }
        }
        if (e < r.end)
            e += (d[e] == '\r' && e + 1 < r.end && d[e + 1] == '\n') ? 2 : 1;
        pos = e;
    }
}

// What a reading of a record's fields saw besides them.
struct FieldNotes {
    bool unclosed = false;      // a quote opened a field and never closed
    qsizetype strayQuotes = 0;  // quotes read as ordinary characters
};

// A quoted field whose opening quote stands at `open`: its text goes to `field`, a
// doubled quote as one. The position after the closing quote; -1 when none closes.
qsizetype readQuoted(QStringView record, qsizetype open, QString& field)
{
    const qsizetype size = record.size();
    qsizetype k = open + 1;
    while (k < size) {
        const QChar c = record.at(k);
        if (c == kQuote) {
            if (k + 1 < size && record.at(k + 1) == kQuote) {
                field += kQuote;
                k += 2;
                continue;
            }
            return k + 1;
        }
        field += c;
        ++k;
    }
    return -1;
}

// The fields of a record. A quote that never closes is read as an ordinary character.
// Blanks before a quote go; a tab does too unless it is the separator.
QStringList parseFields(QStringView record, QChar separator, FieldNotes* notes = nullptr)
{
    QStringList fields;
    const qsizetype size = record.size();
    qsizetype pos = 0;
    const auto blank = [separator](QChar c) {
        return c == QLatin1Char(' ') || (c == QLatin1Char('\t') && separator != QLatin1Char('\t'));
    };
    for (;;) {
        qsizetype at = pos;
        while (at < size && blank(record.at(at)))
            ++at;
        QString field;
        qsizetype k = -1;  // where the field's text after a closed quote goes on
        if (at < size && record.at(at) == kQuote) {
            k = readQuoted(record, at, field);
            if (k < 0 && notes)
                notes->unclosed = true;
        }
        if (k < 0) {
            field.clear();
            k = pos;  // the field as it stands
        }
        qsizetype end = record.indexOf(separator, k);
        if (end < 0)
            end = size;
        const QStringView rest = record.mid(k, end - k);
        if (notes)
            notes->strayQuotes += rest.count(kQuote);
        field += rest;
        fields.append(field);
        if (end == size)
            return fields;
        pos = end + 1;
    }
}

bool leavesQuoteOpen(QStringView record, QChar separator)
{
    FieldNotes notes;
    parseFields(record, separator, &notes);
    return notes.unclosed;
}

// Whether a record whose quoted field is open up to `from` (the quote runs to its end
// there, as leavesQuoteOpen() found) still leaves a quote open: the field's quote closes
// at the first quote after `from` that isn't doubled, and the fields after it are read
// afresh. Only the new part is read, so a record joined line by line costs its length.
bool stillOpen(QStringView record, qsizetype from, QChar separator)
{
    const qsizetype size = record.size();
    for (qsizetype k = from; k < size; ++k) {
        if (record.at(k) != kQuote)
            continue;
        if (k + 1 < size && record.at(k + 1) == kQuote) {
            ++k;
            continue;
        }
        const qsizetype end = record.indexOf(separator, k + 1);
        return end >= 0 && leavesQuoteOpen(record.mid(end + 1), separator);
    }
    return true;
}

// The phone field and the full name of a record, as toContact() takes them; views into
// `record` where no quote or guard is involved, otherwise into `storage`. With a tick
// field (>= 0), its tick, and the field is left out of the phone and the name.
struct Pair {
    QStringView phone;
    QStringView fio;
    bool ticked = false;
};

constexpr QChar kGuard = QLatin1Char('\'');

Pair pairOf(QStringView record, QChar separator, PhoneColumn column, QString (&storage)[2], qsizetype tickField = -1)
{
    QStringView first;
    QStringView second;
    bool ticked = false;
    if (tickField < 0 && !record.contains(kQuote) && !record.contains(kGuard)) {
        // Most lines: no field to unquote.
        const qsizetype at = record.indexOf(separator);
        if (at < 0) {
            second = record;
        } else {
            first = record.left(at);
            second = record.mid(at + 1);
        }
    } else {
        QStringList fields = parseFields(record, separator);
        for (QString& field : fields) {
            if (csvfield::unguarded(field).size() < field.size())
                field.remove(0, 1);
        }
        if (tickField >= 0 && tickField < fields.size()) {
            ticked = fields.at(tickField).trimmed() == QLatin1String("1");
            fields.removeAt(tickField);
        }
        if (fields.size() == 1) {
            storage[1] = fields.takeFirst();
            second = storage[1];
        } else if (fields.size() > 1) {
            storage[0] = fields.takeFirst();
            storage[1] = fields.join(separator);
            first = storage[0];
            second = storage[1];
        }
    }
    Pair pair;
    pair.phone = column == PhoneColumn::First ? first : second;
    pair.fio = column == PhoneColumn::First ? second : first;
    pair.ticked = ticked;
    return pair;
}

// The field of a header that names the ticks, or -1.
qsizetype tickFieldOf(QStringView header, QChar separator)
{
    const QStringList fields = parseFields(header, separator);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields.at(i).trimmed().compare(csvexport::tickColumnName(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool holdsDigit(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// Records made of lines pulled one by one; lines that a record may take are held until
// it is known, at most kMaxLineLength characters of them.
class RecordJoiner {
public:
    using Pull = std::function<bool(QString&)>;
    RecordJoiner(Pull pull, QChar separator, PhoneColumn column, qsizetype fields)
        : m_pull(std::move(pull))
        , m_separator(separator)
        , m_column(column)
        , m_fields(fields)
    {}

    bool next(QString& record)
    {
        if (m_pending.empty()) {
            if (!m_pull(record))
                return false;
        } else {
            record = std::move(m_pending.front());
            m_pending.pop_front();
        }
        if (!record.contains(kQuote) || !leavesQuoteOpen(record, m_separator))
            return true;
        QString joined = record;
        size_t used = 0;
        for (;;) {
            if (used == m_pending.size()) {
                QString line;
                if (!m_pull(line))
                    return true;  // never closed: the quote was an ordinary character
                m_pending.push_back(std::move(line));
            }
            const QString& line = m_pending[used];
            if (joined.size() + 1 + line.size() > kMaxLineLength || looksLikeRecord(line))
                return true;
            const qsizetype from = joined.size();
            joined += QLatin1Char(' ');
            joined += line;
            ++used;
            if (!stillOpen(joined, from, m_separator))
                break;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + qsizetype(used));
        record = std::move(joined);
        return true;
    }

private:
    // A line with the file's number of fields and a digit in its phone field is a record
    // of its own, not the rest of a quoted field.
    bool looksLikeRecord(const QString& line) const
    {
        if (m_fields <= 0)
            return false;
        QString storage[2];
        return parseFields(line, m_separator).size() == m_fields
            && holdsDigit(pairOf(line, m_separator, m_column, storage).phone);
    }

    Pull m_pull;
    QChar m_separator;
    PhoneColumn m_column;
    qsizetype m_fields;
    std::deque<QString> m_pending;
};

RecordJoiner::Pull pullFrom(const QStringList& lines)
{
    return [&lines, i = qsizetype(0)](QString& line) mutable {
        if (i == lines.size())
            return false;
        line = lines.at(i++);
        return true;
    };
}

// When the lines' first records all split into the same number of fields, two or more:
// how many quotes in them were ordinary characters (a quote of another separator's
// fields). Nothing when they split otherwise.
std::optional<qsizetype> evenSplit(const QStringList& lines, QChar separator)
{
    qsizetype fields = -1;
    qsizetype looked = 0;
    FieldNotes notes;
    RecordJoiner records(pullFrom(lines), separator, PhoneColumn::First, 0);
    QString record;
    while (records.next(record)) {
        if (record.trimmed().isEmpty())
            continue;
        const qsizetype count = parseFields(record, separator, &notes).size();
        if (count < 2 || (fields >= 0 && count != fields))
            return std::nullopt;
        fields = count;
        if (++looked == kSampleRecords)
            break;
    }
    if (looked == 0)
        return std::nullopt;
    return notes.strayQuotes;
}

// Appends the text as Windows-1251; false when a character had no byte there and became
// '?' (a pair of surrogates is one character, one '?').
bool appendCp1251(QByteArray& out, QStringView text)
{
    const qsizetype old = out.size();
    out.resize(old + text.size());
    char* d = out.data() + old;
    qsizetype n = 0;
    bool kept = true;
    const qsizetype len = text.size();
    for (qsizetype i = 0; i < len; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            d[n++] = char(u);
            continue;
        }
        if (QChar::isHighSurrogate(u) && i + 1 < len && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        const int b = codepage::byteOf(QChar(u));
        if (b < 0 || QChar::isSurrogate(u)) {
            kept = false;
            d[n++] = '?';
        } else {
            d[n++] = char(b);
        }
    }
    out.truncate(old + n);
    return kept;
}

// Tells doubtful lines as they come: a number the group or an earlier line of the file
// holds, or no number to send to.
class DoubtfulCheck {
public:
    explicit DoubtfulCheck(const ContactBook& book)
    {
        m_keys.reserve(book.count());
        for (qsizetype row = 0; row < book.count(); ++row) {
            const QString key = phonekey::key(book.phone(row));
            if (!key.isEmpty())
                m_keys.insert(key);
        }
    }

    // Whether the contact is doubtful: counted, and named when among the first.
    bool take(QStringView phone, QStringView fio)
    {
        QString why;
        if (phonekey::digitCount(phone) < phonekey::kUsableDigits) {
            ++lines.unusable;
            why = QStringLiteral("нет номера");
        } else if (!m_keys.insert(phonekey::key(phone))) {
            ++lines.repeats;
            why = QStringLiteral("повтор номера");
        } else {
            return false;
        }
        if (lines.firstNamed.size() < kNamedLines) {
            constexpr qsizetype kShownName = 40;
            const QStringView name = fio.trimmed();
            QString named = QStringLiteral("«%1»").arg(phone.trimmed().left(kShownName));
            if (!name.isEmpty()) {
                named += QLatin1Char(' ');
                named += name.left(kShownName);
                if (name.size() > kShownName)
                    named += QChar(0x2026);  // …
            }
            lines.firstNamed.append(named + QStringLiteral(" — ") + why);
        }
        return true;
    }

    DoubtfulLines lines;

private:
    phonekey::KeySet m_keys;
};

// Characters a group file lacks, in some of the contacts read.
struct Unkept {
    qsizetype holding = 0;
    contactrules::UnkeptCharacters characters;
    void add(QStringView phone, QStringView fio)
    {
        ++holding;
        characters.add(phone.toString());
        characters.add(fio.toString());
    }
};

// The contacts without those at the given places (ascending).
void dropEntries(ImportedContacts& contacts, const QList<qsizetype>& places)
{
    QList<ImportedContacts::Entry> kept;
    kept.reserve(contacts.entries.size() - places.size());
    auto next = places.cbegin();
    for (qsizetype i = 0; i < contacts.entries.size(); ++i) {
        if (next != places.cend() && *next == i)
            ++next;
        else
            kept.append(contacts.entries.at(i));
    }
    contacts.entries = std::move(kept);
}

}  // namespace

Reading readingOf(const QByteArray& bytes)
{
    Reading r;
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    const bool markLE = n >= 2 && d[0] == 0xFF && d[1] == 0xFE;
    const bool markBE = n >= 2 && d[0] == 0xFE && d[1] == 0xFF;
    if (markLE || markBE || looksUtf16(bytes, true) || looksUtf16(bytes, false)) {
        r.encoding = (markLE || (!markBE && looksUtf16(bytes, true))) ? Encoding::Utf16LE : Encoding::Utf16BE;
        r.start = (markLE || markBE) ? 2 : 0;
        r.end = utf16End(bytes, r.start);
        return r;
    }
    const qsizetype nul = bytes.indexOf('\0');
    r.end = nul >= 0 ? nul : n;
    const bool mark = n >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF && r.end >= 3;
    r.start = mark ? 3 : 0;
    if (QByteArrayView(bytes.constData() + r.start, r.end - r.start).isValidUtf8()) {
        r.encoding = Encoding::Utf8;
        return r;
    }
    bool multiByte = false;
    countBadLines(bytes, r, &multiByte);
    if (mark || (multiByte && r.badLines * 100 <= r.lines)) {
        r.encoding = Encoding::Utf8;
        return r;
    }
    r.encoding = Encoding::Windows1251;
    r.badLines = 0;
    r.firstBadLines.clear();
    return r;
}

LineReader::LineReader(const QByteArray& bytes, const Reading& reading)
    : m_data(bytes.constData())
    , m_pos(reading.start)
    , m_end(std::min(reading.end, bytes.size()))
    , m_encoding(reading.encoding)
{}

bool LineReader::next(QString& line)
{
    if (m_pos >= m_end)
        return false;
    ++m_number;
    m_bad = false;
    if (m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE)
        nextUtf16(line);
    else
        nextBytes(line);
    return true;
}

void LineReader::nextUtf16(QString& line)
{
    const auto* d = reinterpret_cast<const unsigned char*>(m_data);
    const bool le = m_encoding == Encoding::Utf16LE;
    const auto unit = [d, le](qsizetype at) {
        return le ? char16_t(d[at] | (d[at + 1] << 8)) : char16_t((d[at] << 8) | d[at + 1]);
    };
    qsizetype e = m_pos;
    while (e + 1 < m_end && unit(e) != u'\r' && unit(e) != u'\n')
        e += 2;
    const qsizetype units = std::min((e - m_pos) / 2, kMaxLineLength + 1);
    line.resize(units);
    QChar* out = line.data();
    for (qsizetype i = 0; i < units; ++i)
        out[i] = QChar(unit(m_pos + 2 * i));
    replaceLoneSurrogates(line);
    cutLine(line);
    if (e + 1 < m_end)
        e += (unit(e) == u'\r' && e + 3 < m_end && unit(e + 2) == u'\n') ? 4 : 2;
    m_pos = e;
}

void LineReader::nextBytes(QString& line)
{
    qsizetype e = m_pos;
    while (e < m_end && !isBreak(m_data[e]))
        ++e;
    if (m_encoding == Encoding::Utf8) {
        // No UTF-16 unit takes more than 3 bytes: these give more than kMaxLineLength
        // units, a sequence cut short at their end included.
        const QByteArrayView bytes(m_data + m_pos, e - m_pos);
        m_bad = !bytes.isValidUtf8();
        const QByteArrayView taken = bytes.first(std::min(bytes.size(), 4 * kMaxLineLength));
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        line.resize(taken.size());
        const QChar* end = decoder.appendToBuffer(line.data(), taken);
        line.truncate(end - line.constData());
        cutLine(line);
    } else {
        const auto& table = cp1251Table();
        const qsizetype length = std::min(e - m_pos, kMaxLineLength);
        line.resize(length);
        QChar* out = line.data();
        const auto* in = reinterpret_cast<const unsigned char*>(m_data + m_pos);
        for (qsizetype i = 0; i < length; ++i)
            out[i] = QChar(table[in[i]]);
    }
    if (e < m_end)
        e += (m_data[e] == '\r' && e + 1 < m_end && m_data[e + 1] == '\n') ? 2 : 1;
    m_pos = e;
}

QStringList splitLines(const QByteArray& bytes)
{
    QStringList lines;
    LineReader reader(bytes, readingOf(bytes));
    QString line;
    while (reader.next(line))
        lines.append(line);
    return lines;
}

QStringList readFirstLines(const QString& path)
{
    std::optional<QByteArray> bytes;
    try {
        bytes = regularfile::readStart(path, kFirstBytes, regularfile::Nul::Kept);
    } catch (const FileError&) {
        return {};
    }
    if (!bytes)
        return {};
    const Reading reading = readingOf(*bytes);
    QStringList lines;
    LineReader reader(*bytes, reading);
    QString line;
    while (reader.next(line))
        lines.append(line);
    if (bytes->size() == kFirstBytes && reading.end == bytes->size() && !lines.isEmpty())
        lines.removeLast();  // it may go on past what was read
    return lines;
}

QStringList joinRecords(const QStringList& lines, QChar separator, PhoneColumn column, qsizetype fields)
{
    QStringList records;
    records.reserve(lines.size());
    RecordJoiner joiner(pullFrom(lines), separator, column, fields);
    QString record;
    while (joiner.next(record))
        records.append(record);
    return records;
}

qsizetype fieldCount(const QStringList& lines, QChar separator)
{
    RecordJoiner joiner(pullFrom(lines), separator, PhoneColumn::First, 0);
    std::map<qsizetype, qsizetype> seen;  // fields -> records
    QList<qsizetype> order;
    QString record;
    for (qsizetype looked = 0; looked < kSampleRecords && joiner.next(record); ++looked) {
        const qsizetype count = parseFields(record, separator).size();
        if (seen[count]++ == 0)
            order.append(count);
    }
    qsizetype best = 0;
    for (const qsizetype count : std::as_const(order)) {
        if (best == 0 || seen[count] > seen[best])
            best = count;
    }
    return best;
}

QStringList splitFields(const QString& record, QChar separator) { return parseFields(record, separator); }

Contact toContact(const QString& record, QChar separator, PhoneColumn phoneColumn)
{
    QString storage[2];
    const Pair pair = pairOf(record, separator, phoneColumn, storage);
    Contact c;
    c.phone = pair.phone.toString();
    c.fio = pair.fio.toString();
    return c;
}

bool isHeader(const Contact& contact) { return !holdsDigit(contact.phone); }

QChar guessSeparator(const QStringList& lines, QChar current)
{
    // Where several split evenly, the one whose quotes enclose fields, as quotes do; then
    // the one that names rarely hold.
    std::optional<qsizetype> best;
    QChar chosen = current;
    if (const auto strays = evenSplit(lines, current))
        best = strays;
    for (const QChar candidate : {kTab, kSemicolon, kComma}) {
        if (candidate == current)
            continue;
        const auto strays = evenSplit(lines, candidate);
        if (strays && (!best || *strays < *best)) {
            best = strays;
            chosen = candidate;
        }
    }
    return chosen;
}

QString doneText(qsizetype imported, qsizetype skipped)
{
    return QStringLiteral("Успешно выполнено!\nИмпортировано строк: %1, пропущено: %2.").arg(imported).arg(skipped);
}

QString badLinesQuestion(const Reading& reading)
{
    QStringList numbers;
    for (const qsizetype line : reading.firstBadLines)
        numbers.append(QString::number(line));
    QString named = numbers.join(QStringLiteral(", "));
    if (reading.badLines > reading.firstBadLines.size())
        named += QStringLiteral(" и другие");
    return QStringLiteral(
               "Файл прочитан как UTF-8, но в строках (%1 из %2: %3) есть байты, которые не читаются "
               "в этой кодировке. Пропустить эти строки или импортировать их, заменив такие байты знаком «?»?")
        .arg(reading.badLines)
        .arg(reading.lines)
        .arg(named);
}

QString unkeptQuestion(qsizetype holding, qsizetype total, const QString& named)
{
    return QStringLiteral(
               "Контактов с символами, которых нет в кодировке Windows-1251: %1 из %2 "
               "(%3). В файле группы каждый такой символ станет знаком «?». "
               "Продолжить импорт?")
        .arg(holding)
        .arg(total)
        .arg(named);
}

QString doubtfulQuestion(const DoubtfulLines& lines)
{
    QStringList parts;
    if (lines.repeats > 0)
        parts.append(QStringLiteral("номер повторяет записанный в группе или выше в файле: %1").arg(lines.repeats));
    if (lines.unusable > 0)
        parts.append(QStringLiteral("нет номера (пусто или меньше %1 цифр): %2")
                         .arg(phonekey::kUsableDigits)
                         .arg(lines.unusable));
    QString named = lines.firstNamed.join(QStringLiteral("\n"));
    if (lines.total() > lines.firstNamed.size())
        named += QStringLiteral("\nи другие");
    return QStringLiteral(
               "Не все строки файла стоит импортировать.\n%1.\n\n%2\n\n"
               "Пропустить эти строки, импортировать все или отменить импорт?")
        .arg(parts.join(QStringLiteral(";\n")), named);
}

namespace {

// The file whole, NUL bytes kept, into `bytes`; the failure to tell when it can't be read.
std::optional<Result> readWhole(const QString& path, std::optional<QByteArray>& bytes)
{
    try {
        bytes = regularfile::read(path, kMaxFileBytes, nullptr, regularfile::Nul::Kept);
    } catch (const FileError& e) {
        return failedResult<Result>(Result::Outcome::CannotRead, e);
    }
    if (!bytes)
        return failedResult<Result>(
            Result::Outcome::CannotRead,
            FileError(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(ENOENT))));
    return std::nullopt;
}

// The file's number of fields, from its first lines.
qsizetype sampleFieldCount(const QByteArray& bytes, const Reading& reading, QChar separator)
{
    QStringList first;
    LineReader sample(bytes, reading);
    QString line;
    qsizetype taken = 0;
    while (taken < kFirstBytes && first.size() < 100 && sample.next(line)) {
        taken += line.size() + 1;
        first.append(line);
    }
    return fieldCount(first, separator);
}

// The reader's lines for the records: a line with bytes that aren't UTF-8 is skipped
// (counted in `skipped`) or has them marked, as chosen.
RecordJoiner::Pull linesOf(LineReader& reader, BadLines badLines, qsizetype& skipped)
{
    return [&reader, badLines, &skipped](QString& line) {
        for (;;) {
            if (!reader.next(line))
                return false;
            if (!reader.bad())
                return true;
            if (badLines == BadLines::Replace) {
                // The bytes that aren't UTF-8 are no characters of the name: they are
                // marked, not asked about as characters the group file lacks.
                line.replace(QChar(QChar::ReplacementCharacter), QLatin1Char('?'));
                return true;
            }
            ++skipped;
        }
    };
}

// The contacts of the records in the group file's code page, and those of them holding
// characters it lacks.
struct Collected {
    ImportedContacts imported;
    QList<qsizetype> doubtfulEntries;  // places in `imported`, ascending
    Unkept unkeptAll;                  // characters lacked in every contact read
    Unkept unkeptClean;                // ... in those that are not doubtful
};

// Takes every record but a first one whose phone holds no digit (a header, counted in
// `skipped`), calling `pause` now and then.
void collect(RecordJoiner& records, const Choices& choices, DoubtfulCheck& doubtful, Collected& out, qsizetype& skipped,
             const std::function<void()>& pause)
{
    QElapsedTimer sincePause;
    sincePause.start();
    QString record;
    QString storage[2];
    bool first = true;
    qsizetype tickField = -1;
    for (qsizetype n = 0; records.next(record); ++n) {
        const Pair pair = pairOf(record, choices.separator, choices.column, storage, tickField);
        if (first) {
            first = false;
            // A first line whose phone holds no digit names the columns.
            if (!holdsDigit(pair.phone)) {
                ++skipped;
                tickField = tickFieldOf(record, choices.separator);
                continue;
            }
        }
        ImportedContacts::Entry entry;
        entry.at = out.imported.bytes.size();
        bool kept = appendCp1251(out.imported.bytes, pair.phone);
        entry.phoneLen = qint32(out.imported.bytes.size() - entry.at);
        kept = appendCp1251(out.imported.bytes, pair.fio) && kept;
        entry.fioLen = qint32(out.imported.bytes.size() - entry.at - entry.phoneLen);
        entry.checked = pair.ticked;
        const bool isDoubtful = doubtful.take(pair.phone, pair.fio);
        if (isDoubtful)
            out.doubtfulEntries.append(out.imported.entries.size());
        out.imported.entries.append(entry);
        if (!kept) {
            out.unkeptAll.add(pair.phone, pair.fio);
            if (!isDoubtful)
                out.unkeptClean.add(pair.phone, pair.fio);
        }
        // After the first line too, so that even a short import answers a press or a
        // close that comes during it, whatever the speed of the machine.
        if (pause && (out.imported.size() == 1 || ((n & 255) == 0 && sincePause.elapsed() >= kPauseEveryMs))) {
            pause();
            sincePause.restart();
        }
    }
}

// Asks about the doubtful lines, if any, and drops them (counted in `skipped`) when told
// to skip. The characters lacked in the contacts now kept; nullptr when cancelled.
const Unkept* settleDoubtful(const Questions& questions, const DoubtfulLines& lines, Collected& collected,
                             qsizetype& skipped)
{
    if (lines.total() == 0)
        return &collected.unkeptAll;
    const std::optional<Doubtful> answer = questions.doubtful ? questions.doubtful(lines) : std::nullopt;
    if (!answer)
        return nullptr;
    if (*answer == Doubtful::ImportAll)
        return &collected.unkeptAll;
    dropEntries(collected.imported, collected.doubtfulEntries);
    skipped += collected.doubtfulEntries.size();
    return &collected.unkeptClean;
}

// The contacts written with the group; the failure when they could not be.
std::optional<Result> writeImported(ContactBook& book, const QString& group, const ImportedContacts& imported)
{
    try {
        if (!book.importContacts(group, imported))
            return failedResult<Result>(Result::Outcome::GroupChanged);
    } catch (const GroupChanged& e) {
        // Another program changed or moved the group's file: nothing written, the list
        // read again.
        return failedResult<Result>(Result::Outcome::GroupChanged, e);
    } catch (const FileError& e) {
        return failedResult<Result>(Result::Outcome::NotSaved, e);
    }
    return std::nullopt;
}

}  // namespace

Result importFile(ContactBook& book, const QString& path, const Choices& choices, const Questions& questions,
                  const std::function<void()>& pause)
{
    // The contacts go into the group whose file the list mirrors; without one they would
    // be shown and never saved.
    const QString group = book.shownGroup();
    if (!book.hasSelectedGroup() || group.isEmpty() || group != book.selectedGroup())
        return failedResult<Result>(Result::Outcome::NoGroup);

    std::optional<QByteArray> bytes;
    if (std::optional<Result> failure = readWhole(path, bytes))
        return *failure;

    const Reading reading = readingOf(*bytes);
    BadLines badLines = BadLines::Replace;
    if (reading.badLines > 0) {
        const std::optional<BadLines> answer = questions.badLines ? questions.badLines(reading) : std::nullopt;
        if (!answer)
            return failedResult<Result>(Result::Outcome::Cancelled);
        badLines = *answer;
    }

    Result result;
    LineReader reader(*bytes, reading);
    RecordJoiner records(linesOf(reader, badLines, result.skipped), choices.separator, choices.column,
                         sampleFieldCount(*bytes, reading, choices.separator));
    Collected collected;
    collected.imported.bytes.reserve(reading.end - reading.start);
    DoubtfulCheck doubtful(book);
    collect(records, choices, doubtful, collected, result.skipped, pause);
    bytes.reset();  // the file's bytes are no longer needed

    const Unkept* unkept = settleDoubtful(questions, doubtful.lines, collected, result.skipped);
    if (!unkept)
        return failedResult<Result>(Result::Outcome::Cancelled);
    if (unkept->holding > 0) {
        if (!questions.unkept
            || !questions.unkept(unkept->holding, collected.imported.size(), unkept->characters.named()))
            return failedResult<Result>(Result::Outcome::Cancelled);
    }
    if (std::optional<Result> failure = writeImported(book, group, collected.imported))
        return *failure;
    result.imported = collected.imported.size();
    return result;
}

}  // namespace csvimport
