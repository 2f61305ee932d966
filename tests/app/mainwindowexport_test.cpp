// The main window's «Экспорт в CSV…» and a CSV file dropped on the contact list.
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "contacts/contactbook.h"
#include "contacts/gui/contactpane.h"
#include "contacts/gui/csvimportdialog.h"
#include "tests/support/fakeui.h"
#include "tests/support/groupondisk.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"
#include "tests/support/sheetfixture.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTreeView>
#include <QtTest>

namespace {

// Group name used by every fixture in these tests; the export proposes a file named after it, so
// its start path ends in "/Клиенты.csv".
const QString kGroup = QStringLiteral("Клиенты");
// Exact bytes an export of the ExportProgram group must write: three fixed leading bytes, then
// UTF-8 text with a header row, ';' between fields, CRLF line ends, the tick as 1 or 0, and the
// field that holds ';' wrapped in quotes. The drop tests reuse it as the file to import.
const QByteArray kExported = QByteArray("\xEF\xBB\xBF")
    + QStringLiteral("Телефон;ФИО;Отмечен\r\n79000000001;Первый;1\r\n79000000002;\"Второй; младший\";0\r\n").toUtf8();

// Builds a Contact from just the three fields these tests compare; any other member keeps its
// default, so comparisons against imported contacts depend on those defaults matching.
Contact contact(const QString& phone, const QString& fio, bool ticked)
{
    Contact c;
    c.phone = phone;
    c.fio = fio;
    c.checked = ticked;
    return c;
}

// The program on a folder with the group of two contacts, the first ticked, and the
// recording UI.
struct ExportProgram {
    // writeGroup() runs inside the comma expression before ProgramWindows is built, so the windows
    // open a folder that already holds the group. This works only because folder is declared
    // before windows and members initialise in declaration order; main is read from windows after
    // it exists.
    ExportProgram()
        : windows((writeGroup(), folder.path()))
        , main(windows.main())
    {}

    // The group is first created empty and then rewritten with the two contacts: "Первый" ticked,
    // and "Второй; младший", whose ';' forces quoting in the export.
    void writeGroup() const
    {
        folder.makeBase();
        folder.writeGroup(kGroup, {});
        groupondisk::rewrite(folder.base(), kGroup,
                             {contact(QStringLiteral("79000000001"), QStringLiteral("Первый"), true),
                              contact(QStringLiteral("79000000002"), QStringLiteral("Второй; младший"), false)});
    }

    ProgramFolder folder;
    ProgramWindows windows;
    MainWindow* const main;
    // Declared last, so it is constructed after the windows; tests fill its answer queues before
    // each command and read what it recorded afterwards.
    FakeUi fake;
};

// A file that cannot be opened reads as an empty array, so a missing export fails the comparison
// with kExported instead of aborting the test.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Drags `data` over the contact list and drops it there: whether the drag was taken.
bool dragAndDrop(MainWindow* main, QMimeData* data)
{
    // Drag events are sent to the viewport, the widget that receives mouse and drag input for a
    // scrolling view, not to the view itself.
    QWidget* viewport = main->contactPane()->Base->viewport();
    const QPoint at(10, 10);
    // Enter, move and drop follow the order of a real drag, each at the same point; every event's
    // accepted flag is read only after all three were sent.
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    // Lets anything the drop posted to the event queue run before the caller checks dialogs,
    // messages and the contact book.
    QCoreApplication::processEvents();
    // Mismatched flags only warn; the result needs all three accepted, so a drag taken on enter
    // but refused on drop counts as refused.
    if (enter.isAccepted() != drop.isAccepted() || move.isAccepted() != drop.isAccepted())
        qWarning("the drag's events disagree");
    return enter.isAccepted() && move.isAccepted() && drop.isAccepted();
}

}  // namespace

class MainWindowExportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exportCommand_writesTheChosenFile();
    void exportCommand_proposesAFolderThatIsThere();
    void exportCommand_asksBeforeReplacing();
    void exportCommand_saysWhyNothingWasWritten();
    void droppedCsv_opensTheImportWithIt();
    void droppedSpreadsheet_opensTheImportWithIt_data();
    void droppedSpreadsheet_opensTheImportWithIt();
    void droppedOther_isRefused_data();
    void droppedOther_isRefused();
};

