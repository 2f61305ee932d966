#include "contacts/csvnumbers.h"

#include "base/fileerror.h"
#include "base/phonekey.h"
#include "base/regularfile.h"
#include "contacts/csvimport.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace csvnumbers {

namespace {

constexpr qsizetype kSampleLines = 20;

// The first field of the record that is a number one can send to.
QString numberOf(const QString& record, QChar separator)
{
    for (const QString& field : csvimport::splitFields(record, separator)) {
        const std::optional<QString> digits = phonekey::writtenDigits(field.trimmed());
        if (digits && digits->size() >= phonekey::kUsableDigits)
            return field.trimmed();
    }
    return {};
}

}  // namespace

Numbers read(const QString& path)
{
    const std::optional<QByteArray> bytes =
        regularfile::read(path, csvimport::kMaxFileBytes, nullptr, regularfile::Nul::Kept);
    if (!bytes)
        throw FileError(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(ENOENT)));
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
        const QString number = numberOf(record, separator);
        if (number.isEmpty())
            ++result.skipped;
        else
            result.numbers.append(number);
    }
    return result;
}

}  // namespace csvnumbers
