// import: a CSV file of 100,000 and of 1,000,000 lines (Windows-1251) into an empty shown
// group through the core's import with the windows up, ending with the group's write; then the memory an
// import of 1,000,000 lines takes, at its peak and kept, measured in a fresh process with
// the windows up.
#include "contacts/contactbook.h"
#include "contacts/csvimport.h"
#include "tests/support/fakeui.h"
#include "tools/bench/bench.h"

#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "base/codepage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const QString kGroup = QStringLiteral("Импорт");

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The CSV file of n lines, a phone and a Cyrillic name each; its size in bytes.
qint64 writeCsv(const QString& path, int n)
{
    QByteArray csv;
    csv.reserve(qsizetype(n) * 40);
    for (int i = 0; i < n; ++i) {
        csv += QByteArray::number(79000000000LL + i);
        csv += ';';
        csv += codepage::fromUnicode(QStringLiteral("Абонент Номер %1").arg(i));
        csv += "\r\n";
    }
    return writeFile(path, csv) ? csv.size() : -1;
}

csvimport::Result importInto(ContactBook& book, const QString& csvPath)
{
    const csvimport::Choices choices = csvimport::Choices::ofTwo(csvimport::PhoneColumn::First);
    return csvimport::importFile(book, csvPath, choices, {});
}

void runImport(int n, int runs)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString groupPath = folder + QStringLiteral("Base/") + kGroup + QStringLiteral(".dat");
    const QString csvPath = folder + QStringLiteral("contacts.csv");
    QDir().mkpath(folder + QStringLiteral("Base"));
    const qint64 csvSize = writeCsv(csvPath, n);
    if (csvSize < 0) {
        std::fprintf(stderr, "bench import: cannot write the CSV file\n");
        return;
    }

    // The windows are up: the contact list takes the new rows as in the program.
    FakeUi silent;
    std::unique_ptr<ProgramWindows> windows;
    bool ok = true;
    const double ms = bench::medianMs(
        runs,
        [&] {
            windows.reset();
            writeFile(groupPath, {});  // an empty group, shown at start-up
            windows = std::make_unique<ProgramWindows>(folder);
        },
        [&] {
            const csvimport::Result result = importInto(windows->book(), csvPath);
            ok = ok && result.outcome == csvimport::Result::Outcome::Imported && result.imported == n;
        });
    ok = ok && windows->book().count() == n && QFile(groupPath).size() > csvSize;
    windows.reset();
    if (!ok)
        std::fprintf(stderr, "bench import: the import did not complete\n");
    bench::report("import", n, ms);
}

const char* const kRssArgument = "--resident-of-import";

void rssCase(int n)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("Base"));
    writeFile(folder + QStringLiteral("Base/") + kGroup + QStringLiteral(".dat"), {});
    if (writeCsv(folder + QStringLiteral("contacts.csv"), n) < 0)
        return;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kRssArgument), folder});
    child.waitForFinished(-1);
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    std::printf("bench rss-import n=%d peak_bytes_per_line=%.1f kept_bytes_per_line=%.1f\n", n,
                figures.value(0).toDouble() / n, figures.value(1).toDouble() / n);
    std::fflush(stdout);
}

const bench::Register registerImport("import", 30, [] {
    runImport(100000, 5);
    runImport(1000000, 3);
    rssCase(1000000);
});

}  // namespace

namespace bench {

int importResidentChild(int argc, char* argv[])
{
    if (argc != 3 || std::strcmp(argv[1], kRssArgument) != 0)
        return -1;
    FakeUi yes;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    ProgramWindows windows(folder);
    MainWindow* w = windows.main();
    w->show();
    QCoreApplication::processEvents();
    const long long before = bench::statusBytes("VmRSS:");
    const csvimport::Result result = importInto(windows.book(), folder + QStringLiteral("contacts.csv"));
    QCoreApplication::processEvents();
    const long long peak = bench::statusBytes("VmHWM:");
    const long long after = bench::statusBytes("VmRSS:");
    if (result.outcome != csvimport::Result::Outcome::Imported)
        std::fprintf(stderr, "bench rss-import: the import did not complete\n");
    std::printf("%lld %lld\n", peak - before, after - before);
    return 0;
}

}  // namespace bench
