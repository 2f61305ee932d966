#include "contacts/csvimport.h"

#include "contacts/codepage.h"
#include "contacts/regularfile.h"

#include <QDir>

#include <algorithm>

#include <cerrno>
#include <cstring>

namespace csvimport {

QStringList splitLines(const QByteArray& bytes)
{
    // A NUL byte ends the text.
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray text = nul >= 0 ? bytes.left(nul) : bytes;

    QStringList lines;
    const char* data = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    const auto take = [&](qsizetype end) {
        const qsizetype length = std::min(end - start, kMaxLineLength);
        lines.append(codepage::toUnicode(QByteArray::fromRawData(data + start, length)));
    };
    while (i < size) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            take(i);
            i += (c == '\r' && i + 1 < size && data[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < size)
        take(size);
    return lines;
}

QStringList readLines(const QString& path)
{
    const std::optional<QByteArray> bytes = regularfile::read(path, kMaxFileBytes);
    if (!bytes)
        throw FileError(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(ENOENT)));
    return splitLines(*bytes);
}

Contact toContact(const QString& line, QChar separator, PhoneColumn phoneColumn)
{
    const qsizetype at = line.indexOf(separator);
    QString first;
    QString second;
    if (at < 0) {
        second = line;
    } else {
        first = line.left(at);
        second = line.mid(at + 1);
    }
    Contact c;
    if (phoneColumn == PhoneColumn::First) {
        c.phone = std::move(first);
        c.fio = std::move(second);
    } else {
        c.phone = std::move(second);
        c.fio = std::move(first);
    }
    return c;
}

}  // namespace csvimport
