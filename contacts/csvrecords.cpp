#include "contacts/csvrecords.h"

#include "base/csvfield.h"

#include <QStringView>

#include <algorithm>
#include <map>

namespace csvimport {
namespace {

constexpr QChar kQuote = QLatin1Char('"');

// At most this many records are looked at for the separator and the number of fields.
constexpr qsizetype kSampleRecords = 10;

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

bool holdsDigit(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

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
    RecordJoiner records(pullFrom(lines), separator, 0, 0);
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

}  // namespace

RecordJoiner::RecordJoiner(Pull pull, QChar separator, qsizetype phoneField, qsizetype fields)
    : m_pull(std::move(pull))
    , m_separator(separator)
    , m_phoneField(phoneField)
    , m_fields(fields)
{}

bool RecordJoiner::next(QString& record)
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

bool RecordJoiner::looksLikeRecord(const QString& line) const
{
    if (m_fields <= 0)
        return false;
    const QStringList fields = parseFields(line, m_separator);
    return fields.size() == m_fields && m_phoneField < fields.size() && holdsDigit(fields.at(m_phoneField));
}

QStringList joinRecords(const QStringList& lines, QChar separator, PhoneColumn column, qsizetype fields)
{
    QStringList records;
    records.reserve(lines.size());
    RecordJoiner joiner(pullFrom(lines), separator, column == PhoneColumn::First ? 0 : 1, fields);
    QString record;
    while (joiner.next(record))
        records.append(record);
    return records;
}

qsizetype fieldCount(const QStringList& lines, QChar separator)
{
    RecordJoiner joiner(pullFrom(lines), separator, 0, 0);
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

QStringList splitFields(QStringView record, QChar separator) { return parseFields(record, separator); }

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
}  // namespace csvimport
