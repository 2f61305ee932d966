#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Turning what the user wrote into the two values of a send request: the message
// content (already percent-encoded, ready for the query) and the message type.
//
// Message types: 1 normal Latin, 2 normal Unicode, 3 flash Latin, 4 flash Unicode.

// Russian letters (either case) of a Windows-1251 text replaced by their Latin
// spelling; every other byte is kept as it is.
QByteArray Transliterate(const QByteArray& text);

// A replacement with its first character in upper case; one of a single character is
// upper-cased whole. Only a-z change, so digits and the apostrophe stay.
QByteArray CapitalizeFirst(const QByteArray& replacement);

struct PreparedMessage {
    QByteArray content;
    int type = 1;
};

// A text that its message cannot carry as the user typed it.
class UnsendableText : public std::runtime_error {
public:
    explicit UnsendableText(QStringList characters);
    QStringList characters;
};

// The characters of a text that its message could not carry. With Translit the message is
// Windows-1251, so every character the code page lacks; otherwise the message is UTF-8
// when it has to be, and only a lone surrogate (no character at all) cannot go.
QStringList unsendableCharacters(const QString& text, bool translit);

// Characters named for a warning: each in quotes with its code, or by its code alone
// when it has no face of its own (a format or control character, a line separator);
// after 20 names the rest are counted.
QString nameCharacters(const QStringList& characters);

// The content and type for the text of the memo and the two boxes. A text in
// Windows-1251 without Russian letters, or one transliterated, goes as value-encoded
// Latin; a text with Russian letters as form-encoded UTF-8, and so does any text with
// characters the code page lacks, each character as typed. Throws UnsendableText when
// Translit is ticked and the text holds such characters.
PreparedMessage PrepareMessage(const QString& text, bool flash, bool translit);

// The memo's text as a message carries it: the memo ends its lines with a bare line feed,
// the message with CR LF.
QString memoLines(QString memoText);
