#include "base/inidocument.h"

#include "base/codepage.h"
#include "base/fileerror.h"
#include "base/fileio.h"
#include "base/inilines.h"

#include <QDir>

#include <optional>

namespace {

using inilines::isBlank;

// A view into the document's own text: no copy.
QByteArray trimmed(const char* begin, const char* end)
{
    const inilines::Line l = inilines::trimmed(begin, end);
    return QByteArray::fromRawData(l.begin, l.end - l.begin);
}

// Names and values that come from outside are copied unless they own their bytes, so
// a document never points into memory it doesn't hold.
bool ownsItsBytes(const QByteArray& bytes)
{
    // A view (fromRawData) or a literal has no allocation of its own behind it.
    return const_cast<QByteArray&>(bytes).data_ptr().isMutable();
}

QByteArray owned(const QByteArray& bytes)
{
    return bytes.isEmpty() || ownsItsBytes(bytes) ? bytes : QByteArray(bytes.constData(), bytes.size());
}

QByteArray upperKey(const QByteArray& name)
{
    qsizetype i = 0;
    while (i < name.size()
           && codepage::upper(static_cast<unsigned char>(name[i])) == static_cast<unsigned char>(name[i]))
        ++i;
    if (i == name.size())
        return name;  // numbers, mostly: nothing to upper-case, nothing to copy
    QByteArray key(name.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < name.size(); ++i)
        key[i] = char(codepage::upper(static_cast<unsigned char>(name[i])));
    return key;
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (codepage::upper(static_cast<unsigned char>(a[i])) != codepage::upper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A line break or NUL inside a name or value would end its line early when written.
bool holdsLineEnd(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (c == '\r' || c == '\n' || c == '\0')
            return true;
    }
    return false;
}

// What the first byte after leading blanks is, or 0 for none.
char firstNonBlank(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (!isBlank(c))
            return c;
    }
    return 0;
}

// The last byte above 32, or 0.
char lastNonBlank(const QByteArray& bytes)
{
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        if (!isBlank(bytes[i]))
            return bytes[i];
    }
    return 0;
}

// Whether an entry is written as a line that reads back as the same entry.
bool safeEntry(const IniDocument::Entry& e)
{
    if (holdsLineEnd(e.value))
        return false;
    if (e.hasEquals) {
        // "name=value": a name with "=" would split elsewhere, one starting with ";" would
        // make a comment, and the whole line must not read as a section header.
        const char first = firstNonBlank(e.name);
        if (holdsLineEnd(e.name) || e.name.contains('=') || first == ';')
            return false;
        return !(first == '[' && lastNonBlank(e.value) == ']');
    }
    // A line kept as it is: no "=", no comment, no section header, not empty.
    const QByteArray line = trimmed(e.value.constData(), e.value.constData() + e.value.size());
    return !line.isEmpty() && !line.contains('=') && line[0] != ';'
        && !(line.size() >= 2 && line[0] == '[' && line[line.size() - 1] == ']');
}

// Index of the last entry of that name in a section, or -1.
qsizetype findEntry(const IniDocument::Section& section, const QByteArray& key)
{
    for (qsizetype i = section.entries.size() - 1; i >= 0; --i) {
        const IniDocument::Entry& e = section.entries[i];
        if (e.hasEquals && sameName(e.name, key))
            return i;
    }
    return -1;
}

}  // namespace

std::optional<qint32> iniToInt(const QByteArray& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > qint64(1) << 32)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

IniDocument IniDocument::parse(const QByteArray& text)
{
    IniDocument doc;
    // Hold the text itself: a view of someone else's bytes is copied once.
    doc.m_text = owned(text);
    const char* p = doc.m_text.constData();
    qsizetype n = doc.m_text.size();
    if (const void* nul = std::memchr(p, 0, size_t(n)))
        n = static_cast<const char*>(nul) - p;  // a NUL byte ends the text
    const char* const end = p + n;
    p = inilines::afterByteOrderMark(p, end);
    Section* current = nullptr;
    inilines::Lines lines(p, end);
    inilines::Line line{};
    while (lines.next(line)) {
        const char* const b = line.begin;
        const char* const e = line.end;
        if (inilines::isHeader(line)) {
            current = &doc.appendSectionView(trimmed(b + 1, e - 1));
            continue;
        }
        if (!current)
            continue;
        if (const void* eq = std::memchr(b, '=', size_t(e - b))) {
            const char* at = static_cast<const char*>(eq);
            current->entries.append(Entry{trimmed(b, at), trimmed(at + 1, e), true});
        } else {
            current->entries.append(Entry{QByteArray(), QByteArray::fromRawData(b, e - b), false});
        }
    }
    return doc;
}

