/*
 * Guesses which columns of a file to import hold the phone and the name: from a header row's words
 * when the first row has no number in it, else from how the first rows' fields look. isNumber and
 * looksLikePhone rest on phonekey::writtenDigits; preset() settles the phone column first, then
 * nameColumns picks the name's columns so that they avoid it and the tick column.
 */
#include "contacts/importcolumns.h"

#include "base/blanks.h"
#include "base/phonekey.h"
#include "contacts/csvexport.h"

#include <algorithm>

namespace importcolumns {
namespace {

// How many of the first rows are looked at for a column's look.
constexpr qsizetype kLookedRows = 20;

QStringView trimmedView(QStringView text)
{
    // Every character up to the space (code 32) counts as a blank here, control characters
    // included.
    while (!text.isEmpty() && text.front().unicode() <= 32)
        text = text.sliced(1);
    while (!text.isEmpty() && text.back().unicode() <= 32)
        text.chop(1);
    return text;
}

bool named(const QString& header, std::initializer_list<const char16_t*> words)
{
    const QString name = trimBlanks(header).toLower();
    return std::any_of(words.begin(), words.end(),
                       [&name](const char16_t* w) { return name.contains(QStringView(w)); });
}

// `other` keeps the phone's column from being taken again as the name's.
qsizetype firstNamed(const QStringList& header, std::initializer_list<const char16_t*> words, qsizetype other = -1)
{
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (i != other && named(header.at(i), words))
            return i;
    }
    return -1;
}

bool holdsLetter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// The first column, but `other`, whose fields mostly pass the test; -1 when none does.
template <typename Test>
qsizetype mostly(const QList<QStringList>& rows, qsizetype columns, qsizetype other, Test test)
{
    for (qsizetype c = 0; c < columns; ++c) {
        if (c == other)
            continue;
        qsizetype yes = 0;
        qsizetype looked = 0;
        for (const QStringList& row : rows) {
            ++looked;
            if (c < row.size() && test(row.at(c)))
                ++yes;
        }
        // A strict majority of the looked rows, short rows counting as a no: of 20 rows, 11
        // passing choose the column, 10 do not.
        if (looked > 0 && yes * 2 > looked)
            return c;
    }
    return -1;
}

// The name's columns: by the header's names, else the first other column holding letters,
// else the first column that is neither the phone nor the ticks.
QList<qsizetype> nameColumns(const QStringList& header, const QList<QStringList>& looked, qsizetype width,
                             qsizetype phone)
{
    const qsizetype fio = firstNamed(header, {u"фио", u"ф.и.о"}, phone);
    if (fio >= 0)
        return {fio};
    QList<qsizetype> parts;
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (i != phone && named(header.at(i), {u"фамилия", u"имя", u"отчество"}))
            parts.append(i);
    }
    if (!parts.isEmpty())
        return parts;
    const qsizetype name = firstNamed(header, {u"name", u"контакт", u"клиент", u"получател"}, phone);
    qsizetype tick = -1;
    for (qsizetype i = 0; i < header.size() && tick < 0; ++i) {
        if (trimBlanks(header.at(i)).compare(csvexport::tickColumnName(), Qt::CaseInsensitive) == 0)
            tick = i;
    }
    // A header word wins over the fields' look; a choice that lands on the tick column is dropped
    // for the fallback below.
    qsizetype chosen = name >= 0 ? name : mostly(looked, width, phone, holdsLetter);
    if (chosen >= 0 && chosen != tick)
        return {chosen};
    // At least columns 0 and 1 are tried, so a one-column file still gets a name column other than
    // the phone's.
    for (qsizetype c = 0; c < std::max<qsizetype>(width, 2); ++c) {
        if (c != phone && c != tick)
            return {c};
    }
    return {phone == 0 ? 1 : 0};
}

}  // namespace

bool isNumber(QStringView field) { return phonekey::writtenDigits(trimmedView(field)).has_value(); }

bool looksLikePhone(QStringView field)
{
    const std::optional<QString> digits = phonekey::writtenDigits(trimmedView(field));
    return digits && digits->size() >= phonekey::kUsableDigits;
}

// An empty row, or one of only empty or blank fields, has no number in it and so counts as a
// header.
bool isHeader(std::span<const QStringView> row) { return std::none_of(row.begin(), row.end(), isNumber); }

bool isHeader(const QStringList& row)
{
    return std::none_of(row.begin(), row.end(), [](const QString& f) { return isNumber(f); });
}

qsizetype tickColumn(std::span<const QStringView> header)
{
    for (size_t i = 0; i < header.size(); ++i) {
        if (trimmedView(header[i]).compare(csvexport::tickColumnName(), Qt::CaseInsensitive) == 0)
            return qsizetype(i);
    }
    return -1;
}

Columns preset(const QList<QStringList>& rows)
{
    Columns columns;
    if (rows.isEmpty())
        return columns;
    qsizetype width = 0;
    // The width comes from every row given, not only from the looked ones.
    for (const QStringList& row : rows)
        width = std::max(width, row.size());
    QList<QStringList> looked = rows.mid(0, kLookedRows);
    QStringList header;
    // The header leaves `looked`, so its words are never tested as fields.
    if (isHeader(looked.first())) {
        header = looked.takeFirst();
        if (looked.isEmpty())
            looked.append(QStringList());
    }
    qsizetype phone = firstNamed(header, {u"телефон", u"мобильн", u"сотов", u"номер", u"тел.", u"phone", u"mobile"});
    if (phone < 0)
        phone = mostly(looked, width, -1, [](const QString& f) { return looksLikePhone(f); });
    // With neither a header word nor a column of phone-like fields, column 0 is the phone.
    if (phone < 0)
        phone = 0;
    columns.phone = phone;

    columns.name = nameColumns(header, looked, width, phone);
    return columns;
}

}  // namespace importcolumns
