// import-xlsx: an .xlsx sheet of 100,000 rows (a phone as a number, a Cyrillic name as a
// shared string) into an empty shown group through the core's import with the windows up,
// ending with the group's write; beside it its floor, xlsx-unzip: the plain decompression
// of the same sheet's parts (the sheet and its shared strings), which no reading of the
// file can skip.
#include "app/gui/programwindows.h"
#include "contacts/contactbook.h"
#include "contacts/csvimport.h"
#include "tests/support/fakeui.h"
#include "tests/support/sheetfixture.h"
#include "tools/bench/bench.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString kGroup = QStringLiteral("Импорт");

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray sheetOf(int n)
{
    sheetfixture::Rows rows;
    rows.reserve(n + 1);
    rows.append({QStringLiteral("Телефон"), QStringLiteral("ФИО")});
    for (int i = 0; i < n; ++i)
        rows.append({QStringLiteral("#%1").arg(79000000000LL + i), QStringLiteral("Абонент Номер %1").arg(i)});
    return sheetfixture::xlsx({{QStringLiteral("Лист1"), rows}});
}

void runXlsx(int n, int runs)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString groupPath = folder + QStringLiteral("Base/") + kGroup + QStringLiteral(".dat");
    const QString path = folder + QStringLiteral("contacts.xlsx");
    QDir().mkpath(folder + QStringLiteral("Base"));
    const QByteArray file = sheetOf(n);
    if (!writeFile(path, file)) {
        std::fprintf(stderr, "bench import-xlsx: cannot write the file\n");
        return;
    }

    FakeUi silent;
    std::unique_ptr<ProgramWindows> windows;
    bool ok = true;
    const double importMs = bench::medianMs(
        runs,
        [&] {
            windows.reset();
            writeFile(groupPath, {});
            windows = std::make_unique<ProgramWindows>(folder);
        },
        [&] {
            const csvimport::Result result = csvimport::importFile(windows->book(), path, {}, {});
            ok = ok && result.outcome == csvimport::Result::Outcome::Imported && result.imported == n;
        });
    ok = ok && windows->book().count() == n;
    windows.reset();
    if (!ok)
        std::fprintf(stderr, "bench import-xlsx: the import did not complete\n");

    // The floor: the file read and the sheet's parts inflated, nothing else.
    std::size_t inflated = 0;
    const double unzipMs = bench::medianMs(
        runs, [] {},
        [&] {
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly))
                return;
            const QByteArray bytes = in.readAll();
            orcus::zip_archive_stream_blob stream(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                  std::size_t(bytes.size()));
            orcus::zip_archive archive(&stream);
            archive.load();
            std::vector<unsigned char> buffer;
            inflated = 0;
            for (const char* part : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"}) {
                if (archive.read_file_entry(part, buffer))
                    inflated += buffer.size();
            }
        });
    if (inflated == 0)
        std::fprintf(stderr, "bench xlsx-unzip: nothing inflated\n");
    bench::report("import-xlsx", n, importMs);
    bench::report("xlsx-unzip", n, unzipMs);
    std::printf("bench import-xlsx-floor n=%d ratio=%.2f\n", n, unzipMs > 0 ? importMs / unzipMs : 0.0);
    std::fflush(stdout);
}

const bench::Register registerXlsx("import-xlsx", 31, [] { runXlsx(100000, 5); });

}  // namespace
