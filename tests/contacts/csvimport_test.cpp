// CSV import: line rules, column order and separator, and the import dialog end to end.
#include "contacts/csvimport.h"
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "base/blanks.h"
#include "base/codepage.h"
#include "base/fileerrortext.h"
#include "contacts/contactbook.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "contacts/gui/csvimportdialog.h"
#include "contacts/gui/grouppane.h"
#include "tests/support/fakeui.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/groupondisk.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The group that every test writes and that the import fills.
const QString kGroup = QStringLiteral("Клиенты");
// The success text built by csvimport itself, so these tests don't depend on its wording.
QString done(qsizetype taken, qsizetype skipped = 0) { return csvimport::doneText(taken, skipped); }

// Text encoded into the program's code page, used here for group files and for CSV inputs in that
// code page.
QByteArray cp(const QString& text) { return codepage::fromUnicode(text); }

// Contacts as "phone|fio", readable in a failure message.
QStringList rendered(const ContactList& contacts)
{
    // The ticks are left out; tests that need them check tickedCount or the status line instead.
    QStringList out;
    for (const Contact& c : contacts)
        out.append(c.phone + QLatin1Char('|') + c.fio);
    return out;
}

// The list as the group file gives it back: values are read without surrounding blanks.
ContactList asReadBack(ContactList contacts)
{
    // Matches what groupondisk::read gives back, so a list with blanks around values still
    // compares equal to the file.
    for (Contact& c : contacts) {
        c.phone = trimBlanks(c.phone);
        c.fio = trimBlanks(c.fio);
    }
    return contacts;
}

}  // namespace

class CsvImportTest : public QObject {
    Q_OBJECT

private:
    // Chooses the file through the "..." button, sets the choices and presses "Импортировать".
    static void importFile(CsvImportDialog* dialog, FakeUi& fake, const QString& path, int phoneColumn = 0,
                           int separator = 0)
    {
        // The chooser's answer is queued before chClick opens it; FakeUi hands that path back in
        // place of a real dialog.
        fake.fileAnswers.enqueue(path);
        dialog->chClick();
        // The choices are set after the file is chosen, because choosing a file may preselect the
        // separator and the phone column, which would otherwise overwrite them.
        dialog->telefon->setCurrentIndex(phoneColumn);
        dialog->sep->setCurrentIndex(separator);
        dialog->StartClick();
    }

private Q_SLOTS:
    void fileContents_data();
    void fileContents();
    void importTwice_asksAboutRepeats();
    void manyColumns_previewedAndChosen();
    void openingEmptiesPathKeepsChoices();
    void columnListsStayDifferent_data();
    void columnListsStayDifferent();
    void unreadableFileShowsErrorBox_data();
    void unreadableFileShowsErrorBox();
    void refusedWithoutFileOrGroup_data();
    void refusedWithoutFileOrGroup();
    void failedRewriteWarnsInsteadOfSuccess();
    void secondPressAndCloseDuringImport_data();
    void secondPressAndCloseDuringImport();
    void chosenFile_preselectsSeparator_data();
    void chosenFile_preselectsSeparator();
    void charactersOutsideCodePage_askedFirst_data();
    void charactersOutsideCodePage_askedFirst();
    void badUtf8Lines_askedWithCancelByDefault_data();
    void badUtf8Lines_askedWithCancelByDefault();
};

void CsvImportTest::fileContents_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("phoneColumn");  // index in telefon: 0 is "1", 1 is "2"
    QTest::addColumn<int>("separator");    // index in sep: 0 is ";", 1 is ",", 2 is a tab
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("skipped");

    // The rules themselves are tested without windows (csvimportrules_test); these show
    // that the window passes its choices on and shows the list as the file holds it.
    const QString ivanov = QStringLiteral("Иванов Иван");
    // The defaults: the phone in column 1 and the ';' separator.
    QTest::newRow("phone first") << cp(QStringLiteral("79001234567;Иванов Иван\r\n")) << 0 << 0
                                 << QStringList{QStringLiteral("79001234567|") + ivanov} << 0;
    // The phone is in the second column with a comma separator, and the name comes from the other
    // column.
    QTest::newRow("phone second, comma") << cp(QStringLiteral("Иванов Иван,79001234567\r\n")) << 1 << 1
                                         << QStringList{QStringLiteral("79001234567|") + ivanov} << 0;
    // The UTF-16 code units are copied as raw bytes after the mark, two bytes each, so the length
    // is twice the character count. The tab separator and the phone in column 2 apply, and the
    // header line counts as skipped.
    QTest::newRow("UTF-16 with BOM, tab, header")
        << QByteArray("\xFF\xFE", 2)
            + QByteArray(
                reinterpret_cast<const char*>(QStringLiteral("ФИО\tТелефон\r\nИванов Иван\t79001234567\r\n").utf16()),
                2 * QStringLiteral("ФИО\tТелефон\r\nИванов Иван\t79001234567\r\n").size())
        << 1 << 2 << QStringList{QStringLiteral("79001234567|") + ivanov} << 1;
}

