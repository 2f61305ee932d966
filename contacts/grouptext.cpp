#include "contacts/grouptext.h"

#include "contacts/codepage.h"
#include "contacts/inidocument.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace grouptext {
namespace {

inline bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// A line of the text, trimmed as the reader trims it.
struct Line {
    const char* begin;
    const char* end;
};

// Walks the text's lines as IniDocument::parse does: CR LF, lone CR or lone LF end a
// line; blank lines and comments are left out.
class Lines {
public:
    Lines(const char* from, const char* to)
        : m_p(from)
        , m_end(to)
    {}
    bool next(Line& line)
    {
        while (m_p < m_end) {
            const char* lineEnd = m_p;
            while (lineEnd < m_end && *lineEnd != '\r' && *lineEnd != '\n')
                ++lineEnd;
            const char* after = lineEnd;
            if (after < m_end)
                after += (*after == '\r' && after + 1 < m_end && after[1] == '\n') ? 2 : 1;
            const char* b = m_p;
            const char* e = lineEnd;
            m_p = after;
            while (b < e && isBlank(*b))
                ++b;
            while (e > b && isBlank(e[-1]))
                --e;
            if (b == e || *b == ';')
                continue;
            line = {b, e};
            return true;
        }
        return false;
    }
    const char* position() const { return m_p; }

private:
    const char* m_p;
    const char* m_end;
};

bool isHeader(const Line& l) { return *l.begin == '[' && l.end[-1] == ']' && l.end - l.begin >= 2; }

Line trimmed(const char* b, const char* e)
{
    while (b < e && isBlank(*b))
        ++b;
    while (e > b && isBlank(e[-1]))
        --e;
    return {b, e};
}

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

Scan scan(const QByteArray& raw)
{
    Scan s;
    const char* begin = raw.constData();
    const char* end = begin + raw.size();
    if (const void* nul = std::memchr(begin, 0, size_t(raw.size())))
        end = static_cast<const char*>(nul);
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
            continue;
        }
        if (!current)
            continue;
        const auto* eq = static_cast<const char*>(std::memchr(l.begin, '=', size_t(l.end - l.begin)));
        if (!eq)
            continue;
        const Line name = trimmed(l.begin, eq);
        if (isKey(name, "TELEFON", 7)) {
            current->phoneLine = l.begin;
        } else if (isKey(name, "FIO", 3)) {
            current->fioLine = l.begin;
        } else if (isKey(name, "CHECKED", 7)) {
            current->tickLine = l.begin;
            const Line value = trimmed(eq + 1, l.end);
            const auto number = iniToInt(QByteArray::fromRawData(value.begin, value.end - value.begin));
            current->checked = number && *number != 0;
        }
    }

    // Each section shows the last section of its name: names are matched regardless of
    // letter case, through a table of the sections seen from the end.
    const auto count = qsizetype(s.sections.size());
    size_t size = 16;
    while (size < size_t(count) * 2)
        size *= 2;
    std::vector<qint32> table(size, -1);
    for (qsizetype i = count - 1; i >= 0; --i) {
        Section& sec = s.sections[size_t(i)];
        size_t slot = nameHash(sec.nameBegin, sec.nameEnd) & (size - 1);
        for (;;) {
            const qint32 other = table[slot];
            if (other < 0) {
                table[slot] = qint32(i);
                sec.shows = qint32(i);
                break;
            }
            if (sameName(s.sections[size_t(other)], sec)) {
                sec.shows = other;
                break;
            }
            slot = (slot + 1) & (size - 1);
        }
    }
    for (qsizetype i = 0; i < count; ++i) {
        Section& shown = s.sections[size_t(s.sections[size_t(i)].shows)];
        if (shown.firstRow < 0)
            shown.firstRow = qint32(i);
    }
    return s;
}

void append(QByteArray& out, const char* b, const char* e) { out.append(b, e - b); }

