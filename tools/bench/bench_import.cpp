// import: a CSV file of 100,000 lines into an empty group through the import dialog's
// "Импортировать", ending with the group rewrite.
#include "contacts/contactbook.h"
#include "tests/support/fakeui.h"
#include "tests/support/programdialogs.h"
#include "tools/bench/bench.h"

#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "contacts/codepage.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/csvimportdialog.h"
#include "widgets/uiseam.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

void runImport()
{
    constexpr int kLines = 100000;
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString group = QStringLiteral("Импорт");
    const QString groupPath = folder + QStringLiteral("Base/") + group + QStringLiteral(".dat");
    const QString csvPath = folder + QStringLiteral("contacts.csv");
    QDir().mkpath(folder + QStringLiteral("Base"));

    QByteArray csv;
    csv.reserve(kLines * 40);
    for (int i = 0; i < kLines; ++i) {
        csv += QByteArray::number(79000000000LL + i);
        csv += ';';
        csv += codepage::fromUnicode(QStringLiteral("Абонент Номер %1").arg(i));
        csv += "\r\n";
    }
    if (!writeFile(csvPath, csv)) {
        std::fprintf(stderr, "bench import: cannot write the CSV file\n");
        return;
    }

    FakeUi silent;
    std::unique_ptr<ProgramWindows> windows;
    bool ok = true;
    const double ms = bench::medianMs(
        5,
        [&] {
            windows.reset();
            writeFile(groupPath, {});  // an empty group, shown at start-up
            windows = std::make_unique<ProgramWindows>(folder);
            dialogOf<CsvImportDialog>(windows->main(), "TForm8")->Path->setText(csvPath);
        },
        [&] { dialogOf<CsvImportDialog>(windows->main(), "TForm8")->StartClick(); });
    ok = windows->main()->book().count() == kLines && silent.lastText() == CsvImportDialog::doneText(kLines, 0)
        && QFile(groupPath).size() > csv.size();
    windows.reset();
    if (!ok)
        std::fprintf(stderr, "bench import: the import did not complete\n");
    bench::report("import", kLines, ms);
}

const bench::Register registerImport("import", 30, runImport);

}  // namespace