void CsvImportTest::fileContents()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, phoneColumn);
    QFETCH(int, separator);
    QFETCH(QStringList, expected);
    QFETCH(int, skipped);

    ProgramFolder folder;
    folder.writeGroup(kGroup, {});
    folder.write(QStringLiteral("in.csv"), bytes);
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Import});
    MainWindow* main = windows.main();
    FakeUi fake;
    // The group is already shown when the windows open, so the import has a target without a click
    // in the group pane.
    QCOMPARE(main->book().shownGroup(), kGroup);

    importFile(dialogOf<CsvImportDialog>(main, "TForm8"), fake, folder.path() + QStringLiteral("in.csv"), phoneColumn,
               separator);

    // The success text is the only message; only the UTF-16 row counts a skipped line, its header.
    QCOMPARE(fake.texts(), QStringList{done(expected.size(), skipped)});
    QCOMPARE(fake.messages.last().icon, QMessageBox::Information);
    const ContactListModel* model = main->contactPane()->BaseModel;
    QCOMPARE(rendered(main->book().contacts()), expected);
    // Imported contacts come in unticked, and each row shows the "not processed" state.
    QCOMPARE(main->book().tickedCount(), 0);
    QCOMPARE(model->rowCount(), expected.size());
    for (qsizetype i = 0; i < main->book().count(); ++i) {
        QCOMPARE(model->statusText(i), QStringLiteral("Не обработано"));
        QCOMPARE(model->statusIcon(i), ContactListModel::kIconNotProcessed);
    }
    // The status line counts the group's contacts and the ticked ones, here none.
    QCOMPARE(main->contactPane()->status->text(),
             QStringLiteral("В группе контактов: %1, выбрано: 0").arg(expected.size()));
    // The group file holds what the list shows.
    QCOMPARE(groupondisk::read(main->book().folder(), kGroup), asReadBack(main->book().contacts()));
}

// A second import of the same file is asked about: its numbers repeat the group's. The
// default skips them; importing all adds them again.
void CsvImportTest::importTwice_asksAboutRepeats()
{
    ProgramFolder folder;
    // One ticked contact before the import, so repeats are counted against existing numbers and
    // the tick must survive.
    folder.writeGroup(kGroup, cp(QStringLiteral("[1]\r\nTelefon=555\r\nFio=Старый\r\nChecked=1\r\n")));
    folder.write(QStringLiteral("in.csv"), cp(QStringLiteral("79000000001;Первый\r\n79000000002;Второй\r\n")));
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Import});
    MainWindow* main = windows.main();
    FakeUi fake;
    CsvImportDialog* dialog = dialogOf<CsvImportDialog>(main, "TForm8");
    // The path is set directly, so no file chooser is needed.
    dialog->Path->setText(folder.path() + QStringLiteral("in.csv"));

    dialog->StartClick();
    QCOMPARE(fake.texts(), QStringList{done(2)});
    // Cleared so the second import's messages start at index 0.
    fake.messages.clear();
    // The repeat question is answered Ignore, its default, which skips the repeated numbers.
    fake.answers.enqueue(QMessageBox::Ignore);
    dialog->StartClick();
    // Two messages: the question about repeats, then the notice that nothing was added.
    QCOMPARE(fake.messages.size(), 2);
    const FakeUi::Message& question = fake.messages[0];
    QVERIFY2(question.text.contains(QStringLiteral("«79000000001» Первый — повтор номера")), qPrintable(question.text));
    QCOMPARE(question.buttons, QMessageBox::Ignore | QMessageBox::Yes | QMessageBox::Cancel);
    QCOMPARE(question.defaultButton, QMessageBox::Ignore);
    QCOMPARE(question.buttonTexts.value(QMessageBox::Ignore), CsvImportDialog::skipDoubtfulText());
    QCOMPARE(question.buttonTexts.value(QMessageBox::Yes), CsvImportDialog::importAllText());
    QCOMPARE(fake.messages[1].text, csvimport::noContactsText(2));  // nothing added is no success
    // Still three rows: one old contact and two from the first import.
    QCOMPARE(main->book().count(), 3);

    // This time Yes imports all, so both numbers are added a second time.
    fake.answers.enqueue(QMessageBox::Yes);
    dialog->StartClick();
    QCOMPARE(rendered(main->book().contacts()),
             (QStringList{QStringLiteral("555|Старый"), QStringLiteral("79000000001|Первый"),
                          QStringLiteral("79000000002|Второй"), QStringLiteral("79000000001|Первый"),
                          QStringLiteral("79000000002|Второй")}));
    // Five contacts; the one tick is still the old contact's.
    QCOMPARE(main->contactPane()->status->text(), QStringLiteral("В группе контактов: 5, выбрано: 1"));
    QCOMPARE(groupondisk::read(main->book().folder(), kGroup), main->book().contacts());
}

