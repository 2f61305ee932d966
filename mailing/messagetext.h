#pragma once

#include <QByteArray>
#include <QString>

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

// The content and type for the text of the memo and the two boxes. The text is taken
// in Windows-1251 (a character the code page lacks becomes '?'). A text without Russian
// letters, or one transliterated, goes as value-encoded Latin; otherwise as
// form-encoded UTF-8.
PreparedMessage prepareMessage(const QString& text, bool flash, bool translit);