QByteArray IniDocument::serialize() const
{
    qsizetype size = 0;
    for (const Section& s : m_sections) {
        size += s.name.size() + 4 + 2;
        for (const Entry& e : s.entries)
            size += e.name.size() + e.value.size() + 3;
    }
    QByteArray out;
    out.reserve(size);
    for (const Section& s : m_sections) {
        if (holdsLineEnd(s.name))
            throw UnsafeText();
        out.append('[').append(s.name).append("]\r\n");
        for (const Entry& e : s.entries) {
            if (!safeEntry(e))
                throw UnsafeText();
            if (e.hasEquals)
                out.append(e.name).append('=');
            out.append(e.value).append("\r\n");
        }
        out.append("\r\n");
    }
    return out;
}

qsizetype IniDocument::findSection(const QByteArray& name) const { return m_lastByName.value(upperKey(name), -1); }

bool IniDocument::hasKey(const QByteArray& section, const QByteArray& key) const
{
    const qsizetype s = findSection(section);
    return s >= 0 && findEntry(m_sections[s], key) >= 0;
}

const QByteArray* IniDocument::findValue(qsizetype sectionIndex, const QByteArray& key) const
{
    if (sectionIndex < 0 || sectionIndex >= m_sections.size())
        return nullptr;
    const Section& s = m_sections[sectionIndex];
    const qsizetype e = findEntry(s, key);
    return e < 0 ? nullptr : &s.entries[e].value;
}

std::optional<QByteArray> IniDocument::valueAt(qsizetype sectionIndex, const QByteArray& key) const
{
    const QByteArray* v = findValue(sectionIndex, key);
    if (!v)
        return std::nullopt;
    return QByteArray(v->constData(), v->size());
}

std::optional<QByteArray> IniDocument::value(const QByteArray& section, const QByteArray& key) const
{
    return valueAt(findSection(section), key);
}

QString IniDocument::readString(const QByteArray& section, const QByteArray& key, const QString& fallback) const
{
    const auto v = value(section, key);
    return v ? codepage::toUnicode(*v) : fallback;
}

bool IniDocument::readBool(const QByteArray& section, const QByteArray& key, bool fallback) const
{
    const auto v = value(section, key);
    if (!v)
        return fallback;
    const auto number = iniToInt(*v);
    return number ? *number != 0 : fallback;
}

void IniDocument::setValue(const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    const qsizetype s = findSection(section);
    Section& target = s >= 0 ? m_sections[s] : appendSection(section);
    const qsizetype e = findEntry(target, key);
    if (e >= 0)
        target.entries[e].value = owned(value);
    else
        target.entries.append(Entry{owned(key), owned(value), true});
}

void IniDocument::writeString(const QByteArray& section, const QByteArray& key, const QString& value)
{
    setValue(section, key, codepage::fromUnicode(value));
}

IniDocument::Section& IniDocument::appendSection(const QByteArray& name) { return appendSectionView(owned(name)); }

IniDocument::Section& IniDocument::appendSectionView(const QByteArray& name)
{
    m_sections.append(Section{name, {}});
    m_lastByName.insert(upperKey(name), m_sections.size() - 1);
    return m_sections.last();
}

namespace inifile {

IniDocument read(const QString& path)
{
    const std::optional<QByteArray> bytes = fileio::read(path);
    return bytes ? IniDocument::parse(*bytes) : IniDocument();
}

FileError unsafeTextError(const QString& path)
{
    return FileError(QDir::toNativeSeparators(path),
                     QStringLiteral("Текст содержит перевод строки или другой недопустимый символ; "
                                    "файл не изменён."));
}

void write(const QString& path, const IniDocument& doc, std::optional<fileio::Stamp>* written)
{
    QByteArray bytes;
    try {
        bytes = doc.serialize();
    } catch (const IniDocument::UnsafeText&) {
        // Whoever asked: a line break inside a value would add sections or entries that
        // mask real ones, so nothing is written at all.
        throw unsafeTextError(path);
    }
    fileio::saveAtomically(path, bytes, written);
}

}  // namespace inifile