// Checks the command's shortcut and its place as the last entry of menu "G", whose first entry
// keeps the name "N5", and then runs three exports in turn: cancel, write, cancel.
void MainWindowExportTest::exportCommand_writesTheChosenFile()
{
    ExportProgram program;
    const ProgramFolder& folder = program.folder;
    MainWindow* main = program.main;
    FakeUi& fake = program.fake;
    auto* action = main->findChild<QAction*>(QStringLiteral("exportCsv"));
    QVERIFY(action);
    QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    // In the group list's menu, after the commands that were there.
    auto* menu = main->findChild<QMenu*>(QStringLiteral("G"));
    QVERIFY(menu);
    QCOMPARE(menu->actions().constLast(), action);
    QCOMPARE(menu->actions().constFirst()->objectName(), QStringLiteral("N5"));

    // An empty answer from the file chooser is a cancel: no file and no message may follow.
    fake.fileAnswers.enqueue(QString());  // cancelled: nothing written, nothing said
    action->trigger();
    // One chooser was shown, recorded as a save chooser; its start path is the group name with
    // ".csv".
    QCOMPARE(fake.fileSaves, QList<bool>{true});
    QVERIFY(fake.fileStarts.constLast().endsWith(QStringLiteral("/Клиенты.csv")));
    QVERIFY(fake.messages.isEmpty());

    // folder.path() ends in a separator, so names are appended to it directly.
    const QString path = folder.path() + QStringLiteral("Клиенты.csv");
    fake.fileAnswers.enqueue(path);
    action->trigger();
    QCOMPARE(readFile(path), kExported);
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].icon, QMessageBox::Information);
    // Both contacts are counted, ticked or not.
    QVERIFY2(fake.lastText().contains(QStringLiteral("Экспортировано контактов: 2")), qPrintable(fake.lastText()));
    // The next export starts in the folder of the last one.
    fake.fileAnswers.enqueue(QString());
    action->trigger();
    // The chooser now starts at the full path last written, not only at its folder.
    QCOMPARE(fake.fileStarts.constLast(), path);
}

// The chooser starts in a folder that is there: the last one used, else Documents, else
// home.
void MainWindowExportTest::exportCommand_proposesAFolderThatIsThere()
{
    // The home folder is the program folder here, so the test creates Documents and elsewhere
    // under it.
    ExportProgram program;  // its program folder is the home
    FakeUi& fake = program.fake;
    auto* action = program.main->findChild<QAction*>(QStringLiteral("exportCsv"));
    const QString home = QDir::homePath();
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());  // Documents is ~/Documents
    // The guard restores the variable even when a QVERIFY below returns early.
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", oldConfig); });
    // The fallback order can only be shown if Documents is absent at the start.
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/Documents")));
    const QString documents = home + QStringLiteral("/Documents");

    fake.fileAnswers.enqueue(QString());
    action->trigger();  // no Documents: home
    QCOMPARE(fake.fileStarts.constLast(), home + QStringLiteral("/Клиенты.csv"));

    QVERIFY(QDir().mkpath(documents));
    fake.fileAnswers.enqueue(QString());
    action->trigger();
    QCOMPARE(fake.fileStarts.constLast(), documents + QStringLiteral("/Клиенты.csv"));

    const QString elsewhere = home + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    // Writes a real export into elsewhere, which the next chooser then starts in.
    fake.fileAnswers.enqueue(elsewhere + QStringLiteral("/Клиенты.csv"));
    action->trigger();
    fake.fileAnswers.enqueue(QString());
    action->trigger();  // the last used
    QCOMPARE(fake.fileStarts.constLast(), elsewhere + QStringLiteral("/Клиенты.csv"));

    // With the remembered folder gone, the start falls back to Documents, which still exists.
    QVERIFY(QDir(elsewhere).removeRecursively());
    fake.fileAnswers.enqueue(QString());
    action->trigger();  // gone since: Documents
    QCOMPARE(fake.fileStarts.constLast(), documents + QStringLiteral("/Клиенты.csv"));
}

void MainWindowExportTest::exportCommand_asksBeforeReplacing()
{
    ExportProgram program;
    const ProgramFolder& folder = program.folder;
    MainWindow* main = program.main;
    FakeUi& fake = program.fake;
    const QString path = folder.path() + QStringLiteral("old.csv");
    // The file holds "old", so a refused replace is visible as unchanged content.
    folder.write(QStringLiteral("old.csv"), "old");

    fake.fileAnswers.enqueue(path);
    // This answer is consumed by the replace question, which comes after the file choice.
    fake.answers.enqueue(QMessageBox::No);
    main->contactPane()->exportClick();
    QCOMPARE(fake.messages.size(), 1);
    // No is the default, so confirming with Enter keeps the old file.
    QCOMPARE(fake.messages[0].defaultButton, QMessageBox::No);
    QVERIFY(fake.messages[0].text.contains(QStringLiteral("Заменить")));
    QCOMPARE(readFile(path), QByteArray("old"));

    fake.fileAnswers.enqueue(path);
    fake.answers.enqueue(QMessageBox::Yes);
    main->contactPane()->exportClick();
    QCOMPARE(readFile(path), kExported);
}

