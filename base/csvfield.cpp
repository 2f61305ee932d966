#include "base/csvfield.h"

namespace csvfield {

namespace {

bool startsFormula(char16_t c) { return c == u'=' || c == u'+' || c == u'-' || c == u'@'; }

// Whether the text is apostrophes, one or more, and then a formula's first character:
// what a guarded field begins with.
bool apostrophesThenFormula(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char('\''))
        ++i;
    return i > 0 && i < text.size() && startsFormula(text.at(i).unicode());
}

}  // namespace

QString field(const QString& text)
{
    QString f = text;
    if (!f.isEmpty()) {
        const char16_t first = f.front().unicode();
        // A text that already looks guarded gets one more "'", so that unguarded() gives
        // it back as it was.
        if (startsFormula(first) || first == u'\t' || first == u'\r' || apostrophesThenFormula(f))
            f.prepend(QLatin1Char('\''));
    }
    const bool quote = f.contains(QLatin1Char(';')) || f.contains(QLatin1Char('"')) || f.contains(QLatin1Char('\n'))
        || f.contains(QLatin1Char('\r'));
    if (!quote)
        return f;
    f.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + f + QLatin1Char('"');
}

QString line(const QStringList& fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& f : fields)
        quoted.append(field(f));
    return quoted.join(QLatin1Char(';')) + QLatin1String("\r\n");
}

QStringView unguarded(QStringView text)
{
    if (apostrophesThenFormula(text))
        return text.mid(1);
    return text;
}

}  // namespace csvfield