// A file of five columns: the window shows every column, the header as their names, and
// presets the phone and the name from it; the user may add columns to the name.
void CsvImportTest::manyColumns_previewedAndChosen()
{
    ProgramFolder folder;
    folder.writeGroup(kGroup, {});
    // Five columns with a header, so the phone and the name are preset from the header's names
    // rather than taken from the defaults.
    folder.write(QStringLiteral("in.csv"),
                 cp(QStringLiteral("№;Фамилия;Телефон;Дата;Имя\r\n1;Орлов;89165550001;12.10.2026;Олег\r\n"
                                   "2;Белова;89165550002;13.10.2026;Анна\r\n")));
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Import});
    MainWindow* main = windows.main();
    FakeUi fake;
    CsvImportDialog* dialog = dialogOf<CsvImportDialog>(main, "TForm8");
    fake.fileAnswers.enqueue(folder.path() + QStringLiteral("in.csv"));
    dialog->chClick();

    // Every column is previewed; the header gives the column names instead of a row.
    QCOMPARE(dialog->preview->columnCount(), 5);
    QCOMPARE(dialog->preview->rowCount(), 2);  // the header is the columns' names
    // A column's title is its number, counted from 1, followed by its header name.
    QCOMPARE(dialog->preview->horizontalHeaderItem(2)->text(), QStringLiteral("3: Телефон"));
    QCOMPARE(dialog->preview->item(1, 4)->text(), QStringLiteral("Анна"));
    QVERIFY2(dialog->previewNote->text().contains(QStringLiteral("заголовок")),
             qPrintable(dialog->previewNote->text()));
    QCOMPARE(dialog->telefon->count(), 5);
    // Index 2 is the column headed Телефон.
    QCOMPARE(dialog->telefon->currentIndex(), 2);
    // The name is built from two columns, Фамилия and Имя, in file order.
    QCOMPARE(dialog->nameColumns(), (QList<qsizetype>{1, 4}));
    // Picking the name's column for the phone gives the name the phone's column.
    dialog->telefon->setCurrentIndex(1);
    // The name list moves to 2, the column the phone had, so the two lists never name the same
    // column.
    QCOMPARE(dialog->fio->currentIndex(), 2);
    dialog->telefon->setCurrentIndex(2);
    dialog->fio->setCurrentIndex(4);
    dialog->fio2->setCurrentIndex(2);  // «Фамилия», after «—»
    // The name columns are now in the order chosen, Имя then Фамилия, which gives "Олег Орлов"
    // below.
    QCOMPARE(dialog->nameColumns(), (QList<qsizetype>{4, 1}));
    // The chooser button has an accessible name and a caption other than "...".
    QVERIFY(!dialog->ch->accessibleName().isEmpty() && dialog->ch->text() != QStringLiteral("..."));

    dialog->StartClick();
    // Two contacts taken, and the header line counted as skipped.
    QCOMPARE(fake.texts(), QStringList{done(2, 1)});
    QCOMPARE(rendered(main->book().contacts()),
             (QStringList{QStringLiteral("89165550001|Олег Орлов"), QStringLiteral("89165550002|Анна Белова")}));
}