void MainWindowExportTest::exportCommand_saysWhyNothingWasWritten()
{
    ExportProgram program;
    const ProgramFolder& folder = program.folder;
    MainWindow* main = program.main;
    FakeUi& fake = program.fake;
    const QByteArray group = folder.readGroup(kGroup);

    // The group's own file is chosen and the replace is allowed; the export must still refuse, as
    // a second message, a warning naming the groups folder, while the group file and the book's
    // two contacts stay unchanged.
    fake.fileAnswers.enqueue(folder.groupPath(kGroup));  // over the group's own file
    fake.answers.enqueue(QMessageBox::Yes);
    main->contactPane()->exportClick();
    QCOMPARE(fake.messages.size(), 2);
    QCOMPARE(fake.messages[1].icon, QMessageBox::Warning);
    QVERIFY2(fake.lastText().contains(QStringLiteral("папке групп")), qPrintable(fake.lastText()));
    QCOMPARE(folder.readGroup(kGroup), group);
    QCOMPARE(main->book().count(), 2);

    // The folder "missing" does not exist, so no replace question is asked and no answer is
    // queued; the single new message names the folder.
    fake.fileAnswers.enqueue(folder.path() + QStringLiteral("missing/out.csv"));
    main->contactPane()->exportClick();
    QCOMPARE(fake.messages.size(), 3);
    QVERIFY2(fake.lastText().contains(QStringLiteral("missing")), qPrintable(fake.lastText()));
}

// The file an export wrote, dropped on another group's list, comes in with its ticks.
void MainWindowExportTest::droppedCsv_opensTheImportWithIt()
{
    // The target group is empty, so after the import the book holds only the file's contacts.
    ProgramFolder folder;
    folder.makeBase();
    folder.writeGroup(kGroup, {});
    folder.write(QStringLiteral("in.CSV"), kExported);
    ProgramWindows windows(folder.path());
    MainWindow* main = windows.main();
    FakeUi fake;
    auto* dialog = dialogOf<CsvImportDialog>(main, "TForm8");
    // The separator is preset to a wrong choice; the later check for ';' shows the dialog switched
    // it from the file's lines.
    dialog->sep->setCurrentIndex(1);  // ',' until the file's lines show ';'
    QString shownPath;
    // When the import dialog appears, its path field is saved and Start is pressed; 0 is returned
    // as the dialog's result.
    fake.onDialog = [&](QDialog* shown) {
        if (shown == dialog) {
            shownPath = dialog->Path->text();
            dialog->StartClick();
        }
        return 0;
    };

    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(folder.path() + QStringLiteral("in.CSV"))});
    QVERIFY(dragAndDrop(main, data));
    delete data;

    // Exactly one dialog was shown, and it was the import dialog.
    QCOMPARE(fake.dialogs, QList<QDialog*>{dialog});
    // The path field shows native separators, and the upper-case ".CSV" suffix was still taken.
    QCOMPARE(shownPath, QDir::toNativeSeparators(folder.path() + QStringLiteral("in.CSV")));
    QCOMPARE(dialog->separator(), QLatin1Char(';'));
    // The ticks come back as exported: the first contact ticked, the second not, so one is ticked.
    QCOMPARE(main->book().contacts(),
             (ContactList{contact(QStringLiteral("79000000001"), QStringLiteral("Первый"), true),
                          contact(QStringLiteral("79000000002"), QStringLiteral("Второй; младший"), false)}));
    QCOMPARE(main->book().tickedCount(), 1);
}

// Rows differ in format and in the suffix's letter case.
void MainWindowExportTest::droppedSpreadsheet_opensTheImportWithIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("xlsx") << QStringLiteral("Клиенты.xlsx");
    QTest::newRow("ods, letters in capitals") << QStringLiteral("Клиенты.ODS");
}

