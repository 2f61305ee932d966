/*
 * Normalizes written phone numbers: bare() strips separators and a leading plus, key() compares
 * numbers by that form, and writtenDigits() tells whether text is a number at all.
 */
#include "contacts/phonekey.h"

namespace phonekey {

namespace {

// ASCII digits only, not digits of other scripts.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The phone without its separators and its leading "+", and what it was made of.
struct Bare {
    QString rest;
    bool plus = false;
    bool digitsOnly = true;
};

Bare bare(QStringView phone)
{
    Bare b;
    b.rest.reserve(phone.size());
    for (QChar c : phone) {
        if (isSeparator(c))
            continue;
        // Only a plus before any kept character is dropped; a later one stays and makes the text
        // not digits-only.
        if (c == u'+' && b.rest.isEmpty() && !b.plus) {
            b.plus = true;
            continue;
        }
        if (!isDigit(c))
            b.digitsOnly = false;
        b.rest.append(c);
    }
    return b;
}

}  // namespace

bool isSeparator(QChar c)
{
    switch (c.unicode()) {
    case u'-':
    case u'(':
    case u')':
    case u'.':
    case 0x2010:  // hyphen
    case 0x2011:  // non-breaking hyphen
    case 0x2012:  // figure dash
    case 0x2013:  // en dash
    case 0x2014:  // em dash
    case 0x2015:  // horizontal bar
    case 0x2212:  // minus sign
        return true;
    default: return c.isSpace();
    }
}

QString key(QStringView phone)
{
    Bare b = bare(phone);
    if (!b.digitsOnly || b.rest.isEmpty())
        return b.plus ? QStringLiteral("+") + b.rest : b.rest;
    const qsizetype n = b.rest.size();
    // "8 (912) 345-67-89" becomes "89123456789", 11 digits starting with 8, and so "79123456789";
    // ten digits starting with 9 get a 7 before them.
    if (!b.plus && n == 11 && b.rest.front() == u'8')
        b.rest[0] = u'7';
    else if (!b.plus && n == 10 && b.rest.front() == u'9')
        b.rest.prepend(u'7');
    return b.rest;
}

bool sameNumber(QStringView a, QStringView b)
{
    const QString keyA = key(a);
    // Text of only separators has an empty key and is compared as written.
    if (keyA.isEmpty())
        return a == b;
    return keyA == key(b);
}

std::optional<QString> writtenDigits(QStringView text)
{
    const Bare b = bare(text);
    if (b.rest.isEmpty() || !b.digitsOnly)
        return std::nullopt;
    return b.rest;
}

}  // namespace phonekey
