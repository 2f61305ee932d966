#include "contacts/csvnumbers.h"

#include "base/fileerror.h"
#include "base/fileio.h"
#include "base/phonekey.h"
#include "contacts/csvimport.h"

#include <QDir>

#include <cerrno>

namespace csvnumbers {

namespace {

constexpr qsizetype kSampleLines = 20;

bool russian(const QString& key) { return key.size() == 11 && key.startsWith(QLatin1Char('7')); }

// The numbers of the record: every field that is a phone by its look (a Russian number in
// one of the forms people write, or one written with "+"), else the first field that is
// a number of at least kUsableDigits digits (a date or a short code is no phone).
QStringList numbersOf(const QString& record, QChar separator)
{
    QStringList phones;
    QString fallback;
    for (const QString& field : csvimport::splitFields(record, separator)) {
        const QString text = field.trimmed();
        const std::optional<QString> digits = phonekey::writtenDigits(text);
        if (!digits || digits->size() < phonekey::kUsableDigits)
            continue;
        if (text.startsWith(QLatin1Char('+')) || russian(phonekey::key(text)))
            phones.append(text);
        else if (fallback.isEmpty())
            fallback = text;
    }
    if (phones.isEmpty() && !fallback.isEmpty())
        phones.append(fallback);
    return phones;
}

}  // namespace

Numbers read(const QString& path)
{
    const std::optional<QByteArray> bytes = fileio::read(path, csvimport::kMaxFileBytes, nullptr, fileio::Nul::Kept);
    if (!bytes)
        throw FileError(QDir::toNativeSeparators(path), ENOENT);
    // Bad bytes of a UTF-8 line become U+FFFD, which no number holds: such a line is
    // skipped unless its number itself is whole.
    csvimport::LineReader reader(*bytes, csvimport::readingOf(*bytes));
    QStringList lines;
    QString line;
    while (reader.next(line))
        lines.append(line);
    const QChar separator = csvimport::guessSeparator(lines.mid(0, kSampleLines), csvimport::kSemicolon);
    const QStringList records = csvimport::joinRecords(lines, separator, csvimport::PhoneColumn::First,
                                                       csvimport::fieldCount(lines, separator));
    Numbers result;
    for (const QString& record : records) {
        if (record.trimmed().isEmpty())
            continue;
        const QStringList numbers = numbersOf(record, separator);
        if (numbers.isEmpty())
            ++result.skipped;
        result.numbers += numbers;
    }
    return result;
}

}  // namespace csvnumbers
