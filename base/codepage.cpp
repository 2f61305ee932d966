/*
 * Converts between Unicode text and Windows-1251 bytes through one 128-entry table for the bytes
 * 0x80..0xFF, while bytes below 0x80 map to themselves. Encoding goes through highByteOf, which
 * computes the contiguous letter run directly and searches the table for the rest, so append,
 * fromUnicode, byteOf and missingCharacters agree on which characters the code page has. Decoding
 * (toUnicode, reads) indexes the table directly, so every byte gives exactly one character. upper
 * works on the bytes alone, without converting them.
 */
#include "base/codepage.h"

#include <QSet>

#include <array>

namespace codepage {
namespace {

// Unicode of the bytes 0x80..0xFF. 0x98 has no character in the code page;
// it maps to U+0098 so that it survives a round trip, as Windows does.
// clang-format off
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
// clang-format on

int highByteOf(char16_t u)
{
    // Cyrillic А..я is one contiguous run: the common case, found without a search.
    if (u >= 0x0410 && u <= 0x044F)
        return 0xC0 + (u - 0x0410);
    // A linear search over all 128 entries covers the rest of the upper half, and the first match
    // wins.
    for (int i = 0; i < 128; ++i) {
        if (kHigh[i] == u)
            return 0x80 + i;
    }
    // A result of -1 means the code page has no byte for the character; callers turn it into '?'
    // or into an entry of the missing list.
    return -1;
}

}  // namespace

int byteOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u;
    return highByteOf(u);
}

bool append(QByteArray& out, QStringView text)
{
    const qsizetype old = out.size();
    // The buffer grows by one byte per UTF-16 unit, which is the most it can need, because a
    // surrogate pair gives a single byte. The truncate below drops what was not used: "a😀" is 3
    // units and writes 2 bytes.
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
        // Only a valid pair uses up its low half; a lone surrogate becomes a '?' of its own.
        if (QChar::isHighSurrogate(u) && i + 1 < len && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;  // one character outside the BMP, one '?'
        const int b = QChar::isSurrogate(u) ? -1 : highByteOf(u);
        // kept turns false at the first '?' and stays false, but the loop still writes the rest of
        // the text.
        kept = kept && b >= 0;
        d[n++] = b < 0 ? '?' : char(b);
    }
    out.truncate(old + n);
    return kept;
}

QByteArray fromUnicode(const QString& text)
{
    QByteArray out;
    append(out, text);
    return out;
}

QStringList missingCharacters(const QString& text)
{
    QStringList missing;
    // seen makes the duplicate check cheap, while missing keeps the order in which characters
    // first appear.
    QSet<QString> seen;
    const qsizetype len = text.size();
    for (qsizetype i = 0; i < len; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80)
            continue;
        QString character(text[i]);
        // A surrogate pair never has a byte, so it is always missing; a lone surrogate falls
        // through too, since highByteOf finds no entry for it.
        if (QChar::isHighSurrogate(u) && i + 1 < len && QChar::isLowSurrogate(text[i + 1].unicode()))
            character += text[++i];
        else if (highByteOf(u) >= 0)
            continue;
        if (!seen.contains(character)) {
            seen.insert(character);
            missing.append(character);
        }
    }
    return missing;
}

QString toUnicode(const QByteArray& bytes)
{
    // The string is exactly as long as the bytes, and the loop fills every position.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0, len = bytes.size(); i < len; ++i) {
        const unsigned char b = src[i];
        dst[i] = QChar(b < 0x80 ? char16_t(b) : kHigh[b - 0x80]);
    }
    return out;
}

bool reads(const char* bytes, qsizetype size, const QString& text)
{
    if (size != text.size())
        return false;  // one character per byte
    const auto* src = reinterpret_cast<const unsigned char*>(bytes);
    const QChar* chars = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = src[i];
        // The comparison stops at the first character that differs from its byte's decoding.
        if (chars[i].unicode() != (b < 0x80 ? char16_t(b) : kHigh[b - 0x80]))
            return false;
    }
    return true;
}

unsigned char upper(unsigned char b)
{
    if (b >= 'a' && b <= 'z')
        return b - 32;
    // The lower-case run sits 32 above the upper-case one: 0xE5 gives 0xC5.
    if (b >= 0xE0)
        return b - 32;  // а..я -> А..Я
    // The remaining lower-case letters have capitals at scattered bytes; any other byte is
    // returned as it is.
    switch (b) {
    case 0x83: return 0x81;  // ѓ
    case 0x90: return 0x80;  // ђ
    case 0x9A: return 0x8A;  // љ
    case 0x9C: return 0x8C;  // њ
    case 0x9D: return 0x8D;  // ќ
    case 0x9E: return 0x8E;  // ћ
    case 0x9F: return 0x8F;  // џ
    case 0xA2: return 0xA1;  // ў
    case 0xB3: return 0xB2;  // і
    case 0xB4: return 0xA5;  // ґ
    case 0xB8: return 0xA8;  // ё
    case 0xBA: return 0xAA;  // є
    case 0xBC: return 0xA3;  // ј
    case 0xBE: return 0xBD;  // ѕ
    case 0xBF: return 0xAF;  // ї
    default: return b;
    }
}

}  // namespace codepage