void CsvImportTest::openingEmptiesPathKeepsChoices()
{
    ProgramFolder folder;
    folder.writeGroup(kGroup, {});
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Import});
    MainWindow* main = windows.main();
    CsvImportDialog* dialog = dialogOf<CsvImportDialog>(main, "TForm8");
    FakeUi fake;
    const QString first = folder.path() + QStringLiteral("a.csv");

    fake.fileAnswers << first << QString();  // a choice, then a cancel
    QStringList seenPaths;
    // Runs while the import window is open: it records the path the window opened with, then
    // chooses a file from inside it.
    fake.onDialog = [&](QDialog*) {
        seenPaths.append(dialog->Path->text());
        dialog->chClick();
        return 0;
    };
    main->importClick();
    // The chosen path is shown with the platform's separators.
    QCOMPARE(dialog->Path->text(), QDir::toNativeSeparators(first));
    dialog->telefon->setCurrentIndex(1);
    dialog->sep->setCurrentIndex(1);

    main->importClick();  // the cancel keeps the path the opening left: empty
    // Both openings start with an empty path, even the second one after a file was chosen.
    QCOMPARE(seenPaths, (QStringList{QString(), QString()}));
    QCOMPARE(dialog->Path->text(), QString());
    // One window per importClick, and each opened the chooser once.
    QCOMPARE(fake.dialogs.size(), 2);
    QCOMPARE(fake.fileTitles, (QStringList{QStringLiteral("Выберите CSV файл"), QStringLiteral("Выберите CSV файл")}));
    // The chooser starts at the file chosen last.
    QCOMPARE(fake.fileStarts, (QStringList{QString(), first}));
    // The phone and separator choices outlive the reopening, and the name list keeps to the column
    // the phone does not use.
    QCOMPARE(dialog->telefon->currentText(), QStringLiteral("2"));
    QCOMPARE(dialog->fio->currentText(), QStringLiteral("1"));
    QCOMPARE(dialog->sep->currentText(), QStringLiteral(","));

    // A cancel with a chosen file keeps it.
    fake.fileAnswers << first << QString();
    // The first choice takes the file; the second is cancelled and keeps it.
    dialog->chClick();
    dialog->chClick();
    QCOMPARE(dialog->Path->text(), QDir::toNativeSeparators(first));
    // The path can't be typed in, only chosen.
    QVERIFY(dialog->Path->isReadOnly());
}

void CsvImportTest::columnListsStayDifferent_data()
{
    QTest::addColumn<bool>("pickInTelefon");
    QTest::addColumn<int>("picked");
    QTest::addColumn<int>("otherExpected");
    QTest::newRow("telefon 2") << true << 1 << 0;
    QTest::newRow("telefon 1") << true << 0 << 1;
    QTest::newRow("fio 1") << false << 0 << 1;
    QTest::newRow("fio 2") << false << 1 << 0;
}

void CsvImportTest::columnListsStayDifferent()
{
    QFETCH(bool, pickInTelefon);
    QFETCH(int, picked);
    QFETCH(int, otherExpected);

    ProgramFolder folder;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Import});
    CsvImportDialog* dialog = dialogOf<CsvImportDialog>(windows.main(), "TForm8");
    // The defaults: phone in column 1, name in column 2, ';' as separator.
    QCOMPARE(dialog->telefon->currentText(), QStringLiteral("1"));
    QCOMPARE(dialog->fio->currentText(), QStringLiteral("2"));
    QCOMPARE(dialog->sep->currentText(), QStringLiteral(";"));
    QCOMPARE(dialog->sep->count(), 3);
    QCOMPARE(dialog->sep->itemText(2), QStringLiteral("Табуляция"));
    // None of the lists can be edited, so a column or separator can only be picked from them.
    QVERIFY(!dialog->telefon->isEditable() && !dialog->fio->isEditable() && !dialog->sep->isEditable());

    // Start from the opposite state so that every pick is a change.
    dialog->telefon->setCurrentIndex(pickInTelefon ? 1 - picked : otherExpected == 0 ? 1 : 0);
    QComboBox* list = pickInTelefon ? dialog->telefon : dialog->fio;
    QComboBox* other = pickInTelefon ? dialog->fio : dialog->telefon;
    QSignalSpy otherChanged(other, &QComboBox::currentIndexChanged);
    list->setCurrentIndex(picked);
    // Picking the other list's column swaps the two: in "fio 1", picking fio 0 moves telefon to 1.
    QCOMPARE(other->currentIndex(), otherExpected);
    QCOMPARE(otherChanged.count(), 0);  // the other list's handler did not run
}

void CsvImportTest::unreadableFileShowsErrorBox_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");  // a part of the text after the file's name
    // A missing file and a folder give only the system's reason, so no fixed text is checked after
    // the name.
    QTest::newRow("missing") << QStringLiteral("missing.csv") << QString();
    QTest::newRow("folder") << QStringLiteral("Base") << QString();
    // Never opened: a FIFO would block the window until someone writes to it, and
    // /dev/zero would read until memory runs out.
    QTest::newRow("FIFO") << QStringLiteral("fifo.csv") << QStringLiteral("FIFO");
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero.csv") << QStringLiteral("устройство");
    QTest::newRow("over the size limit") << QStringLiteral("huge.csv") << QStringLiteral("512 МБ");
}

