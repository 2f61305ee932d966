#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// How a text file's bytes are read: its encoding, where its text begins and ends, and its
// lines one after another.
namespace csvimport {

// Only this many characters of a line are taken.
constexpr qsizetype kMaxLineLength = 4096;

// Enough of a file to see its separator and its encoding in its first lines.
constexpr qsizetype kFirstBytes = 64 * 1024;

// UTF-32 is recognised only to be refused by name.
enum class Encoding { Windows1251, Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// How a file's bytes are read.
struct Reading {
    Encoding encoding = Encoding::Windows1251;
    qsizetype start = 0;  // after a byte-order mark
    qsizetype end = 0;    // the text ends here: the first NUL (a NUL character in UTF-16)
    // UTF-8 only: the lines (1-based, as an editor counts them) holding bytes that are
    // not UTF-8; their count and the first kNamedLines of them.
    qsizetype badLines = 0;
    QList<qsizetype> firstBadLines;
    qsizetype lines = 0;  // all lines of the text, when badLines were counted
    // Neither encoding is sure (more than 1 line in 100 isn't UTF-8, while other lines
    // hold valid UTF-8 of several bytes): the user is asked, shown `sampleLine` (a line
    // of valid multi-byte UTF-8) both ways. `encoding` is Windows-1251 until answered.
    bool ambiguous = false;
    QByteArray sampleLine;
};

// Lines named in the question about bytes that are not UTF-8.
constexpr qsizetype kNamedLines = 5;

// UTF-32 by its byte-order mark or by its pattern (two NUL bytes at the same place of
// every four); then UTF-16 LE or BE by its byte-order mark (the mark dropped), or without
// one by the pattern of its NUL bytes in the whole sample (NUL bytes after the text, an
// editor's padding, left aside): some, all but a few at one place of the two bytes of a
// character, and a line break in the text is a whole character (0A 00 or 0D 00 in LE).
// Otherwise the text ends at its first NUL byte and is UTF-8 when it begins with UTF-8's
// mark (the mark dropped), when it is valid UTF-8, or when at most 1 line in 100 holds
// bytes that are not UTF-8 and some line holds a letter that UTF-8 writes in more than
// one byte; with more such lines beside valid multi-byte UTF-8 it is `ambiguous`;
// otherwise Windows-1251, where every byte is a character.
Reading readingOf(const QByteArray& bytes);

// The reading as UTF-8 after the user chose it for an ambiguous file: its bad lines
// counted and named.
Reading asUtf8(const QByteArray& bytes, const Reading& reading);

// The lines of a text, one after another. A line ends at CR LF, a lone CR or a lone LF
// (the characters, in UTF-16); a break at the very end starts no further line; each line
// is cut to its first kMaxLineLength characters, a surrogate pair never halved. A line of
// UTF-8 with bad bytes has them as U+FFFD. A UTF-32 text gives no line.
class LineReader {
public:
    // The bytes must outlive the reader.
    LineReader(const QByteArray& bytes, const Reading& reading);
    // The next line into `line` (its buffer reused); false at the end of the text.
    bool next(QString& line);
    // Of the line last read: its number (1-based) and whether it held bytes that are
    // not UTF-8.
    qsizetype number() const { return m_number; }
    bool bad() const { return m_bad; }

private:
    // The line at m_pos read as UTF-16, or as bytes (UTF-8 or Windows-1251); m_pos moves
    // past its line break.
    void nextUtf16(QString& line);
    void nextBytes(QString& line);

    const char* m_data;
    qsizetype m_pos;
    qsizetype m_end;
    Encoding m_encoding;
    qsizetype m_number = 0;
    bool m_bad = false;
};

// The text split into lines as LineReader reads them.
QStringList splitLines(const QByteArray& bytes);

// The first lines of a file, for a look at its separator and columns: read and split as
// above from its first 64 KiB, the last line left out when the file goes on. Empty when
// the file can't be read; nothing is thrown.
QStringList readFirstLines(const QString& path);

}  // namespace csvimport
