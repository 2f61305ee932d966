#include "mailing/smssize.h"

#include "contacts/codepage.h"
#include "mailing/messagetext.h"

namespace {

bool isGsmExtension(QChar c)
{
    switch (c.unicode()) {
    case u'^':
    case u'{':
    case u'}':
    case u'[':
    case u']':
    case u'~':
    case u'\\':
    case u'|':
    case u'€': return true;
    default: return false;
    }
}

qsizetype partsOf(qsizetype units, qsizetype single, qsizetype perPart)
{
    if (units == 0)
        return 0;
    return units <= single ? 1 : (units + perPart - 1) / perPart;
}

}  // namespace

SmsSize smsSize(const QString& text, bool translit)
{
    // The type comes from the same rule that prepares the send request.
    bool unicode = false;
    try {
        const int type = PrepareMessage(text, false, translit).type;
        unicode = type == 2;
    } catch (const UnsendableText&) {
        unicode = false;  // only a transliterated text is refused, and that one is Latin
    }
    SmsSize size;
    size.unicode = unicode;
    if (unicode) {
        size.units = text.size();
        size.parts = partsOf(size.units, 70, 67);
        return size;
    }
    // What goes out: the text in Windows-1251, transliterated when it has to be.
    const QString latin = codepage::toUnicode(Transliterate(codepage::fromUnicode(text)));
    for (const QChar c : latin)
        size.units += isGsmExtension(c) ? 2 : 1;
    size.parts = partsOf(size.units, 160, 153);
    return size;
}

QString smsSizeLine(const SmsSize& size, qsizetype tickedContacts)
{
    return QStringLiteral("Символов: %1 · SMS на контакт: %2 · всего SMS: %3")
        .arg(size.units)
        .arg(size.parts)
        .arg(size.parts * tickedContacts);
}