void CsvImportTest::unreadableFileShowsErrorBox()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    ProgramFolder folder;
    const QByteArray before = cp(QStringLiteral("[1]\r\nTelefon=1\r\nFio=А\r\nChecked=0\r\n"));
    folder.writeGroup(kGroup, before);
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Import});
    MainWindow* main = windows.main();
    CsvImportDialog* dialog = dialogOf<CsvImportDialog>(main, "TForm8");
    FakeUi fake;
    const QString path = folder.path() + name;
    if (name == QLatin1String("fifo.csv")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (name == QLatin1String("zero.csv")) {
        // A link to the device, so the file's name looks like a CSV file.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (name == QLatin1String("huge.csv")) {
        // One byte over the limit, sparse: it takes no room on the disk.
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(csvimport::kMaxFileBytes + 1));
    }

    bool stayedOpen = false;
    // The file is chosen and the import started from inside the open window, as a user would.
    fake.onDialog = [&](QDialog*) {
        fake.fileAnswers.enqueue(path);
        dialog->chClick();
        dialog->StartClick();
        // The window stays open after a failed start, so another file can be chosen.
        stayedOpen = dialog->isVisible();
        return 0;
    };
    main->importClick();

    QVERIFY(stayedOpen);
    // A single critical box, and no other message.
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].icon, QMessageBox::Critical);
    QCOMPARE(fake.messages[0].caption, QStringLiteral("Лунопочта"));
    QVERIFY2(fake.messages[0].text.startsWith(
                 QStringLiteral("Не удаётся открыть файл \"%1\". ").arg(QDir::toNativeSeparators(path))),
             qPrintable(fake.messages[0].text));
    QVERIFY(!fake.messages[0].text.endsWith(QStringLiteral("\". ")));  // the system's reason follows
    QVERIFY2(fake.messages[0].text.contains(reason), qPrintable(fake.messages[0].text));
    // The group's one contact and its file are unchanged.
    QCOMPARE(main->book().count(), 1);
    QCOMPARE(folder.readGroup(kGroup), before);
}

void CsvImportTest::refusedWithoutFileOrGroup_data()
{
    QTest::addColumn<bool>("withGroup");
    QTest::addColumn<bool>("listStandsForFile");
    QTest::addColumn<bool>("withPath");
    QTest::addColumn<QString>("warning");
    const QString chooseFile = QStringLiteral("Внимание! Выберите файл для импорта!");
    QTest::newRow("no file chosen") << true << true << false << chooseFile;
    // With neither a file nor a group, the missing file is reported.
    QTest::newRow("no file and no group") << false << false << false << chooseFile;
    QTest::newRow("no group") << false << false << true << CsvImportDialog::chooseGroupText();
    // The group file exists, but the list was emptied while it couldn't be read, so the import has
    // no group to fill.
    QTest::newRow("list stands for no file") << true << false << true << CsvImportDialog::chooseGroupText();
}

void CsvImportTest::refusedWithoutFileOrGroup()
{
    QFETCH(bool, withGroup);
    QFETCH(bool, listStandsForFile);
    QFETCH(bool, withPath);
    QFETCH(QString, warning);

    ProgramFolder folder;
    // The contacts folder exists even in the rows without a group.
    folder.makeBase();
    const QByteArray before = cp(QStringLiteral("[1]\r\nTelefon=1\r\nFio=А\r\nChecked=0\r\n"));
    if (withGroup)
        folder.writeGroup(kGroup, before);
    folder.write(QStringLiteral("in.csv"), "79001234567;Новый\n");
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Import});
    MainWindow* main = windows.main();
    if (withGroup && !listStandsForFile) {
        // The file can't be read for a moment: the list stands for no file.
        QVERIFY(QFile::remove(folder.groupPath(kGroup)));
        // A folder in the group file's place makes the load fail. After the group pane's button no
        // group is shown, and the file is then put back, so only the book's state differs.
        QVERIFY(QDir().mkpath(folder.groupPath(kGroup)));
        main->groupPane()->buttonClick();
        QVERIFY(main->book().shownGroup().isEmpty());
        QVERIFY(QDir().rmdir(folder.groupPath(kGroup)));
        folder.writeGroup(kGroup, before);
    }
    // The row count before the press, to show the refused import added nothing.
    const int rowsBefore = int(main->book().count());
    FakeUi fake;

    if (withPath)
        dialogOf<CsvImportDialog>(main, "TForm8")->Path->setText(folder.path() + QStringLiteral("in.csv"));
    dialogOf<CsvImportDialog>(main, "TForm8")->StartClick();

    QCOMPARE(fake.texts(), QStringList{warning});
    QCOMPARE(fake.messages[0].icon, QMessageBox::Warning);
    QCOMPARE(fake.messages[0].caption, QStringLiteral("Лунопочта"));
    QCOMPARE(main->book().count(), rowsBefore);
    // Only the group file is in the contacts folder, or nothing at all: a refused import makes no
    // file there.
    QCOMPARE(QDir(folder.base()).entryList(QDir::Files), withGroup ? QStringList{kGroup + ".dat"} : QStringList{});
    if (withGroup)
        QCOMPARE(folder.readGroup(kGroup), before);
}

