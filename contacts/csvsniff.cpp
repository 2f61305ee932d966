#include "contacts/csvsniff.h"

#include "base/codepage.h"
#include "base/fileerror.h"
#include "base/fileio.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>

namespace csvimport {
namespace {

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

// Whether the bytes, without a mark, are UTF-32 in that order: every four bytes of the
// sample hold a character below U+110000, and most of them are characters of the first
// plane (two NUL bytes at the high end), not NUL.
bool looksUtf32(const QByteArray& bytes, bool littleEndian)
{
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = std::min<qsizetype>(bytes.size(), kFirstBytes) & ~qsizetype(3);
    qsizetype basic = 0;  // characters of the first plane, not NUL
    for (qsizetype i = 0; i < n; i += 4) {
        const unsigned char top = littleEndian ? d[i + 3] : d[i];
        const unsigned char plane = littleEndian ? d[i + 2] : d[i + 1];
        if (top != 0 || plane > 0x10)
            return false;
        if (plane == 0 && (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 0 || d[i + 3] != 0))
            ++basic;
    }
    return n >= 8 && basic * 2 >= n / 4 && bytes.size() % 4 == 0;
}

// Whether the bytes, without a mark, look like UTF-16 in that order: NUL bytes, nearly
// all at the high byte of a character, and any line break in them a whole character.
bool looksUtf16(const QByteArray& bytes, bool littleEndian)
{
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    // The NUL bytes that pad a file after its text say nothing of its encoding: the
    // pattern is read from the text before them.
    qsizetype n = std::min<qsizetype>(bytes.size(), kFirstBytes);
    while (n > 0 && d[n - 1] == 0)
        --n;
    n &= ~qsizetype(1);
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

// The lines of UTF-8 text with bytes that aren't UTF-8, and the first valid line, whole,
// that holds a character of more than one byte (left as it is when it has one already).
void countBadLines(const QByteArray& bytes, Reading& r, QByteArray& firstMultiByte)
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
            } else if (firstMultiByte.isEmpty()) {
                firstMultiByte = QByteArray(d + pos, e - pos);
            }
        }
        if (e < r.end)
            e += (d[e] == '\r' && e + 1 < r.end && d[e + 1] == '\n') ? 2 : 1;
        pos = e;
    }
}

// A reading of UTF-32 or UTF-16, by a mark or by the pattern of NUL bytes; nothing for
// a text of single bytes.
std::optional<Reading> wideReading(const QByteArray& bytes)
{
    Reading r;
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    const bool mark32LE = n >= 4 && d[0] == 0xFF && d[1] == 0xFE && d[2] == 0 && d[3] == 0;
    const bool mark32BE = n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0xFE && d[3] == 0xFF;
    if (mark32LE || mark32BE || looksUtf32(bytes, true) || looksUtf32(bytes, false)) {
        // Nothing of it is read: the import names the encoding and refuses it.
        r.encoding = (mark32LE || (!mark32BE && looksUtf32(bytes, true))) ? Encoding::Utf32LE : Encoding::Utf32BE;
        return r;
    }
    const bool markLE = n >= 2 && d[0] == 0xFF && d[1] == 0xFE;
    const bool markBE = n >= 2 && d[0] == 0xFE && d[1] == 0xFF;
    if (markLE || markBE || looksUtf16(bytes, true) || looksUtf16(bytes, false)) {
        r.encoding = (markLE || (!markBE && looksUtf16(bytes, true))) ? Encoding::Utf16LE : Encoding::Utf16BE;
        r.start = (markLE || markBE) ? 2 : 0;
        r.end = utf16End(bytes, r.start);
        return r;
    }
    return std::nullopt;
}

}  // namespace

Reading readingOf(const QByteArray& bytes)
{
    if (std::optional<Reading> wide = wideReading(bytes))
        return *wide;
    Reading r;
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    const qsizetype nul = bytes.indexOf('\0');
    r.end = nul >= 0 ? nul : n;
    const bool mark = n >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF && r.end >= 3;
    r.start = mark ? 3 : 0;
    if (QByteArrayView(bytes.constData() + r.start, r.end - r.start).isValidUtf8()) {
        r.encoding = Encoding::Utf8;
        return r;
    }
    QByteArray multiByteLine;
    countBadLines(bytes, r, multiByteLine);
    const bool multiByte = !multiByteLine.isEmpty();
    if (mark || (multiByte && r.badLines * 100 <= r.lines)) {
        r.encoding = Encoding::Utf8;
        return r;
    }
    r.encoding = Encoding::Windows1251;
    if (multiByte) {
        r.ambiguous = true;
        r.sampleLine = multiByteLine;
        return r;
    }
    r.badLines = 0;
    r.firstBadLines.clear();
    return r;
}

Reading asUtf8(const QByteArray& bytes, const Reading& reading)
{
    Reading r = reading;
    r.encoding = Encoding::Utf8;
    r.ambiguous = false;
    if (r.lines == 0) {
        QByteArray multiByteLine;
        countBadLines(bytes, r, multiByteLine);
    }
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
    if (m_pos >= m_end || m_encoding == Encoding::Utf32LE || m_encoding == Encoding::Utf32BE)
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
        bytes = fileio::readStart(path, kFirstBytes, fileio::Nul::Kept);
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

}  // namespace csvimport
