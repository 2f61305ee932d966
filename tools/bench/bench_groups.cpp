// Group file figures: the baseline of reading a file's lines, and the main window's
// group load, tick all, untick all, rewrite and deleting half of the contacts.
#include "contacts/contactbook.h"
#include "tests/support/fakeui.h"
#include "tools/bench/bench.h"

#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "contacts/codepage.h"
#include "contacts/gui/contactlistmodel.h"
#include "widgets/uiseam.h"

#include <QDir>
#include <QFile>
#include <QItemSelection>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>

namespace {

// Writes a group of n contacts as the program writes it, without holding a contact
// list in memory (the memory figure is the program's, not the bench's).
void writeGroup(const QString& path, int n, bool ticked)
{
    const QByteArray fio = codepage::fromUnicode(QStringLiteral("Иванов Иван Иванович "));
    QByteArray text;
    text.reserve(qsizetype(n) * 80);
    for (int i = 0; i < n; ++i) {
        const QByteArray number = QByteArray::number(i);
        text += "[" + QByteArray::number(i + 1) + "]\r\nTelefon=+7900" + QByteArray::number(1000000 + i)
            + "\r\nFio=" + fio + number + "\r\nChecked=" + (ticked ? "1" : "0") + "\r\n\r\n";
    }
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
}

void runSize(int n)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("Base"));
    const QString group = QStringLiteral("Группа");
    const GroupFiles files(folder + QStringLiteral("Base/"));
    const QString path = files.pathOf(group);
    writeGroup(path, n, false);

    FakeUi yes;
    ProgramWindows windows(folder);
    MainWindow* w = windows.main();
    constexpr int kRuns = 5;

    bench::report("read-lines", n, bench::medianMs(kRuns, nullptr, [&] {
                      QFile f(files.pathOf(group));
                      if (!f.open(QIODevice::ReadOnly))
                          return;
                      const QByteArray bytes = f.readAll();
                      QList<QByteArray> lines;
                      qsizetype start = 0;
                      for (qsizetype i = 0; i < bytes.size(); ++i) {
                          if (bytes[i] == '\n') {
                              lines.append(bytes.mid(start, i - start));
                              start = i + 1;
                          }
                      }
                      if (start < bytes.size())
                          lines.append(bytes.mid(start));
                  }));

    bench::report("load", n, bench::medianMs(kRuns, nullptr, [&] { w->buttonClick(); }));

    bench::report("tick-all", n,
                  bench::medianMs(
                      kRuns,
                      [&] {
                          writeGroup(path, n, false);
                          w->buttonClick();
                      },
                      [&] { w->checkallClick(); }));

    bench::report("untick-all", n,
                  bench::medianMs(
                      kRuns,
                      [&] {
                          writeGroup(path, n, true);
                          w->buttonClick();
                      },
                      [&] { w->uncheckallClick(); }));

    bench::report("rewrite", n, bench::medianMs(kRuns, nullptr, [&] { files.rewrite(group, w->book().contacts()); }));

    bench::report("delete-half", n,
                  bench::medianMs(
                      kRuns,
                      [&] {
                          writeGroup(path, n, false);
                          w->buttonClick();
                          QItemSelection every2nd;
                          for (int row = 0; row < n; row += 2)
                              every2nd.select(w->BaseModel->index(row, 0), w->BaseModel->index(row, 2));
                          w->Base->selectionModel()->select(every2nd, QItemSelectionModel::ClearAndSelect);
                      },
                      [&] { w->N14Click(); }));
}

const bench::Register groups("groups", 10, [] {
    runSize(10000);
    runSize(100000);
    std::printf("bench rss n=100000 peak_mb=%.1f\n", bench::peakRssMb());
    std::fflush(stdout);
});

}  // namespace
