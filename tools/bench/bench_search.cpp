// Search and sort figures of the contact list at a million contacts: every key typed into
// the search field, from the key to the list painted anew (narrowing, widening with
// Backspace, names and numbers), opening the search, the three sorts, and the memory the
// search and the sort hold beside the rows.
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "base/codepage.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "tests/support/fakeui.h"
#include "tools/bench/bench.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// A group of n contacts with names of a few kinds, so that searches find all, many or
// few rows.
void writeGroup(const QString& path, int n)
{
    const QStringList surnames{QStringLiteral("Иванов"), QStringLiteral("Петрова"), QStringLiteral("Сидоров"),
                               QStringLiteral("Ёлкина"), QStringLiteral("Кузнецов")};
    QByteArray text;
    text.reserve(qsizetype(n) * 90);
    for (int i = 0; i < n; ++i) {
        const QByteArray fio =
            codepage::fromUnicode(surnames.at(i % surnames.size()) + QStringLiteral(" Иван ") + QString::number(i));
        text += "[" + QByteArray::number(i + 1) + "]\r\nTelefon=+7900" + QByteArray::number(1000000 + i)
            + "\r\nFio=" + fio + "\r\nChecked=0\r\n\r\n";
    }
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
}

// One key into the field, then the list laid out and painted.
double typeKey(MainWindow* w, int key, const QString& text)
{
    const auto start = std::chrono::steady_clock::now();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w->contactPane()->searchField, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w->contactPane()->searchField, &release);
    QApplication::processEvents();
    w->contactPane()->Base->viewport()->repaint();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void typeText(MainWindow* w, const QString& text, std::vector<double>& times)
{
    for (const QChar c : text)
        times.push_back(typeKey(w, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_unknown, QString(c)));
}

void eraseAll(MainWindow* w, std::vector<double>& times)
{
    while (!w->contactPane()->searchField->text().isEmpty())
        times.push_back(typeKey(w, Qt::Key_Backspace, QString()));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void searchCase(int n)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("Base"));
    writeGroup(folder + QStringLiteral("Base/Группа.dat"), n);
    FakeUi yes;
    ProgramWindows windows(folder);
    MainWindow* w = windows.main();
    w->show();
    QApplication::processEvents();

    bench::report("filter-open", n, bench::medianMs(1, nullptr, [&] { w->contactPane()->searchClick(); }));
    std::vector<double> times;
    // A name, to the few rows of one number; a number, from the trunk prefix to one row.
    typeText(w, QStringLiteral("ёлкина иван 12"), times);
    eraseAll(w, times);
    typeText(w, QStringLiteral("8 900 150 00"), times);
    eraseAll(w, times);
    typeText(w, QStringLiteral("петр"), times);
    bench::report("filter", n, median(times));
    bench::report("filter-slowest", n, *std::max_element(times.begin(), times.end()));
    if (w->contactPane()->BaseModel->rowCount() != n / 5)
        std::fprintf(stderr, "bench filter: «петр» shows %d rows\n", w->contactPane()->BaseModel->rowCount());
    std::printf("bench rss-search n=%d bytes_per_contact=%.1f\n", n,
                double(w->contactPane()->BaseModel->viewBytes()) / n);
    std::fflush(stdout);
    w->contactPane()->closeSearch();

    constexpr int kRuns = 3;
    bench::report("sort-phone", n,
                  bench::medianMs(kRuns, nullptr, [&] { w->contactPane()->sortClick(ContactListModel::PhoneColumn); }));
    bench::report("sort-name", n,
                  bench::medianMs(kRuns, nullptr, [&] { w->contactPane()->sortClick(ContactListModel::FioColumn); }));
    bench::report("sort-status", n, bench::medianMs(kRuns, nullptr, [&] {
                      w->contactPane()->sortClick(ContactListModel::StatusColumn);
                  }));
}

const bench::Register search("filter", 12, [] { searchCase(1000000); });

}  // namespace
