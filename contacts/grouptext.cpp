#include "contacts/grouptext.h"

#include "base/codepage.h"
#include "base/hugepages.h"
#include "base/inidocument.h"
#include "base/inilines.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <vector>

namespace grouptext {
namespace {

using inilines::isHeader;
using inilines::Line;
using inilines::Lines;
using inilines::trimmed;

// Whether a name is this key regardless of letter case; keys are upper-case Latin.
bool isKey(const Line& name, const char* upperKey, qsizetype keyLen)
{
    if (name.end - name.begin != keyLen)
        return false;
    for (qsizetype i = 0; i < keyLen; ++i) {
        if (codepage::upper(static_cast<unsigned char>(name.begin[i])) != static_cast<unsigned char>(upperKey[i]))
            return false;
    }
    return true;
}

// What the reader finds in one section: where its name and body lie, and the lines of
// the last Telefon, Fio and Checked entries (-1: none).
struct Section {
    const char* nameBegin;
    const char* nameEnd;
    const char* bodyBegin;
    const char* bodyEnd;
    const char* phoneLine = nullptr;
    const char* fioLine = nullptr;
    const char* tickLine = nullptr;
    bool checked = false;
    qint32 shows = -1;     // the section of the same name whose values it shows (the last)
    qint32 firstRow = -1;  // for a shown section: the first row that shows it
};

struct Scan {
    std::vector<Section> sections;
    bool tooLong = false;  // a phone or full name longer than allowed, or too many sections
};

quint32 nameHash(const char* b, const char* e)
{
    quint32 h = 2166136261u;
    for (; b < e; ++b)
        h = (h ^ codepage::upper(static_cast<unsigned char>(*b))) * 16777619u;
    return h;
}

bool sameName(const Section& a, const Section& b)
{
    if (a.nameEnd - a.nameBegin != b.nameEnd - b.nameBegin)
        return false;
    for (const char *x = a.nameBegin, *y = b.nameBegin; x < a.nameEnd; ++x, ++y) {
        if (codepage::upper(static_cast<unsigned char>(*x)) != codepage::upper(static_cast<unsigned char>(*y)))
            return false;
    }
    return true;
}

// Takes in one entry line of the current section: the last Telefon, Fio and Checked lines
// are kept. False when a phone or full name is longer than maxValueBytes.
bool takeEntry(Section& current, const Line& l, qint64 maxValueBytes)
{
    const auto* eq = static_cast<const char*>(std::memchr(l.begin, '=', size_t(l.end - l.begin)));
    if (!eq)
        return true;
    const Line name = trimmed(l.begin, eq);
    const Line value = trimmed(eq + 1, l.end);
    const bool phone = isKey(name, "TELEFON", 7);
    if (phone || isKey(name, "FIO", 3)) {
        (phone ? current.phoneLine : current.fioLine) = l.begin;
        return value.end - value.begin <= maxValueBytes;
    }
    if (isKey(name, "CHECKED", 7)) {
        current.tickLine = l.begin;
        const auto number = iniToInt(QByteArray::fromRawData(value.begin, value.end - value.begin));
        current.checked = number && *number != 0;
    }
    return true;
}

// The sections of the text from begin to end, each with its last Telefon, Fio and Checked.
void findSections(Scan& s, const char* begin, const char* end, qint64 maxValueBytes)
{
    // At most one section per '[': room for all of them at once, no copies on the way.
    size_t brackets = 0;
    for (const char* b = begin; (b = static_cast<const char*>(std::memchr(b, '[', size_t(end - b)))); ++b)
        ++brackets;
    s.sections.reserve(brackets);
    hugepages::prefer(s.sections.data(), qsizetype(brackets) * qsizetype(sizeof(Section)));
    Lines lines(begin, end);
    Line l{};
    Section* current = nullptr;
    while (lines.next(l)) {
        if (isHeader(l)) {
            if (current)
                current->bodyEnd = l.begin;
            const Line name = trimmed(l.begin + 1, l.end - 1);
            s.sections.push_back(Section{name.begin, name.end, lines.position(), end});
            current = &s.sections.back();
        } else if (current && !takeEntry(*current, l, maxValueBytes)) {
            s.tooLong = true;
        }
    }
}

// Each section shows the last section of its name: names are matched regardless of
// letter case, through a table of the sections seen from the end.
void findShownSections(Scan& s)
{
    const auto count = qsizetype(s.sections.size());
    size_t size = 16;
    while (size < size_t(count) * 2)
        size *= 2;
    std::vector<qint32> table;
    table.reserve(size);
    hugepages::prefer(table.data(), qsizetype(size) * qsizetype(sizeof(qint32)));
    table.assign(size, -1);
    for (qsizetype i = count - 1; i >= 0; --i) {
        Section& sec = s.sections[size_t(i)];
        size_t slot = nameHash(sec.nameBegin, sec.nameEnd) & (size - 1);
        while (table[slot] >= 0 && !sameName(s.sections[size_t(table[slot])], sec))
            slot = (slot + 1) & (size - 1);
        if (table[slot] < 0)
            table[slot] = qint32(i);
        sec.shows = table[slot];
    }
    for (qsizetype i = 0; i < count; ++i) {
        Section& shown = s.sections[size_t(s.sections[size_t(i)].shows)];
        if (shown.firstRow < 0)
            shown.firstRow = qint32(i);
    }
}

Scan scan(const QByteArray& raw, qint64 maxValueBytes = kMaxValueBytes)
{
    Scan s;
    const char* begin = raw.constData();
    const char* end = begin + raw.size();
    if (const void* nul = std::memchr(begin, 0, size_t(raw.size())))
        end = static_cast<const char*>(nul);
    findSections(s, inilines::afterByteOrderMark(begin, end), end, maxValueBytes);
    // Rows are counted in 32 bits as well.
    if (s.sections.size() >= size_t(std::numeric_limits<qint32>::max()))
        s.tooLong = true;
    if (s.tooLong)
        s.sections.clear();
    else
        findShownSections(s);
    return s;
}

// Where the text is written: into a new buffer...
class Appender {
public:
    explicit Appender(qsizetype reserve)
    {
        m_out.reserve(reserve);
        hugepages::prefer(m_out.constData(), m_out.capacity());
    }
    qsizetype size() const { return m_out.size(); }
    bool same() const { return true; }
    void put(const char* b, const char* e) { m_out.append(b, e - b); }
    void put(const char* text) { m_out.append(text); }
    void put(char c) { m_out.append(c); }
    QByteArray take() { return std::move(m_out); }

private:
    QByteArray m_out;
};

// ...or against the bytes read, to learn without a copy that the file holds it already.
class Comparer {
public:
    explicit Comparer(const QByteArray& raw)
        : m_start(raw.constData())
        , m_at(m_start)
        , m_end(m_start + raw.size())
    {}
    qsizetype size() const { return m_at - m_start; }
    bool same() const { return m_same; }
    bool whole() const { return m_same && m_at == m_end; }
    void put(const char* b, const char* e)
    {
        const auto n = e - b;
        if (m_same && m_end - m_at >= n && std::memcmp(m_at, b, size_t(n)) == 0)
            m_at += n;
        else
            m_same = false;
    }
    void put(const char* text) { put(text, text + std::strlen(text)); }
    void put(char c) { put(&c, &c + 1); }

private:
    const char* m_start;
    const char* m_at;
    const char* m_end;
    bool m_same = true;
};

// Writes one entry line of a section as the document writes it; with `tick`, the
// section's Checked line gets its 0 or 1. The places of the values and the tick go to
// *place when given.
template <typename Sink>
void writeEntry(Sink& out, const Section& sec, const Line& l, bool tick, Place* place)
{
    const auto* eq = static_cast<const char*>(std::memchr(l.begin, '=', size_t(l.end - l.begin)));
    if (!eq) {
        out.put(l.begin, l.end);
        out.put("\r\n");
        return;
    }
    const Line name = trimmed(l.begin, eq);
    const Line value = trimmed(eq + 1, l.end);
    out.put(name.begin, name.end);
    out.put('=');
    if (l.begin == sec.tickLine && tick) {
        if (place)
            place->tickAt = out.size();
        out.put(sec.checked ? '1' : '0');
    } else {
        if (place && l.begin == sec.phoneLine) {
            place->phoneAt = out.size();
            place->phoneLen = qint32(value.end - value.begin);
        } else if (place && l.begin == sec.fioLine) {
            place->fioAt = out.size();
            place->fioLen = qint32(value.end - value.begin);
        }
        out.put(value.begin, value.end);
    }
    out.put("\r\n");
}

// Writes one section as the document writes it: its header, its lines, a Checked line at
// its end when `tick` asks for one it lacks, and the empty line after it.
template <typename Sink>
void writeSection(Sink& out, const Section& sec, bool tick, Place* place)
{
    out.put('[');
    out.put(sec.nameBegin, sec.nameEnd);
    out.put("]\r\n");
    Lines lines(sec.bodyBegin, sec.bodyEnd);
    Line l{};
    while (lines.next(l))
        writeEntry(out, sec, l, tick, place);
    if (tick && !sec.tickLine) {
        out.put("Checked=");
        if (place)
            place->tickAt = out.size();
        out.put(sec.checked ? "1\r\n" : "0\r\n");
    }
    out.put("\r\n");
}

// Writes the text as the sections are written, the ticks of the sections `ticked`
// accepts set to 0 or 1; each section's place goes to places[section] when given. Stops
// early when the sink finds a difference.
template <typename Sink, typename Ticked>
void write(Sink& out, const Scan& s, Ticked ticked, Place* places)
{
    for (size_t i = 0; i < s.sections.size() && out.same(); ++i) {
        const Section& sec = s.sections[i];
        writeSection(out, sec, sec.shows == qint32(i) && ticked(sec), places ? places + i : nullptr);
    }
}

// Writes a section with its last Telefon and Fio lines holding the new values; one it
// lacks is added at its end, Fio first.
void writeEditedSection(Appender& out, const Section& sec, const QByteArray& phone, const QByteArray& fio)
{
    out.put('[');
    out.put(sec.nameBegin, sec.nameEnd);
    out.put("]\r\n");
    Lines lines(sec.bodyBegin, sec.bodyEnd);
    Line l{};
    while (lines.next(l)) {
        if (l.begin != sec.phoneLine && l.begin != sec.fioLine) {
            writeEntry(out, sec, l, false, nullptr);
            continue;
        }
        const auto* eq = static_cast<const char*>(std::memchr(l.begin, '=', size_t(l.end - l.begin)));
        const Line name = trimmed(l.begin, eq);
        const QByteArray& value = l.begin == sec.phoneLine ? phone : fio;
        out.put(name.begin, name.end);
        out.put('=');
        out.put(value.cbegin(), value.cend());
        out.put("\r\n");
    }
    const auto add = [&out](const char* key, const QByteArray& value) {
        out.put(key);
        out.put(value.cbegin(), value.cend());
        out.put("\r\n");
    };
    if (!sec.fioLine)
        add("Fio=", fio);
    if (!sec.phoneLine)
        add("Telefon=", phone);
    out.put("\r\n");
}

// The name of a section added after the others: the greatest decimal section number plus
// one; names that are not numbers (nor those with a sign) don't count, and it never names
// a section that exists.
QByteArray nextSectionName(const Scan& s)
{
    qulonglong next = 1;
    for (const Section& sec : s.sections) {
        const auto name = QByteArray::fromRawData(sec.nameBegin, sec.nameEnd - sec.nameBegin);
        bool ok = false;
        const qulonglong number = name.toULongLong(&ok, 10);
        if (ok && number < std::numeric_limits<qulonglong>::max() && number + 1 > next && !name.startsWith('+'))
            next = number + 1;
    }
    const auto taken = [&s](const QByteArray& name) {
        return std::any_of(s.sections.cbegin(), s.sections.cend(), [&name](const Section& sec) {
            return QByteArray::fromRawData(sec.nameBegin, sec.nameEnd - sec.nameBegin) == name;
        });
    };
    while (taken(QByteArray::number(next)))
        ++next;
    return QByteArray::number(next);
}

// Room for a "Checked=0" line more per section; pages never written are never used.
qsizetype roomFor(const QByteArray& raw, const Scan& s) { return raw.size() + qsizetype(s.sections.size()) * 13 + 16; }

}  // namespace

Text read(const QByteArray& raw, qint64 maxValueBytes)
{
    const Scan s = scan(raw, maxValueBytes);
    Text text;
    if (s.tooLong) {
        text.tooLong = true;
        return text;
    }
    const auto count = qsizetype(s.sections.size());
    text.places.reserve(count);
    hugepages::prefer(text.places.constData(), count * qsizetype(sizeof(Place)));
    text.places.resize(count);
    const auto all = [](const Section&) { return true; };
    // A file the program wrote holds this text already: it is kept, not copied.
    Comparer asRead(raw);
    write(asRead, s, all, text.places.data());
    if (asRead.whole()) {
        text.bytes = raw;
        text.asRead = true;
    } else {
        Appender out(roomFor(raw, s));
        write(out, s, all, text.places.data());
        text.bytes = out.take();
    }
    // A row shows the last section of its name, which comes after it or is its own.
    for (qsizetype i = 0; i < count; ++i) {
        const qint32 shown = s.sections[size_t(i)].shows;
        Place& p = text.places[i];
        if (shown != qint32(i))
            p = text.places[shown];
        p.section = shown;
        p.checked = s.sections[size_t(shown)].checked;
    }
    return text;
}

QString tooLongReason()
{
    return QStringLiteral(
        "В файле есть телефон или ФИО длиной 2 ГБ и более, или больше 2 147 483 646 "
        "контактов: такой файл группы не открывается.");
}

QByteArray ticksWritten(const QByteArray& raw, qsizetype count)
{
    const Scan s = scan(raw);
    Appender out(roomFor(raw, s));
    write(
        out, s, [count](const Section& sec) { return sec.firstRow < count; }, nullptr);
    return out.take();
}

Change edited(const QByteArray& raw, qsizetype section, const QByteArray& phone, const QByteArray& fio)
{
    const Scan s = scan(raw);
    Change change;
    change.tooLong = s.tooLong;
    if (s.tooLong || section < 0 || section >= qsizetype(s.sections.size()))
        return change;
    // The section whose values that contact shows takes them.
    const auto target = size_t(s.sections[size_t(section)].shows);
    Appender out(raw.size() + phone.size() + fio.size() + 32);
    for (size_t i = 0; i < s.sections.size(); ++i) {
        if (i == target)
            writeEditedSection(out, s.sections[i], phone, fio);
        else
            writeSection(out, s.sections[i], false, nullptr);
    }
    change.bytes = out.take();
    change.made = true;
    return change;
}

Change appended(const QByteArray& raw, const QByteArray& phone, const QByteArray& fio)
{
    const Scan s = scan(raw);
    Change change;
    change.tooLong = s.tooLong;
    if (s.tooLong)
        return change;
    Appender out(raw.size() + phone.size() + fio.size() + 64);
    write(
        out, s, [](const Section&) { return false; }, nullptr);
    out.put('[');
    const QByteArray name = nextSectionName(s);
    out.put(name.cbegin(), name.cend());
    out.put("]\r\nTelefon=");
    out.put(phone.cbegin(), phone.cend());
    out.put("\r\nFio=");
    out.put(fio.cbegin(), fio.cend());
    out.put("\r\n\r\n");
    change.bytes = out.take();
    change.made = true;
    return change;
}

bool holdsLineEnd(const QByteArray& value)
{
    return std::any_of(value.cbegin(), value.cend(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

namespace {

// Copies n bytes at `at`, which has room for them, and returns what follows.
char* put(char* at, const char* bytes, size_t n)
{
    std::memcpy(at, bytes, n);
    return at + n;
}

template <size_t N>
char* put(char* at, const char (&literal)[N])
{
    return put(at, literal, N - 1);
}

}  // namespace

bool rewritten(qsizetype count, const std::function<Values(qsizetype)>& values, QByteArray* text, QList<Place>* places)
{
    // Written straight into the buffer: about what the program's own files take per
    // contact at first, twice as much whenever a contact would not fit.
    QByteArray out(std::max<qsizetype>(count * 80, 256), Qt::Uninitialized);
    hugepages::prefer(out.constData(), out.size());
    char* at = out.data();
    if (places) {
        places->clear();
        places->reserve(count);
        hugepages::prefer(places->constData(), count * qsizetype(sizeof(Place)));
    }
    for (qsizetype i = 0; i < count; ++i) {
        const Values v = values(i);
        if (!v.plain && (holdsLineEnd(v.phone) || holdsLineEnd(v.fio)))
            return false;
        const qsizetype need = v.phone.size() + v.fio.size() + 64;
        if (out.size() - (at - out.constData()) < need) {
            const qsizetype used = at - out.constData();
            out.resize(std::max(out.size() * 2, used + need));
            at = out.data() + used;
        }
        const char* const start = out.constData();
        Place p;
        at = put(at, "[");
        at = std::to_chars(at, at + 24, i + 1).ptr;
        at = put(at, "]\r\nTelefon=");
        p.phoneAt = at - start;
        p.phoneLen = qint32(v.phone.size());
        at = put(at, v.phone.constData(), size_t(v.phone.size()));
        at = put(at, "\r\nFio=");
        p.fioAt = at - start;
        p.fioLen = qint32(v.fio.size());
        at = put(at, v.fio.constData(), size_t(v.fio.size()));
        at = put(at, "\r\nChecked=");
        p.tickAt = at - start;
        at = put(at, v.checked ? "1\r\n\r\n" : "0\r\n\r\n");
        p.section = qint32(i);
        p.checked = v.checked;
        if (places)
            places->append(p);
    }
    out.truncate(at - out.constData());
    *text = std::move(out);
    return true;
}

struct ContactsHash::State {
    crypto_onetimeauth_state poly;
};

ContactsHash::ContactsHash()
{
    // Also picks the fastest code the processor runs; cheap once done.
    if (sodium_init() < 0)
        qFatal("libsodium cannot start");
    QByteArray key(crypto_onetimeauth_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    start(key);
}

ContactsHash::ContactsHash(const QByteArray& fingerprint)
{
    if (sodium_init() < 0)
        qFatal("libsodium cannot start");
    QByteArray key = fingerprint.left(crypto_onetimeauth_KEYBYTES);
    // Another form: any key does, the result differs from it in length.
    if (fingerprint.size() != crypto_onetimeauth_KEYBYTES + crypto_onetimeauth_BYTES)
        key = QByteArray(crypto_onetimeauth_KEYBYTES, '\0');
    start(key);
}

ContactsHash::~ContactsHash() = default;

void ContactsHash::start(const QByteArray& key)
{
    m_key = key;
    m_state = std::make_unique<State>();
    crypto_onetimeauth_init(&m_state->poly, reinterpret_cast<const unsigned char*>(m_key.constData()));
    m_piece.reserve(kPiece + 512);
}

void ContactsHash::add(QByteArrayView phone, QByteArrayView fio)
{
    // NUL ends a text: no value holds one, so it parts them unmistakably.
    m_piece.append(phone);
    m_piece.append('\0');
    m_piece.append(fio);
    m_piece.append('\0');
    if (m_piece.size() >= kPiece)
        flush();
}

void ContactsHash::flush()
{
    crypto_onetimeauth_update(&m_state->poly, reinterpret_cast<const unsigned char*>(m_piece.constData()),
                              quint64(m_piece.size()));
    m_piece.clear();
}

QByteArray ContactsHash::result()
{
    flush();
    QByteArray tag(crypto_onetimeauth_BYTES, Qt::Uninitialized);
    crypto_onetimeauth_final(&m_state->poly, reinterpret_cast<unsigned char*>(tag.data()));
    return m_key + tag;
}

bool contactsMatch(const Text& text, const QByteArray& fingerprint)
{
    ContactsHash hash(fingerprint);
    for (const Place& p : text.places)
        hash.add(QByteArrayView(text.bytes.constData() + p.phoneAt, p.phoneLen),
                 QByteArrayView(text.bytes.constData() + p.fioAt, p.fioLen));
    return hash.result() == fingerprint;
}

}  // namespace grouptext