void CsvImportTest::failedRewriteWarnsInsteadOfSuccess()
{
    ProgramFolder folder;
    folder.writeGroup(kGroup, {});
    folder.write(QStringLiteral("in.csv"), "79001234567;Новый\n");
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Import});
    MainWindow* main = windows.main();
    FakeUi fake;
    dialogOf<CsvImportDialog>(main, "TForm8")->Path->setText(folder.path() + QStringLiteral("in.csv"));
    {
        // The disk is full: the group file can't be written.
        const FileSizeLimit full(8);
        QVERIFY(full.ok());
        dialogOf<CsvImportDialog>(main, "TForm8")->StartClick();
    }

    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].icon, QMessageBox::Warning);
    // The warning names the group file, with platform separators, in quotes.
    const QString file = QDir::toNativeSeparators(groupondisk::pathOf(main->book().folder(), kGroup));
    QVERIFY2(fake.messages[0].text.contains(QStringLiteral("\"%1\"").arg(file)), qPrintable(fake.messages[0].text));
    QVERIFY(fake.messages[0].text.startsWith(QStringLiteral("Изменения не сохранены")));
    // No success text follows the failed save.
    QVERIFY(!fake.texts().contains(done(1)));
    // The list shows what the file holds: the group as it was, empty.
    QCOMPARE(main->book().count(), 0);
    QCOMPARE(main->contactPane()->status->text(), QStringLiteral("В группе контактов: 0, выбрано: 0"));
}

void CsvImportTest::secondPressAndCloseDuringImport_data()
{
    QTest::addColumn<int>("lineCount");
    // The import handles pending events once after the first line, so even the shortest
    // one takes the press and the close, however fast the machine reads.
    QTest::newRow("one line") << 1;
    QTest::newRow("100,000 lines") << 100000;
}

void CsvImportTest::secondPressAndCloseDuringImport()
{
    QFETCH(int, lineCount);
    QByteArray csv;
    // Each line has a distinct phone, 79000000000 plus i, and a name with the same number.
    for (int i = 0; i < lineCount; ++i)
        csv += QByteArray::number(79000000000LL + i) + ";Абонент " + QByteArray::number(i) + "\r\n";
    ProgramFolder folder;
    folder.writeGroup(kGroup, {});
    folder.write(QStringLiteral("big.csv"), cp(QString::fromUtf8(csv)));
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Import});
    MainWindow* main = windows.main();
    CsvImportDialog* dialog = dialogOf<CsvImportDialog>(main, "TForm8");
    FakeUi fake;

    bool ranDuringImport = false;
    bool buttonDisabled = false;
    bool stayedOpen = false;
    // Fires when the import handles pending events, while it is still running.
    QTimer::singleShot(0, dialog, [&] {
        ranDuringImport = dialog->importRunning();
        buttonDisabled = !dialog->Start->isEnabled();
        dialog->sep->setCurrentIndex(1);  // read once: no effect on this import
        // The second press must start no second import; only one success text is counted below.
        dialog->StartClick();
        // A close during the import is put off, so the window is still visible just after it.
        dialog->close();
        stayedOpen = dialog->isVisible();
    });
    dialog->show();
    dialog->Path->setText(folder.path() + QStringLiteral("big.csv"));
    dialog->StartClick();

    QVERIFY(ranDuringImport);
    QVERIFY(buttonDisabled);
    QVERIFY(stayedOpen);
    QVERIFY(!dialog->isVisible());  // closed once the import ended
    QVERIFY(dialog->Start->isEnabled());
    // One success text: the second press started nothing.
    QCOMPARE(fake.texts(), QStringList{done(lineCount)});
    QCOMPARE(main->book().count(), lineCount);
    // The last line's name, such as "Абонент 99999" for 100,000 lines, shows that every line was
    // read, in order.
    QCOMPARE(main->book().contact(lineCount - 1).fio, QStringLiteral("Абонент %1").arg(lineCount - 1));
    QCOMPARE(groupondisk::read(main->book().folder(), kGroup), main->book().contacts());
}

