// The group files the cases read, and the process's own memory figures.
#include "tools/bench/bench.h"

#include "base/codepage.h"

#include <QFile>

#include <cstring>

namespace bench {

// Writes n sections numbered from 1, each with a phone of +7900 followed by 1000000 + i and a
// fixed name ending in i, with br as the line break. When ticked, every tenth contact from the
// first is ticked, and so is the last: n = 25 ticks 0, 10, 20 and 24. The result is false if the
// file cannot be opened or is written short.
bool writeGroup(const QString& path, int n, bool ticked, const QByteArray& br)
{
    const QByteArray fio = codepage::fromUnicode(QStringLiteral("Иванов Иван Иванович "));
    QByteArray text;
    text.reserve(qsizetype(n) * 80);
    for (int i = 0; i < n; ++i) {
        const QByteArray number = QByteArray::number(i);
        const bool tick = ticked && (i % 10 == 0 || i == n - 1);
        text += "[" + QByteArray::number(i + 1) + "]" + br + "Telefon=+7900" + QByteArray::number(1000000 + i) + br
            + "Fio=" + fio + number + br + "Checked=" + (tick ? "1" : "0") + br + br;
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Takes the first word after the first line that starts with field and multiplies it by 1024, so
// "VmRSS:  2048 kB" gives 2097152. Gives 0 when the file cannot be read or no line matches.
long long statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

}  // namespace bench
