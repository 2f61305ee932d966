/*
 * Checks for contacts and group names: which characters a phone field takes, when two group names
 * count as the same, whether a name can be a group file's name, whether a phone is already listed,
 * and which characters a Windows-1251 group file cannot keep. UnkeptCharacters can take several
 * texts through add before named reports all of them together.
 */
#include "contacts/contactrules.h"

#include "base/codepage.h"
#include "base/filenames.h"
#include "base/phonekey.h"

#include <QStringList>

#include <algorithm>

namespace contactrules {

namespace {

// Folds only ASCII A-Z; every other code unit, Cyrillic capitals included, comes back unchanged,
// so group names ignore case for Latin letters alone.
char16_t latinLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c; }

// A character as a warning names it: itself in quotes, or its code when it shows nothing.
QString shown(char32_t code)
{
    const QString text = QString::fromUcs4(&code, 1);
    const QChar::Category category = QChar::category(code);
    // Named by code: C0 and C1 controls, format characters, lone surrogates, unassigned and
    // private-use code points, spaces and separators, and non-spacing or enclosing marks.
    const bool invisible = code < 32 || (code >= 0x7F && code < 0xA0) || category == QChar::Other_Format
        || category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned
        || category == QChar::Other_PrivateUse || category == QChar::Separator_Space
        || category == QChar::Separator_Line || category == QChar::Separator_Paragraph
        || category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
    if (invisible)
        return QStringLiteral("U+") + QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return QStringLiteral("«%1»").arg(text);
}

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
    // Lengths in UTF-16 units must match first, since the folding never changes one; «Work»
    // matches «WORK», while «Ёлка» and «ёлка» do not.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (latinLower(a[i].unicode()) != latinLower(b[i].unicode()))
            return false;
    }
    return true;
}

bool windowsDeviceName(const QString& name)
{
    // Windows reads the name up to its first dot, and drops blanks at its end.
    QString base = name.left(name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
    // The trailing blanks are dropped after the cut at the first dot, so «CON .txt» and «nul» both
    // count as device names.
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    base = base.toUpper();
    static const QStringList kDevices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                         QStringLiteral("NUL")};
    if (kDevices.contains(base))
        return true;
    // Only one digit from 1 to 9 after COM or LPT counts: «COM1» is a device name, «COM0» and
    // «COM10» are not.
    return base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))
        && base.at(3) >= QLatin1Char('1') && base.at(3) <= QLatin1Char('9');
}

NameTrouble groupNameTrouble(const QString& name)
{
    // The first check that fails is returned. Characters are counted as code points, so a
    // surrogate pair counts once.
    if (name.toUcs4().size() > kMaxGroupNameChars)
        return NameTrouble::TooManyChars;
    if (!filenames::fits(name + QStringLiteral(".dat")))
        return NameTrouble::TooManyBytes;
    if (windowsDeviceName(name))
        return NameTrouble::DeviceName;
    return NameTrouble::None;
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
        // An exceptRow of -1 equals no row, so every contact is compared.
        if (row != exceptRow && phonekey::sameNumber(contacts.at(row).phone, phone))
            return true;
    }
    return false;
}

bool UnkeptCharacters::add(const QString& text)
{
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        bool kept = code != 0 && codepage::byteOf(text[i]) >= 0;
        // A surrogate pair is joined into one code point and always counted as unkept. A lone
        // surrogate is judged as one code unit, by the test above.
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            kept = false;
            ++i;
        }
        if (kept)
            continue;
        any = true;
        // The list grows to kNamedAtMost + 1 at most; that extra entry only tells named that more
        // remain. Repeats are skipped, and true is still returned once the list is full.
        if (m_seen.size() <= kNamedAtMost && !m_seen.contains(code))
            m_seen.append(code);
    }
    return any;
}

QString UnkeptCharacters::named() const
{
    QStringList named;
    for (qsizetype i = 0; i < std::min(m_seen.size(), kNamedAtMost); ++i)
        named.append(shown(m_seen[i]));
    if (named.isEmpty())
        return {};
    // With twelve different characters gathered, m_seen holds eleven: ten are named and « и
    // другие» follows.
    return named.join(QStringLiteral(", ")) + (m_seen.size() > kNamedAtMost ? QStringLiteral(" и другие") : QString());
}

QString unkeptCharacters(const QString& text)
{
    UnkeptCharacters unkept;
    unkept.add(text);
    return unkept.named();
}

}  // namespace contactrules
