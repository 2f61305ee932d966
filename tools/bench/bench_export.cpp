// export: a shown group of 100,000 and of 1,000,000 contacts written to a CSV file through
// the core's export, from the group as the book holds it to the file's atomic save; and
// how much the process grew at its peak while the larger one was written (its peak reset
// through /proc/self/clear_refs first).
#include "contacts/contactbook.h"
#include "contacts/csvexport.h"
#include "tools/bench/bench.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QString kGroup = QStringLiteral("Экспорт");

// The growth of the process at its peak during one export; -1 when the peak can't be reset.
double peakGrowthMb(ContactBook& book, const QString& csv)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const long long before = bench::statusBytes("VmRSS:");
    csvexport::exportShownGroup(book, csv);
    return double(bench::statusBytes("VmHWM:") - before) / (1024.0 * 1024.0);
}

void runExport(int n, int runs)
{
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/Base/");
    QDir().mkpath(base);
    if (!bench::writeGroup(base + kGroup + QStringLiteral(".dat"), n, true)) {
        std::fprintf(stderr, "bench export: cannot write the group\n");
        return;
    }
    ContactBook book(base);
    book.startUp();
    const QString csv = dir.path() + QStringLiteral("/out.csv");
    bool ok = book.count() == n;
    const double ms = bench::medianMs(
        runs, [] {},
        [&] {
            const csvexport::Result result = csvexport::exportShownGroup(book, csv);
            ok = ok && result.outcome == csvexport::Result::Outcome::Written && result.exported == n;
        });
    if (!ok)
        std::fprintf(stderr, "bench export: the export did not complete\n");
    bench::report("export", n, ms);
    if (n >= 1000000) {
        // The lines go to the file in pieces: the peak grows by about a piece, not by the file.
        std::printf("bench export-peak n=%d peak_growth_mb=%.1f file_mb=%.1f\n", n, peakGrowthMb(book, csv),
                    double(QFile(csv).size()) / (1024.0 * 1024.0));
        std::fflush(stdout);
    }
}

const bench::Register registerExport("export", 35, [] {
    runExport(100000, 5);
    runExport(1000000, 3);
});

}  // namespace