void CsvImportTest::chosenFile_preselectsSeparator_data()
{
    QTest::addColumn<QByteArray>("bytes");  // empty: a FIFO
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The ',' chosen before gives way to ';', the one that splits every line into two fields.
    QTest::newRow("semicolon file") << QByteArray("1;a\n2;b") << ","
                                    << ";";
    // The header line is judged along with the rest.
    QTest::newRow("comma file, its header too") << cp(QStringLiteral("Телефон,ФИО\n1,a\n")) << ";"
                                                << ",";
    // Separators inside quotes don't count: only the comma splits each line into two fields.
    QTest::newRow("quoted fields hold the other separator") << QByteArray("\"1\",\"a;b\"\n\"2\",\"c;d\"\n") << ";"
                                                            << ",";
    // A quoted line break joins two lines into one record, so the comma still fits every record.
    QTest::newRow("quoted field over two lines") << QByteArray("1,\"a\nb\"\n2,c\n") << ";"
                                                 << ",";
    // Either splits every line in two: the choice stays, the user knows the file.
    QTest::newRow("both fit: the choice stays") << cp(QStringLiteral("1;Иванов, Иван\n2;Петров, Пётр")) << ","
                                                << ",";
    // Lines split into different numbers of fields, so no separator is chosen.
    QTest::newRow("uneven lines: the choice stays") << QByteArray("1;a\n2;b;c\n") << ","
                                                    << ",";
    // No separator splits the line, so nothing is chosen.
    QTest::newRow("one field: the choice stays") << QByteArray("123\n") << ","
                                                 << ",";
    QTest::newRow("tab file") << QByteArray("1\ta\n2\tb\n") << ";"
                              << "Табуляция";
    // Never opened: the choice waits for no writer.
    QTest::newRow("FIFO: the choice stays") << QByteArray() << ","
                                            << ",";
}

void CsvImportTest::chosenFile_preselectsSeparator()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, before);
    QFETCH(QString, after);
    ProgramFolder folder;
    const QString path = folder.path() + QStringLiteral("in.csv");
    // An empty byte array stands for the FIFO row.
    if (bytes.isEmpty())
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        folder.write(QStringLiteral("in.csv"), bytes);
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Import});
    CsvImportDialog* dialog = dialogOf<CsvImportDialog>(windows.main(), "TForm8");
    FakeUi fake;
    dialog->sep->setCurrentText(before);

    fake.fileAnswers.enqueue(path);
    dialog->chClick();

    QCOMPARE(dialog->sep->currentText(), after);
    // Choosing a separator shows no message.
    QVERIFY(fake.messages.isEmpty());
}

void CsvImportTest::charactersOutsideCodePage_askedFirst_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("imported");  // with a yes
    QTest::addColumn<int>("skipped");

    const QByteArray file =
        QStringLiteral("Телефон;ФИО\n79000000001;Анна 😀\n79000000002;Борис\n79000000003;Ωмега 😀\n79000000004 ☎;Вера\n")
            .toUtf8();
    // Three of the four contacts hold a character outside the code page; the header line is not
    // counted.
    const QString question = QStringLiteral(
        "Контактов с символами, которых нет в кодировке Windows-1251: 3 из 4 («😀», «Ω», «☎»). В файле группы каждый "
        "такой символ станет знаком «?». Продолжить импорт?");
    // Each character outside the code page becomes one ?, even the one that takes two UTF-16 code
    // units.
    const QStringList imported{QStringLiteral("79000000001|Анна ?"), QStringLiteral("79000000002|Борис"),
                               QStringLiteral("79000000003|?мега ?"), QStringLiteral("79000000004 ?|Вера")};
    QTest::newRow("yes: they become ?") << file << true << question << imported << 1;
    QTest::newRow("no: nothing changes") << file << false << question << QStringList{} << 1;
}

