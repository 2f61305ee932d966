// Group file figures: the baseline of reading a file's lines, and the main window's
// group load, tick all, untick all, rewrite and deleting half of the contacts.
#include "tools/bench/bench.h"

#include "app/tform1.h"
#include "app/uiseam.h"
#include "app/windows.h"
#include "contacts/contactlistmodel.h"

#include <QDir>
#include <QFile>
#include <QItemSelection>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>

namespace {

// Says Yes to every question; shows nothing.
class YesUi final : public UiBackend {
public:
    YesUi() { ui::setBackend(this); }
    ~YesUi() override { ui::setBackend(nullptr); }
    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString&, const QString&,
                                        QMessageBox::StandardButtons buttons) override
    {
        return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    }
    int execDialog(QDialog*) override { return 0; }
    QString openFileName(QWidget*, const QString&, const QString&) override { return {}; }
    bool openUrl(const QUrl&) override { return true; }
};

ContactList makeContacts(int n, bool ticked)
{
    ContactList contacts;
    contacts.reserve(n);
    for (int i = 0; i < n; ++i)
        contacts.append(Contact{QStringLiteral("+7900%1").arg(1000000 + i),
                                QStringLiteral("Иванов Иван Иванович %1").arg(i), ticked});
    return contacts;
}

void runSize(int n)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("Base"));
    const QString group = QStringLiteral("Группа");
    const GroupFiles files(folder + QStringLiteral("Base/"));
    const ContactList unticked = makeContacts(n, false);
    const ContactList ticked = makeContacts(n, true);
    files.rewrite(group, unticked);

    YesUi yes;
    ProgramWindows windows(folder);
    TForm1* w = windows.main();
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

    bench::report("tick-all", n, bench::medianMs(kRuns, [&] {
        files.rewrite(group, unticked);
        w->buttonClick();
    }, [&] { w->checkallClick(); }));

    bench::report("untick-all", n, bench::medianMs(kRuns, [&] {
        files.rewrite(group, ticked);
        w->buttonClick();
    }, [&] { w->uncheckallClick(); }));

    bench::report("rewrite", n, bench::medianMs(kRuns, nullptr, [&] { files.rewrite(group, unticked); }));

    bench::report("delete-half", n, bench::medianMs(kRuns, [&] {
        files.rewrite(group, unticked);
        w->buttonClick();
        QItemSelection every2nd;
        for (int row = 0; row < n; row += 2)
            every2nd.select(w->BaseModel->index(row, 0), w->BaseModel->index(row, 2));
        w->Base->selectionModel()->select(every2nd, QItemSelectionModel::ClearAndSelect);
    }, [&] { w->N14Click(); }));
}

const bench::Register groups("groups", 10, [] {
    runSize(10000);
    runSize(100000);
    std::printf("bench rss n=100000 peak_mb=%.1f\n", bench::peakRssMb());
    std::fflush(stdout);
});

}  // namespace
