#include "contacts/contactrules.h"

#include "contacts/codepage.h"

namespace contactrules {

namespace {

char16_t latinLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c; }

}  // namespace

bool phoneCharAllowed(QChar c)
{
    const int code = codepage::byteOf(c);
    if (code < 0)
        return false;  // not in the code page
    if (code < 32)
        return true;  // control characters: Backspace, Enter, clipboard shortcuts
    // The codes refused, as ranges of Windows-1251.
    static constexpr struct {
        int from;
        int to;
    } kRefused[] = {
        {32, 38},    // space ! " # $ % &
        {40, 43},    // ( ) * +
        {45, 47},    // - . /
        {58, 59},    // : ;
        {61, 61},    // =
        {63, 123},   // ? @ A-Z [ \ ] ^ _ ` a-z {
        {125, 126},  // } ~
        {168, 168},  // Ё
        {184, 185},  // ё №
        {192, 255},  // А-Я а-я
    };
    for (const auto& range : kRefused) {
        if (code >= range.from && code <= range.to)
            return false;
    }
    return true;
}

bool sameGroupName(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (latinLower(a[i].unicode()) != latinLower(b[i].unicode()))
            return false;
    }
    return true;
}

bool usableFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 32)
            return false;
        switch (u) {
        case u'/':
        case u'\\':
        case u'<':
        case u'>':
        case u':':
        case u'"':
        case u'|':
        case u'?':
        case u'*': return false;
        default: break;
        }
    }
    return true;
}

bool phoneTaken(const ContactList& contacts, const QString& phone, qsizetype exceptRow)
{
    for (qsizetype row = 0; row < contacts.size(); ++row) {
        if (row != exceptRow && contacts.at(row).phone == phone)
            return true;
    }
    return false;
}

}  // namespace contactrules
