// Group file figures: the baseline of reading a file's lines and of a plain durable write
// of a group's bytes, and the main window's group load (unticked, ticked, and ticked in a
// file with LF line breaks, which the load writes back whole), one tick,
// tick all, untick all, rewrite and deleting half of the contacts; then the resident
// memory a shown group of a million contacts costs, measured in a fresh process.
#include "contacts/contactbook.h"
#include "tests/support/fakeui.h"
#include "tools/bench/bench.h"

#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "contacts/gui/grouppane.h"
#include "widgets/uiseam.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QItemSelection>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The floor of a durable replacement: the bytes into a new file, fdatasync, rename.
void writeFloor(const QByteArray& path, const QByteArray& bytes)
{
    const QByteArray temp = path + ".floor";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put <= 0)
            break;
        done += put;
    }
    ::fdatasync(fd);
    ::close(fd);
    ::rename(temp.constData(), path.constData());
}

void runSize(int n)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("Base"));
    const QString group = QStringLiteral("Группа");
    const GroupFiles files(folder + QStringLiteral("Base/"));
    const QString path = files.pathOf(group);
    bench::writeGroup(path, n, false);

    FakeUi yes;
    ProgramWindows windows(folder);
    MainWindow* w = windows.main();
    ContactBook& book = windows.book();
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

    bench::report("load", n, bench::medianMs(kRuns, nullptr, [&] { w->groupPane()->buttonClick(); }));

    // Ticks in the file: the load writes them back (or finds the file holds them).
    bench::report("load-ticked", n,
                  bench::medianMs(
                      kRuns, [&] { bench::writeGroup(path, n, true); }, [&] { w->groupPane()->buttonClick(); }));

    // The same ticks in a file from elsewhere, with lone LF line breaks: the load writes
    // the whole group back in the program's own form.
    bench::report("load-ticked-lf", n,
                  bench::medianMs(
                      kRuns, [&] { bench::writeGroup(path, n, true, "\n"); }, [&] { w->groupPane()->buttonClick(); }));
    if (!readAll(path).startsWith("[1]\r\n"))
        std::fprintf(stderr, "bench load-ticked-lf: the load did not write the group back\n");

    bench::writeGroup(path, n, false);
    w->groupPane()->buttonClick();
    // One tick of a row in the middle, through the window's handler; ticked and unticked
    // in turn, so that every run writes.
    bench::report("tick-one", n, bench::medianMs(kRuns, nullptr, [&] {
                      const int row = n / 2;
                      w->contactPane()->BaseCheck(row, !book.ticked(row));
                  }));

    // The contact dialogs' duplicate test with a number no row has: every row's phone is
    // read and keyed.
    bench::report("number-taken", n, bench::medianMs(kRuns, nullptr, [&] {
                      if (book.phoneTaken(QStringLiteral("8 900 000-00-00")))
                          std::fprintf(stderr, "bench number-taken: a row has the number\n");
                  }));

    bench::report("tick-all", n,
                  bench::medianMs(
                      kRuns,
                      [&] {
                          bench::writeGroup(path, n, false);
                          w->groupPane()->buttonClick();
                      },
                      [&] { w->contactPane()->checkallClick(); }));

    bench::report("untick-all", n,
                  bench::medianMs(
                      kRuns,
                      [&] {
                          bench::writeGroup(path, n, true);
                          w->groupPane()->buttonClick();
                      },
                      [&] { w->contactPane()->uncheckallClick(); }));

    // The program's rewrite of the whole list (as a deletion or an import ends), and the
    // same bytes written by the simplest durable code.
    bench::report("rewrite", n, bench::medianMs(kRuns, nullptr, [&] { book.removeRows({}); }));
    const QByteArray bytes = readAll(path);
    const QByteArray floorPath = QFile::encodeName(folder + QStringLiteral("Base/floor.bin"));
    bench::report("write-floor", n, bench::medianMs(kRuns, nullptr, [&] { writeFloor(floorPath, bytes); }));

    bench::report("delete-half", n,
                  bench::medianMs(
                      kRuns,
                      [&] {
                          bench::writeGroup(path, n, false);
                          w->groupPane()->buttonClick();
                          QItemSelection every2nd;
                          for (int row = 0; row < n; row += 2)
                              every2nd.select(w->contactPane()->BaseModel->index(row, 0),
                                              w->contactPane()->BaseModel->index(row, 2));
                          w->contactPane()->Base->selectionModel()->select(every2nd,
                                                                           QItemSelectionModel::ClearAndSelect);
                      },
                      [&] { w->contactPane()->N14Click(); }));
}

long long residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

const char* const kRssArgument = "--resident-of-group";

// The resident memory of a shown group of n contacts, per contact, in a fresh process:
// the window is up with an empty group first, then the large one is selected and shown.
void rssCase(int n)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("Base"));
    const GroupFiles files(folder + QStringLiteral("Base/"));
    QFile(files.pathOf(QStringLiteral("А"))).open(QIODevice::WriteOnly);
    bench::writeGroup(files.pathOf(QStringLiteral("Б")), n, true);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kRssArgument), folder});
    child.waitForFinished(-1);
    const double perContact = child.readAllStandardOutput().trimmed().toDouble() / n;
    std::printf("bench rss n=%d bytes_per_contact=%.1f\n", n, perContact);
    std::fflush(stdout);
}

const bench::Register groups("groups", 10, [] {
    runSize(100000);
    runSize(1000000);
    rssCase(1000000);
});

}  // namespace

namespace bench {

int groupResidentChild(int argc, char* argv[])
{
    if (argc != 3 || std::strcmp(argv[1], kRssArgument) != 0)
        return -1;
    FakeUi yes;
    ProgramWindows windows(QString::fromLocal8Bit(argv[2]));
    MainWindow* w = windows.main();
    w->show();
    QCoreApplication::processEvents();
    const long long before = residentBytes();
    w->groupPane()->Groups->setCurrentItem(w->groupPane()->Groups->topLevelItem(1));
    QCoreApplication::processEvents();
    const long long after = residentBytes();
    std::printf("%lld\n", after - before);
    return 0;
}

}  // namespace bench