// The text as the sections are written, the ticks of the sections `ticked` accepts set
// to 0 or 1; each section's places go to *places when given (indexed by section).
template<typename Ticked>
QByteArray write(const QByteArray& raw, const Scan& s, Ticked ticked, std::vector<Place>* places)
{
    QByteArray out;
    // Room for a "Checked=0" line more per section; pages never written are never used.
    out.reserve(raw.size() + qsizetype(s.sections.size()) * 13 + 16);
    if (places)
        places->resize(s.sections.size());
    for (size_t i = 0; i < s.sections.size(); ++i) {
        const Section& sec = s.sections[i];
        const bool tick = sec.shows == qint32(i) && ticked(sec);
        Place* place = places ? &(*places)[i] : nullptr;
        out.append('[');
        append(out, sec.nameBegin, sec.nameEnd);
        out.append("]\r\n");
        Lines lines(sec.bodyBegin, sec.bodyEnd);
        Line l{};
        while (lines.next(l)) {
            const auto* eq = static_cast<const char*>(std::memchr(l.begin, '=', size_t(l.end - l.begin)));
            if (!eq) {
                append(out, l.begin, l.end);
                out.append("\r\n");
                continue;
            }
            const Line name = trimmed(l.begin, eq);
            const Line value = trimmed(eq + 1, l.end);
            append(out, name.begin, name.end);
            out.append('=');
            if (l.begin == sec.tickLine && tick) {
                if (place)
                    place->tickAt = out.size();
                out.append(sec.checked ? '1' : '0');
            } else {
                if (place && l.begin == sec.phoneLine) {
                    place->phoneAt = out.size();
                    place->phoneLen = qint32(value.end - value.begin);
                } else if (place && l.begin == sec.fioLine) {
                    place->fioAt = out.size();
                    place->fioLen = qint32(value.end - value.begin);
                }
                append(out, value.begin, value.end);
            }
            out.append("\r\n");
        }
        if (tick && !sec.tickLine) {
            out.append("Checked=");
            if (place)
                place->tickAt = out.size();
            out.append(sec.checked ? "1\r\n" : "0\r\n");
        }
        out.append("\r\n");
    }
    return out;
}

}  // namespace

Text read(const QByteArray& raw)
{
    const Scan s = scan(raw);
    std::vector<Place> ofSection;
    Text text;
    text.bytes = write(raw, s, [](const Section&) { return true; }, &ofSection);
    if (text.bytes == raw) {
        text.bytes = raw;  // one buffer, not two alike
        text.asRead = true;
    }
    text.places.reserve(qsizetype(s.sections.size()));
    for (size_t i = 0; i < s.sections.size(); ++i) {
        const auto shown = size_t(s.sections[i].shows);
        Place p = ofSection[shown];
        p.section = qint32(shown);
        p.checked = s.sections[shown].checked;
        text.places.append(p);
    }
    return text;
}

QByteArray ticksWritten(const QByteArray& raw, qsizetype count)
{
    const Scan s = scan(raw);
    return write(raw, s, [count](const Section& sec) { return sec.firstRow < count; }, nullptr);
}

bool rewritten(qsizetype count, const std::function<Values(qsizetype)>& values, QByteArray* text,
               QList<Place>* places)
{
    QByteArray out;
    // About what the program's own files take per contact; a longer list grows the text.
    out.reserve(count * 80);
    if (places) {
        places->clear();
        places->reserve(count);
    }
    char number[24];
    for (qsizetype i = 0; i < count; ++i) {
        const Values v = values(i);
        for (const QByteArray* value : {&v.phone, &v.fio}) {
            if (std::memchr(value->constData(), '\r', size_t(value->size()))
                || std::memchr(value->constData(), '\n', size_t(value->size()))
                || std::memchr(value->constData(), '\0', size_t(value->size())))
                return false;
        }
        Place p;
        const auto digits = std::to_chars(number, number + sizeof number, i + 1);
        out.append('[').append(number, digits.ptr - number).append("]\r\nTelefon=");
        p.phoneAt = out.size();
        p.phoneLen = qint32(v.phone.size());
        out.append(v.phone).append("\r\nFio=");
        p.fioAt = out.size();
        p.fioLen = qint32(v.fio.size());
        out.append(v.fio).append("\r\nChecked=");
        p.tickAt = out.size();
        out.append(v.checked ? "1\r\n\r\n" : "0\r\n\r\n");
        p.section = qint32(i);
        p.checked = v.checked;
        if (places)
            places->append(p);
    }
    *text = std::move(out);
    return true;
}

}  // namespace grouptext