void CsvImportTest::charactersOutsideCodePage_askedFirst()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QStringList, imported);
    QFETCH(int, skipped);

    ProgramFolder folder;
    const QByteArray before = cp(QStringLiteral("[1]\r\nTelefon=555\r\nFio=Старый\r\nChecked=1\r\n"));
    folder.writeGroup(kGroup, before);
    folder.write(QStringLiteral("in.csv"), bytes);
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Import});
    MainWindow* main = windows.main();
    const QByteArray loaded = folder.readGroup(kGroup);  // the load writes the ticks back
    FakeUi fake;
    // The answer to the code page question, which comes before any other question.
    fake.answers.enqueue(yes ? QMessageBox::Yes : QMessageBox::No);

    importFile(dialogOf<CsvImportDialog>(main, "TForm8"), fake, folder.path() + QStringLiteral("in.csv"));

    QVERIFY(!fake.messages.isEmpty());
    QCOMPARE(fake.messages[0].text, question);
    QCOMPARE(fake.messages[0].icon, QMessageBox::Question);
    QCOMPARE(fake.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // With No, the only message is the question, and the group file stays as the load left it.
    if (!yes) {
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(rendered(main->book().contacts()), QStringList{QStringLiteral("555|Старый")});
        QCOMPARE(folder.readGroup(kGroup), loaded);
        return;
    }
    // The first message is the question; the success text follows, with the header counted as
    // skipped.
    QCOMPARE(fake.texts().mid(1), QStringList{done(imported.size(), skipped)});
    QCOMPARE(rendered(main->book().contacts()), QStringList{QStringLiteral("555|Старый")} + imported);
    // The list shows what the file holds.
    QCOMPARE(groupondisk::read(main->book().folder(), kGroup), main->book().contacts());
}

void CsvImportTest::badUtf8Lines_askedWithCancelByDefault_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("imported");
    // Yes skips the bad line, so only the first line is imported.
    QTest::newRow("skip") << int(QMessageBox::Yes) << QStringList{QStringLiteral("79000000001|Ёж")};
    // No replaces the bad bytes, one ? for each of the four.
    QTest::newRow("replace") << int(QMessageBox::No)
                             << QStringList{QStringLiteral("79000000001|Ёж"), QStringLiteral("79000000002|????")};
    // Cancel imports nothing.
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << QStringList{};
}

void CsvImportTest::badUtf8Lines_askedWithCancelByDefault()
{
    QFETCH(int, answer);
    QFETCH(QStringList, imported);
    ProgramFolder folder;
    folder.writeGroup(kGroup, {});
    // The mark says UTF-8; the second line is «Иван» in Windows-1251.
    folder.write(
        QStringLiteral("in.csv"),
        QByteArray("\xEF\xBB\xBF") + QStringLiteral("79000000001;Ёж\n").toUtf8() + "79000000002;\xC8\xE2\xE0\xED\n");
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Import});
    MainWindow* main = windows.main();
    FakeUi fake;
    fake.answers.enqueue(QMessageBox::StandardButton(answer));

    importFile(dialogOf<CsvImportDialog>(main, "TForm8"), fake, folder.path() + QStringLiteral("in.csv"));

    QVERIFY(!fake.messages.isEmpty());
    const FakeUi::Message& question = fake.messages[0];
    QCOMPARE(question.icon, QMessageBox::Question);
    // The file has one bad line out of two, the second, and the question's text carries these
    // numbers.
    QVERIFY2(question.text.contains(QStringLiteral("(1 из 2: 2)")), qPrintable(question.text));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Cancel is the default, so pressing Enter imports nothing.
    QCOMPARE(question.defaultButton, QMessageBox::Cancel);
    QCOMPARE(question.buttonTexts.value(QMessageBox::Yes), CsvImportDialog::skipLinesText());
    QCOMPARE(question.buttonTexts.value(QMessageBox::No), CsvImportDialog::replaceBytesText());
    QCOMPARE(rendered(main->book().contacts()), imported);
    if (answer == QMessageBox::Cancel) {
        QCOMPARE(fake.messages.size(), 1);
        // The group file is still empty, exactly as it was written.
        QCOMPARE(folder.readGroup(kGroup), QByteArray());
    } else {
        // The skipped count is 1 when the bad line is skipped and 0 when its bytes are replaced.
        QCOMPARE(fake.texts().mid(1), QStringList{done(imported.size(), answer == QMessageBox::Yes ? 1 : 0)});
        QCOMPARE(groupondisk::read(main->book().folder(), kGroup), main->book().contacts());
    }
}

// A full application, since these tests make windows.
QTEST_MAIN(CsvImportTest)
#include "csvimport_test.moc"
