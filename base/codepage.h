#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// Windows-1251, the single-byte code page of group files, Settings.ini,
// CSV imports and everything the gateway receives as 8-bit text.
namespace codepage {

// Unicode to Windows-1251; a character the code page lacks becomes '?'.
QByteArray fromUnicode(const QString& text);
// Appends the text as Windows-1251, the same way; false when a character had no byte
// there and became '?' (a pair of surrogates is one character, one '?').
bool append(QByteArray& out, QStringView text);

// Windows-1251 to Unicode; every byte maps to exactly one character.
QString toUnicode(const QByteArray& bytes);

// Whether the bytes read as exactly this text; nothing is decoded into a string.
bool reads(const char* bytes, qsizetype size, const QString& text);

// The byte a character takes in the code page, or -1 when it has none.
int byteOf(QChar c);

// The characters of a text that the code page lacks, each once, in the order they first
// appear; a character outside the BMP (a surrogate pair) is one entry, a lone surrogate
// another.
QStringList missingCharacters(const QString& text);

// Upper case of a Windows-1251 byte (Latin and Cyrillic letters).
unsigned char upper(unsigned char b);

}  // namespace codepage
