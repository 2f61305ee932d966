#pragma once

#include "contacts/contact.h"

#include <QChar>
#include <QList>
#include <QString>

// The rules a contact and a group name must keep, free of any window.
namespace contactrules {

// Longest phone that can be typed or pasted; a longer one the program puts in is kept
// whole.
constexpr int kPhoneLength = 12;

// Whether a phone field takes a typed character: judged by its Windows-1251 code; a
// character the code page lacks is refused.
bool phoneCharAllowed(QChar c);

// The group-name test: same length and characters, Latin A-Z matching a-z; every other
// character, Cyrillic letters included, must match exactly.
bool sameGroupName(const QString& a, const QString& b);

// Whether a group name can be the base name of a group file on every system the files
// travel between: no path separators, no NUL or other control character, none of
// < > : " | ? *, and not "." or "..".
bool usableFileName(const QString& name);

// The longest group name, in characters; README names it.
constexpr int kMaxGroupNameChars = 100;

// What keeps a group name, usable as a file name, from being a group's name; None when
// nothing does.
enum class NameTrouble : quint8 {
    None,
    TooManyChars,  // more than kMaxGroupNameChars characters
    TooManyBytes,  // "<name>.dat" takes more than the 255 bytes a file name may take
    DeviceName,    // a device name on Windows (CON, NUL, COM1, LPT1.txt, ...)
};
NameTrouble groupNameTrouble(const QString& name);

// Whether Windows reserves the name for a device, in any letter case and with or without
// an extension: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9.
bool windowsDeviceName(const QString& name);

// Whether a contact other than the one at exceptRow (-1: none left out) has the same
// number (phonekey::sameNumber).
bool phoneTaken(const ContactList& contacts, const QString& phone, qsizetype exceptRow = -1);

// The characters that a group file can't keep, gathered from texts: those outside
// Windows-1251 (they would be stored as "?") and NUL (the file's text would end there).
class UnkeptCharacters {
public:
    // At most this many are named.
    static constexpr qsizetype kNamedAtMost = 10;

    // Gathers the text's characters; whether it holds any.
    bool add(const QString& text);
    // Each named once, in the order they first came: itself in quotes, or its code when
    // it shows nothing; "и другие" after kNamedAtMost of them. Empty when there are none.
    QString named() const;

private:
    QList<char32_t> m_seen;  // at most kNamedAtMost + 1
};

// The characters of one text that a group file can't keep, named as above.
QString unkeptCharacters(const QString& text);

}  // namespace contactrules