// A spreadsheet dropped on the list opens the import with it, its sheet shown and the
// columns preset from its header.
void MainWindowExportTest::droppedSpreadsheet_opensTheImportWithIt()
{
    QFETCH(QString, name);
    ProgramFolder folder;
    folder.makeBase();
    folder.writeGroup(kGroup, {});
    const QList<sheetfixture::Sheet> sheets{
        {QStringLiteral("Лист1"),
         {{QStringLiteral("ФИО"), QStringLiteral("Телефон"), QStringLiteral("Город")},
          {QStringLiteral("Орлов Олег"), QStringLiteral("#79161112233"), QStringLiteral("Москва")}}}};
    // endsWith is case-sensitive, so "Клиенты.ODS" fails the "xlsx" test and gets the ods content,
    // as its row needs.
    folder.write(name, name.endsWith(QLatin1String("xlsx")) ? sheetfixture::xlsx(sheets) : sheetfixture::ods(sheets));
    ProgramWindows windows(folder.path());
    MainWindow* main = windows.main();
    FakeUi fake;
    auto* dialog = dialogOf<CsvImportDialog>(main, "TForm8");
    QStringList titles;
    fake.onDialog = [&](QDialog* shown) {
        if (shown == dialog) {
            // Header titles are numbered from 1, e.g. column 0 shows "1: ФИО".
            for (int c = 0; c < dialog->preview->columnCount(); ++c)
                titles.append(dialog->preview->horizontalHeaderItem(c)->text());
            dialog->StartClick();
        }
        return 0;
    };

    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(folder.path() + name)});
    QVERIFY(dragAndDrop(main, data));
    delete data;

    QCOMPARE(fake.dialogs, QList<QDialog*>{dialog});
    QCOMPARE(titles, (QStringList{QStringLiteral("1: ФИО"), QStringLiteral("2: Телефон"), QStringLiteral("3: Город")}));
    // Phone is preset to the second column and name to the first, as the header row puts them.
    QCOMPARE(dialog->telefon->currentIndex(), 1);
    QCOMPARE(dialog->fio->currentIndex(), 0);
    // The separator choice is disabled, as a spreadsheet has no separator.
    QVERIFY(!dialog->sep->isEnabled());
    QCOMPARE(dialog->sheet->currentText(), QStringLiteral("Лист1"));
    // The '#' before the phone is dropped, the city column is not imported, and the contact comes
    // in unticked.
    QCOMPARE(main->book().contacts(),
             (ContactList{contact(QStringLiteral("79161112233"), QStringLiteral("Орлов Олег"), false)}));
}

void MainWindowExportTest::droppedOther_isRefused_data()
{
    // Each name is a file under the program folder, except "http:", which becomes a remote URL.
    QTest::addColumn<QStringList>("files");  // under the program folder; "http:" a remote one
    QTest::addColumn<bool>("group");         // a group is shown

    QTest::newRow("a picture") << QStringList{QStringLiteral("photo.png")} << true;
    QTest::newRow("two CSV files") << QStringList{QStringLiteral("a.csv"), QStringLiteral("b.csv")} << true;
    // A folder whose name ends in ".csv" must be refused like any non-file.
    QTest::newRow("a folder named .csv") << QStringList{QStringLiteral("folder.csv")} << true;
    QTest::newRow("a remote file") << QStringList{QStringLiteral("http:")} << true;
    QTest::newRow("text, no file") << QStringList{} << true;
    QTest::newRow("no group shown") << QStringList{QStringLiteral("a.csv")} << false;
}

void MainWindowExportTest::droppedOther_isRefused()
{
    QFETCH(QStringList, files);
    QFETCH(bool, group);

    ProgramFolder folder;
    folder.makeBase();
    if (group)
        folder.writeGroup(kGroup, {});
    // All three files exist in every row, so a refusal is never caused by a missing file.
    for (const QString& name : {QStringLiteral("photo.png"), QStringLiteral("a.csv"), QStringLiteral("b.csv")})
        folder.write(name, kExported);
    QDir(folder.path()).mkdir(QStringLiteral("folder.csv"));
    ProgramWindows windows(folder.path());
    MainWindow* main = windows.main();
    FakeUi fake;

    QMimeData data;
    QList<QUrl> urls;
    for (const QString& name : files)
        urls.append(name == QLatin1String("http:") ? QUrl(QStringLiteral("http://example.invalid/a.csv"))
                                                   : QUrl::fromLocalFile(folder.path() + name));
    // Without URLs the drag carries only text that looks like a CSV line.
    if (urls.isEmpty())
        data.setText(QStringLiteral("79000000001;Первый"));
    else
        data.setUrls(urls);
    // A refused drop must also open no dialog and show no message.
    QVERIFY(!dragAndDrop(main, &data));
    QVERIFY(fake.dialogs.isEmpty());
    QVERIFY(fake.messages.isEmpty());
}

// QTEST_MAIN creates the application and runs the private slots; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(MainWindowExportTest)
#include "mainwindowexport_test.moc"
