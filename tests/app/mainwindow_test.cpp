/*
 * Tests of the main window, each run against a throwaway program folder: a test writes group files
 * with ProgramFolder, starts the program by constructing ProgramWindows, acts through the panes'
 * click methods, the contact model or real keys and mouse clicks, then compares the bytes on disk,
 * the book and the status line. FakeUi stands in for message boxes and dialogs: it records each
 * message, replies from a queue of answers and can run a hook while a message or dialog is up.
 * Several tests open a second ContactBook on the same Base folder to play another copy of the
 * program, and QTRY_COMPARE then waits for the window to notice. The helpers read group names from
 * the group tree and phones and ticks from the book, build group sections in the program's own
 * format, and highlight rows in the contact list.
 */
#include "app/gui/mainwindow.h"
#include "about/gui/aboutdialog.h"
#include "app/gui/programwindows.h"
#include "contacts/contactbook.h"
#include "contacts/gui/addcontactdialog.h"
#include "contacts/gui/addgroupdialog.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "contacts/gui/csvimportdialog.h"
#include "contacts/gui/editcontactdialog.h"
#include "contacts/gui/grouppane.h"
#include "contacts/gui/renamegroupdialog.h"
#include "mailing/gui/mailingdialog.h"
#include "settings/gui/settingsdialog.h"
#include "settings/programsettings.h"
#include "tests/support/fakeui.h"
#include "tests/support/groupfixture.h"
#include "tests/support/groupondisk.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <sys/stat.h>

namespace {

// One of the main window's dialogs, by its object name.
QDialog* dialogNamed(MainWindow* w, const char* name)
{
    // Only dialogs whose parent is the main window itself are searched; a name not found gives
    // null, which windowsAndLayout checks before it uses the dialog.
    return w->findChild<QDialog*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

// Column 0 of each top-level item, in the tree's order, so tests compare against the sorted order
// the window lists groups in.
QStringList groupNames(const MainWindow* w)
{
    // Names are collected fresh on each call, so a test can compare before and after the window
    // refreshes.
    QStringList names;
    for (int i = 0; i < w->groupPane()->Groups->topLevelItemCount(); ++i)
        names.append(w->groupPane()->Groups->topLevelItem(i)->text(0));
    return names;
}

// Phones are taken from the book, not the view, in the book's order, which the tests compare with
// the order of sections in the file.
QStringList phones(const MainWindow* w)
{
    QStringList list;
    for (qsizetype i = 0; i < w->book().count(); ++i)
        list.append(w->book().contact(i).phone);
    return list;
}

// One section as the program writes it; an empty tick leaves out the Checked line.
QByteArray section(const QByteArray& name, const QByteArray& phone, const QByteArray& fio, const QByteArray& tick)
{
    // For example section("5", "5", "Five", "") gives "[5]\r\nTelefon=5\r\nFio=Five\r\n\r\n": CRLF
    // line ends and a blank line closing each section.
    QByteArray out = "[" + name + "]\r\nTelefon=" + phone + "\r\nFio=" + fio + "\r\n";
    if (!tick.isEmpty())
        out += "Checked=" + tick + "\r\n";
    return out + "\r\n";
}

// Read from the book in its order; count(true) on the result is what the status line's "выбрано"
// figure must match.
QList<bool> ticks(const MainWindow* w)
{
    QList<bool> list;
    for (const Contact& c : w->book().contacts())
        list.append(c.checked);
    return list;
}

// Clearing first drops any highlight left by earlier steps; an empty list therefore leaves nothing
// highlighted, as the "none highlighted" row of deleteHighlightedRows needs.
void selectRows(MainWindow* w, const QList<int>& rows)
{
    // The selection model is changed directly, so no click or focus is involved.
    w->contactPane()->Base->selectionModel()->clearSelection();
    // Column 0 with the Rows flag highlights the whole row, the way a user's click does in the
    // list.
    for (int r : rows)
        w->contactPane()->Base->selectionModel()->select(w->contactPane()->BaseModel->index(r, 0),
                                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

}  // namespace

// Each private slot is one test run by QTest; a slot ending in _data feeds rows to the slot of the
// same name through QFETCH.
class MainWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startWithoutContactsFolder();
    void startWithGroups();
    void windowsAndLayout();
    void loadWritesTicksBack();
    void tickIsWrittenAtOnce();
    void tickAllAndUntickAll();
    void tickAllWhenAllTickedWritesNothing();
    void failedTickSave_unreadableFile_listStandsForNoFile();
    void ticksOfSectionsNotNumbered1ToN_goToTheShownSection_data();
    void ticksOfSectionsNotNumbered1ToN_goToTheShownSection();
    void ticksAfterAddDeleteImport_goToTheRightSection_data();
    void ticksAfterAddDeleteImport_goToTheRightSection();
    void tickAfterAnotherCopysChange_warnsAndShowsTheFile();
    void outsideChange_listRefreshedKeepingTheSelection();
    void outsideRemoval_highlightAndFocusStayOnThePerson();
    void deleteQuestion_groupMovedMeanwhile_warningNamesIt();
    void outsideChange_whileADialogIsOpen_appliedWhenItCloses();
    void opensCentredOnTheScreen();
    void deleteHighlightedRows_data();
    void deleteHighlightedRows();
    void deleteGroup_data();
    void deleteGroup();
    void deleteGroup_noneHighlighted_deletesNothing();
    void keyboardMoveLoadsTheGroup();
    void unreadableGroupIsNeverOverwritten();
    void shortcutsActOnTheFocusedList();
    void badFilesDontStopTheStart_data();
    void badFilesDontStopTheStart();
    void fifosAndDevices_neverOpenedAtStart_data();
    void fifosAndDevices_neverOpenedAtStart();
};

// With no Base folder at all the program starts with an empty list and leaves the folder
// uncreated.
void MainWindowTest::startWithoutContactsFolder()
{
    ProgramFolder folder;
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    QCOMPARE(w->groupPane()->Groups->topLevelItemCount(), 0);
    QCOMPARE(w->book().count(), 0);
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("В группе контактов: 0, выбрано: 0"));
    QVERIFY(windows.settings().gatewayKey().isEmpty());
    // Starting must not create Base: the folder stays absent until something is written.
    QVERIFY(!folder.exists(QStringLiteral("Base")));
}

void MainWindowTest::startWithGroups()
{
    ProgramFolder folder;
    // Клиенты has ticks on rows 1 and 4, which the status line below reports as 2 chosen.
    folder.writeGroup(QStringLiteral("Клиенты"),
                      groupFile({{"1", false}, {"2", true}, {"3", false}, {"4", false}, {"5", true}}));
    folder.writeGroup(QStringLiteral("Архив"), groupFile({{"9", true}}));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    // Groups are listed in sorted order, and the first of them, Архив, is the one selected at
    // start.
    QCOMPARE(groupNames(w), QStringList({QStringLiteral("Архив"), QStringLiteral("Клиенты")}));
    QCOMPARE(w->book().selectedGroup(), QStringLiteral("Архив"));
    // Making Клиенты current loads it, replacing Архив's single contact with five.
    w->groupPane()->Groups->setCurrentItem(w->groupPane()->Groups->topLevelItem(1));
    QCOMPARE(phones(w), QStringList({"1", "2", "3", "4", "5"}));
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("В группе контактов: 5, выбрано: 2"));
    // Every freshly loaded contact shows the not-processed status and icon; the ticks follow the
    // file, so only rows 1 and 4 are checked.
    for (qsizetype i = 0; i < 5; ++i) {
        QCOMPARE(w->contactPane()->BaseModel->statusText(i), QStringLiteral("Не обработано"));
        QCOMPARE(w->contactPane()->BaseModel->statusIcon(i), ContactListModel::kIconNotProcessed);
        QCOMPARE(w->book().contact(i).checked, i == 1 || i == 4);
    }
}

void MainWindowTest::windowsAndLayout()
{
    ProgramFolder folder;
    ProgramWindows windows(folder.path());
    MainWindow* w = windows.main();
    QCOMPARE(w->windowTitle(), QStringLiteral("Лунопочта"));
    // The minimum width is one pixel under the starting width.
    QCOMPARE(w->minimumSize(), QSize(847, 561));
    QCOMPARE(w->size(), QSize(848, 561));
    QCOMPARE(w->groupPane()->Groups->minimumWidth(), 179);
    QCOMPARE(w->groupPane()->Groups->headerItem()->text(0), QStringLiteral("Группы"));
    QCOMPARE(w->contactPane()->Base->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Each dialog is found by its object name and paired with the title it must carry.
    const QList<std::pair<QDialog*, QString>> dialogs = {
        {dialogNamed(w, "TForm2"), QStringLiteral("Добавить контакт")},
        {dialogNamed(w, "TForm3"), QStringLiteral("Рассылка SMS сообщений")},
        {dialogNamed(w, "TForm4"), QStringLiteral("Добавить группу")},
        {dialogNamed(w, "TForm5"), QStringLiteral("Настройки программы")},
        {dialogNamed(w, "TForm6"), QStringLiteral("Редактирование контакта")},
        {dialogNamed(w, "TForm7"), QStringLiteral("Изменить группу")},
        {dialogNamed(w, "TForm8"), QStringLiteral("Импорт из CSV")},
        {dialogNamed(w, "TForm9"), QStringLiteral("О программе")},
    };
    // Every dialog must exist, be hidden at start and have a fixed size, its minimum equal to its
    // maximum.
    for (const auto& [dialog, caption] : dialogs) {
        QVERIFY2(dialog, qPrintable(caption));
        QCOMPARE(dialog->windowTitle(), caption);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    }
    // Object names and tooltip texts are paired by index, so the two lists must stay the same
    // length and order.
    const QStringList buttons = {"import", "settings", "checkall", "uncheckall", "bulk"};
    const QStringList hints = {"Импорт из CSV", "Настройки", "Выбрать всё", "Ни одного", "Создать рассылку"};
    for (int i = 0; i < buttons.size(); ++i) {
        auto* b = w->findChild<QWidget*>(buttons[i]);
        // A tooltip either is the hint itself or starts with the hint followed by a space and an
        // opening bracket, as in "Создать рассылку (…)".
        QVERIFY2(b, qPrintable(buttons[i]));
        // The key, where the command has one, follows in brackets.
        QVERIFY2(b->toolTip() == hints[i] || b->toolTip().startsWith(hints[i] + QStringLiteral(" (")),
                 qPrintable(b->toolTip()));
    }
    // The window is shown so the layout gives the About button its real geometry before the gap is
    // measured.
    w->show();
    auto* about = w->findChild<QPushButton*>(QStringLiteral("About"));
    QCOMPARE(about->text(), QStringLiteral("О программе"));
    // Distance from the button's right edge to its parent's right edge.
    const int rightGap = about->parentWidget()->width() - about->geometry().right();
    // After a resize to 1200x700 and the resulting events, the same gap proves the button stays
    // anchored to the right edge.
    w->resize(1200, 700);
    QCoreApplication::processEvents();
    QCOMPARE(about->parentWidget()->width() - about->geometry().right(), rightGap);
}

void MainWindowTest::loadWritesTicksBack()
{
    // Loading a group writes its ticks back as each ticked row comes in; the last of
    // those writes covers the rows up to the last ticked one.
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"),
                      "[1]\nTelefon=1\nChecked=2\n[2]\nTelefon=2\nChecked=1\n[3]\nTelefon=3\nChecked=x\n");
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    // Checked=2 counts as ticked and comes back as 1; [3]'s Checked=x is no tick and lies past the
    // last ticked row, so its value stays x, while every section is written with CRLF ends and a
    // blank line after it.
    QCOMPARE(folder.readGroup(QStringLiteral("g")),
             QByteArray("[1]\r\nTelefon=1\r\nChecked=1\r\n\r\n[2]\r\nTelefon=2\r\nChecked=1\r\n\r\n"
                        "[3]\r\nTelefon=3\r\nChecked=x\r\n\r\n"));
}

// Setting the check state through the model is all it takes: the file already holds the tick when
// the next line reads it.
void MainWindowTest::tickIsWrittenAtOnce()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), groupFile({{"1", false}, {"2", false}, {"3", true}}));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    // Row 0 is phone "1"; after it the ticked rows are 0 and 2, so the status shows 2 chosen.
    w->contactPane()->BaseModel->setData(w->contactPane()->BaseModel->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    QCOMPARE(folder.readGroup(QStringLiteral("g")), groupFile({{"1", true}, {"2", false}, {"3", true}}));
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("В группе контактов: 3, выбрано: 2"));
}

// Both commands rewrite every section's tick and update the status count in the same call.
void MainWindowTest::tickAllAndUntickAll()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), groupFile({{"1", false}, {"2", true}, {"3", false}}));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    // After tick-all every row is ticked, so "выбрано" equals the row count of 3.
    w->contactPane()->checkallClick();
    QCOMPARE(folder.readGroup(QStringLiteral("g")), groupFile({{"1", true}, {"2", true}, {"3", true}}));
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("В группе контактов: 3, выбрано: 3"));
    w->contactPane()->uncheckallClick();
    QCOMPARE(folder.readGroup(QStringLiteral("g")), groupFile({{"1", false}, {"2", false}, {"3", false}}));
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("В группе контактов: 3, выбрано: 0"));
}

// The file is replaced after the start with the same contacts plus a comment line, so any rewrite
// by tick-all would change the bytes the last line compares.
void MainWindowTest::tickAllWhenAllTickedWritesNothing()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), groupFile({{"1", true}, {"2", true}}));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    const QByteArray marked = "; untouched\r\n" + groupFile({{"1", true}, {"2", true}});
    folder.writeGroup(QStringLiteral("g"), marked);
    windows.main()->contactPane()->checkallClick();
    QCOMPARE(folder.readGroup(QStringLiteral("g")), marked);
}

// A failed tick save warns once and leaves the list empty rather than showing rows that point at
// no file.
void MainWindowTest::failedTickSave_unreadableFile_listStandsForNoFile()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), groupFile({{"1", false}}));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    FakeUi fake;
    // The file turns into a folder: it can no longer be read or replaced.
    QFile::remove(folder.groupPath(QStringLiteral("g")));
    // The group's path now names a folder, so both writing and reading it back fail.
    QDir().mkpath(folder.groupPath(QStringLiteral("g")));
    w->contactPane()->checkallClick();
    // Exactly one warning comes up, titled with the program's name, naming the group's path in
    // native separators.
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].icon, QMessageBox::Warning);
    QCOMPARE(fake.messages[0].caption, QStringLiteral("Лунопочта"));
    QVERIFY(fake.messages[0].text.contains(QDir::toNativeSeparators(folder.groupPath(QStringLiteral("g")))));
    QVERIFY(fake.messages[0].text.startsWith(QStringLiteral("Изменения не сохранены")));
    // The file can't be read back either: the list stands for no file and writes nowhere.
    QCOMPARE(w->book().count(), 0);
    QVERIFY(w->book().shownGroup().isEmpty());
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("В группе контактов: 0, выбрано: 0"));
    // The folder is left where it was; the failed save did not remove or replace it.
    QVERIFY(QFileInfo(folder.groupPath(QStringLiteral("g"))).isDir());
}

// Rows pair a group file whose section names are not 1..N with an action and the exact bytes the
// file must hold afterwards.
void MainWindowTest::ticksOfSectionsNotNumbered1ToN_goToTheShownSection_data()
{
    QTest::addColumn<QByteArray>("file");
    // The number after tick or untick is a row of the list, counted from 0.
    QTest::addColumn<QString>("action");  // "" (the load alone), "tick N", "untick N", "tick all", "untick all"
    QTest::addColumn<QByteArray>("saved");

    // [5] has no Checked line, [6] has Checked=0 and [7] has Checked=1.
    const QByteArray fiveSixSeven =
        section("5", "5", "Five", "") + section("6", "6", "Six", "0") + section("7", "7", "Seven", "1");
    // Builds the expected file from the Checked value of each of the three sections in turn.
    const auto fsv = [](const char* five, const char* six, const char* seven) {
        return section("5", "5", "Five", five) + section("6", "6", "Six", six) + section("7", "7", "Seven", seven);
    };
    // The load alone writes Checked=0 into [5], since rows up to the last ticked one, [7], are
    // written back.
    QTest::newRow("5 6 7: the load") << fiveSixSeven << "" << fsv("0", "0", "1");
    // Row 2 is section [7], so only its tick goes to 0.
    QTest::newRow("5 6 7: untick Seven") << fiveSixSeven << "untick 2" << fsv("0", "0", "0");
    QTest::newRow("5 6 7: tick Five") << fiveSixSeven << "tick 0" << fsv("1", "0", "1");
    QTest::newRow("5 6 7: tick all") << fiveSixSeven << "tick all" << fsv("1", "1", "1");
    QTest::newRow("5 6 7: untick all") << fiveSixSeven << "untick all" << fsv("0", "0", "0");

    // Sections in reverse: row 0 is section [3], so ticking it must change [3], not [1].
    QTest::newRow("3 2 1: tick the first")
        << section("3", "3", "Three", "0") + section("2", "2", "Two", "0") + section("1", "1", "One", "0") << "tick 0"
        << section("3", "3", "Three", "1") + section("2", "2", "Two", "0") + section("1", "1", "One", "0");
    // Sections named a and b: ticking row 1 writes Checked=1 into [b], and [a] before it gets
    // Checked=0.
    QTest::newRow("names, not numbers") << section("a", "1", "A", "") + section("b", "2", "B", "") << "tick 1"
                                        << section("a", "1", "A", "0") + section("b", "2", "B", "1");
    // Both rows show the second [1]: unticking either unticks that section, and both rows.
    QTest::newRow("a repeated name") << section("1", "1", "Old", "") + section("1", "2", "New", "1") << "untick 0"
                                     << section("1", "1", "Old", "") + section("1", "2", "New", "0");
}

// Runs one row of the table, then starts the program a second time to see the file and ticks
// survive.
void MainWindowTest::ticksOfSectionsNotNumbered1ToN_goToTheShownSection()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, action);
    QFETCH(QByteArray, saved);
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), file);
    // Filled inside the block so the second start can compare against the first one's ticks.
    QList<bool> ticksBefore;
    {
        // The block scope destroys this first program before the second one starts on the same
        // folder.
        ProgramWindows windows(folder.path(), kMainWindowAlone);
        MainWindow* w = windows.main();
        FakeUi fake;
        // For "tick 2" this gives "tick" and "2"; words[1] is read only when the action names a
        // row.
        const QStringList words = action.split(QLatin1Char(' '));
        if (action == QLatin1String("tick all"))
            w->contactPane()->checkallClick();
        else if (action == QLatin1String("untick all"))
            w->contactPane()->uncheckallClick();
        else if (!action.isEmpty())
            w->contactPane()->BaseModel->setData(w->contactPane()->BaseModel->index(words[1].toInt(), 0),
                                                 words[0] == QLatin1String("tick") ? Qt::Checked : Qt::Unchecked,
                                                 Qt::CheckStateRole);
        // None of these actions may raise a message, not even for repeated or unnumbered sections.
        QVERIFY(fake.messages.isEmpty());
        QCOMPARE(folder.readGroup(QStringLiteral("g")), saved);
        // The list shows what the file holds, rows and ticks.
        QCOMPARE(w->book().contacts(), groupondisk::read(w->book().folder(), QStringLiteral("g")));
        QCOMPARE(
            w->contactPane()->status->text(),
            QStringLiteral("В группе контактов: %1, выбрано: %2").arg(w->book().count()).arg(ticks(w).count(true)));
        // Saved before the block ends and the first program goes away.
        ticksBefore = ticks(w);
    }
    // The next start shows the same ticks and writes nothing new.
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    // The second start must show the same ticks and leave the saved bytes as they were.
    QCOMPARE(ticks(windows.main()), ticksBefore);
    QCOMPARE(folder.readGroup(QStringLiteral("g")), saved);
}

// Each row names a command run on a group whose sections are 5, 6 and 7, and the list row ticked
// after it.
void MainWindowTest::ticksAfterAddDeleteImport_goToTheRightSection_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("ticked");  // the row ticked afterwards

    // The added contact becomes row 3, after the three loaded ones.
    QTest::newRow("add") << "add" << 3;
    // With Five deleted, row 1 is Seven.
    QTest::newRow("delete the first") << "delete" << 1;
    // The imported contact becomes row 3, after the three loaded ones.
    QTest::newRow("import") << "import" << 3;
}

void MainWindowTest::ticksAfterAddDeleteImport_goToTheRightSection()
{
    // Sections numbered otherwise than 1..N: an added contact goes to a section after
    // them, a delete or an import renumbers them 1..N; each row's tick must follow.
    QFETCH(QString, command);
    // ticked is the row of the list the tick is set on after the command has run.
    QFETCH(int, ticked);
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"),
                      section("5", "5", "Five", "0") + section("6", "6", "Six", "0") + section("7", "7", "Seven", "0"));
    // One line of CSV; its path below is built by plain concatenation, so folder.path() ends with
    // a separator.
    folder.write(QStringLiteral("in.csv"), "9;Nine\r\n");
    // Unlike most tests, this start includes the add-contact and import dialogs, which the
    // commands below drive.
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::Import});
    MainWindow* w = windows.main();
    FakeUi fake;
    if (command == QLatin1String("add")) {
        // The dialog is filled in and its add handler called directly; it is never shown.
        dialogOf<AddContactDialog>(w, "TForm2")->telefon->setText(QStringLiteral("8"));
        dialogOf<AddContactDialog>(w, "TForm2")->fio->setText(QStringLiteral("Eight"));
        dialogOf<AddContactDialog>(w, "TForm2")->addClick();
    } else if (command == QLatin1String("delete")) {
        // The first row is highlighted so the delete command removes Five.
        selectRows(w, {0});
        w->contactPane()->N14Click();
    } else {
        dialogOf<CsvImportDialog>(w, "TForm8")->Path->setText(folder.path() + QStringLiteral("in.csv"));
        dialogOf<CsvImportDialog>(w, "TForm8")->StartClick();
    }
    // Ticking after the command shows whether rows and sections still line up after renumbering or
    // appending.
    w->contactPane()->BaseModel->setData(w->contactPane()->BaseModel->index(ticked, 0), Qt::Checked,
                                         Qt::CheckStateRole);
    // File and book must agree row for row, with one tick only, on the row that was ticked.
    const ContactList onDisk = groupondisk::read(w->book().folder(), QStringLiteral("g"));
    QCOMPARE(onDisk, w->book().contacts());
    QCOMPARE(ticks(w).count(true), 1);
    QVERIFY(onDisk.value(ticked).checked);
}

// A tick set on a list that another copy has changed since is refused with a warning and the list
// reloads from the file.
void MainWindowTest::tickAfterAnotherCopysChange_warnsAndShowsTheFile()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), groupFile({{"A", false}, {"B", false}, {"C", false}, {"D", false}}));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    FakeUi fake;
    // A second book on the same folder acts as another copy of the program.
    ContactBook other(folder.base());
    other.startUp();
    // Removing A makes the window's row 2 stand for D in the file instead of C.
    other.removeRows({0});
    // The bytes as the other copy left them; the refused tick must not alter them.
    const QByteArray theirs = folder.readGroup(QStringLiteral("g"));
    w->contactPane()->BaseModel->setData(w->contactPane()->BaseModel->index(2, 0), Qt::Checked,
                                         Qt::CheckStateRole);  // C
    // The warning names the group and asks the user to repeat the action.
    QCOMPARE(fake.texts(),
             QStringList{QStringLiteral("Группа \"g\" изменена другой программой. Список контактов "
                                        "обновлён: повторите действие.")});
    QCOMPARE(folder.readGroup(QStringLiteral("g")), theirs);
    // The list now shows the file: A is gone, and C stays unticked.
    QCOMPARE(phones(w), (QStringList{"B", "C", "D"}));
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("В группе контактов: 3, выбрано: 0"));
}

// A change by another copy reloads the list, and the highlight and focus stay on the same people.
void MainWindowTest::outsideChange_listRefreshedKeepingTheSelection()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), groupFile({{"1", false}, {"2", false}, {"3", false}, {"4", false}}));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    FakeUi fake;
    // Rows 1 and 3 are highlighted and row 1 is made current without touching the highlight.
    selectRows(w, {1, 3});
    w->contactPane()->Base->selectionModel()->setCurrentIndex(w->contactPane()->BaseModel->index(1, 0),
                                                              QItemSelectionModel::NoUpdate);
    ContactBook other(folder.base());
    other.startUp();
    // The other copy ticks row 0 and removes row 3.
    other.setTick(0, true);
    other.removeRows({3});
    // QTRY_COMPARE runs the event loop until the window's refresh arrives or its timeout passes.
    QTRY_COMPARE(phones(w), (QStringList{"1", "2", "3"}));
    QCOMPARE(ticks(w), (QList<bool>{true, false, false}));
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("В группе контактов: 3, выбрано: 1"));
    // Row 3 is gone; row 1 stays highlighted and focused.
    QList<int> highlighted;
    for (const QModelIndex& index : w->contactPane()->Base->selectionModel()->selectedRows())
        highlighted.append(index.row());
    // Row 3 is gone, so only row 1 keeps its highlight.
    QCOMPARE(highlighted, QList<int>{1});
    QCOMPARE(w->contactPane()->Base->currentIndex().row(), 1);

    // A group added by another copy is listed.
    QVERIFY(other.addGroup(QStringLiteral("h")));
    QTRY_COMPARE(groupNames(w), (QStringList{"g", "h"}));
    QCOMPARE(w->book().selectedGroup(), QStringLiteral("g"));
    // None of these outside changes may show a message.
    QVERIFY(fake.messages.isEmpty());
}

// Another program removes c-0 while c-5 is highlighted and focused: the highlight and
// the focus stay on c-5, and Delete deletes c-5, never its neighbour.
void MainWindowTest::outsideRemoval_highlightAndFocusStayOnThePerson()
{
    // Ten contacts c-0 to c-9, none ticked.
    ProgramFolder folder;
    QList<std::pair<QByteArray, bool>> contacts;
    for (int i = 0; i < 10; ++i)
        contacts.append({"c-" + QByteArray::number(i), false});
    folder.writeGroup(QStringLiteral("g"), groupFile(contacts));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    FakeUi fake;
    // c-5 and c-9 are highlighted and c-5 made current.
    selectRows(w, {5, 9});
    w->contactPane()->Base->selectionModel()->setCurrentIndex(w->contactPane()->BaseModel->index(5, 0),
                                                              QItemSelectionModel::NoUpdate);
    ContactBook other(folder.base());
    other.startUp();
    // Both rows are given in one call, as rows of the file before removal: c-0 and c-9.
    other.removeRows({0, 9});
    // Ten minus two removed leaves 8.
    QTRY_COMPARE(w->book().count(), 8);
    QList<int> highlighted;
    for (const QModelIndex& index : w->contactPane()->Base->selectionModel()->selectedRows())
        highlighted.append(index.row());
    QCOMPARE(highlighted, QList<int>{4});  // c-5; c-9 is gone and nobody took its place
    // fileRow maps the view's current row to a row of the book, whose phone must still be c-5.
    QCOMPARE(w->book().phone(w->contactPane()->BaseModel->fileRow(w->contactPane()->Base->currentIndex().row())),
             QStringLiteral("c-5"));
    // The delete acts on the kept highlight; afterwards c-5 is the only one gone among the
    // survivors.
    w->contactPane()->N14Click();
    QVERIFY(!phones(w).contains(QStringLiteral("c-5")));
    QCOMPARE(phones(w), (QStringList{"c-1", "c-2", "c-3", "c-4", "c-6", "c-7", "c-8"}));
}

// While the delete question is open another program moves the group's file away: the
// warning names that group, not the one shown after the groups were listed again.
void MainWindowTest::deleteQuestion_groupMovedMeanwhile_warningNamesIt()
{
    // Two groups, so after a re-listing another group could be shown in a's place.
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("a"), groupFile({{"1", false}, {"2", false}}));
    folder.writeGroup(QStringLiteral("b"), groupFile({{"3", false}}));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    FakeUi fake;
    // The first group in sorted order is shown at start.
    QCOMPARE(w->book().shownGroup(), QStringLiteral("a"));
    selectRows(w, {0});
    // The hook runs as each message comes up; only the delete question moves a.dat out of Base.
    fake.onMessage = [&](const FakeUi::Message& m) {
        if (m.icon == QMessageBox::Question)
            QVERIFY(QFile::rename(folder.groupPath(QStringLiteral("a")), folder.path() + QStringLiteral("a.dat")));
    };
    w->contactPane()->N14Click();
    // Two messages: the delete question and then the warning about the missing file.
    QCOMPARE(fake.messages.size(), 2);
    QVERIFY2(fake.messages[1].text.startsWith(QStringLiteral("Файл группы \"a\" не найден")),
             qPrintable(fake.messages[1].text));
    // Group b's file must come through untouched.
    QCOMPARE(folder.readGroup(QStringLiteral("b")), groupFile({{"3", false}}));
}

// A change by another copy made while a dialog is open reaches the list only once the dialog
// closes.
void MainWindowTest::outsideChange_whileADialogIsOpen_appliedWhenItCloses()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), groupFile({{"1", false}, {"2", false}}));
    // Only the About dialog is needed beyond the main window.
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::About});
    MainWindow* w = windows.main();
    FakeUi fake;
    bool changedWhileOpen = true;
    // The hook runs while the dialog counts as open; its return value is the dialog's result.
    fake.onDialog = [&](QDialog*) {
        ContactBook other(folder.base());
        other.startUp();
        other.removeRows({0});
        // Long past the moment a closed window would have been refreshed.
        QTest::qWait(1000);
        // The flag turns true only if the list changed during the wait.
        changedWhileOpen = phones(w) != QStringList{"1", "2"};
        return 0;
    };
    // Opens the About dialog, which FakeUi takes in place of showing it.
    w->AboutClick();
    QVERIFY(!changedWhileOpen);
    // After the dialog closes the list catches up: phone 1 is gone.
    QTRY_COMPARE(phones(w), QStringList{"2"});
}

// The main window opens centred on its screen's available area, within the frame's slack.
void MainWindowTest::opensCentredOnTheScreen()
{
    ProgramFolder folder;
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    w->show();
    // Frame geometry is only known once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QRect area = w->screen()->availableGeometry();
    const QRect frame = w->frameGeometry();
    // The frame isn't known before the window shows: the centre may be off by its width.
    const int slackX = (frame.width() - w->width()) / 2 + 1;
    const int slackY = (frame.height() - w->height()) / 2 + 1;
    // Centred on each axis where the window fits the screen; where it doesn't, its top
    // left corner stays on the screen.
    if (frame.width() <= area.width())
        QVERIFY2(qAbs(frame.center().x() - area.center().x()) <= slackX, qPrintable(QString::number(frame.x())));
    else
        QCOMPARE(frame.left(), area.left());
    // The vertical check mirrors the horizontal one, using slackY.
    if (frame.height() <= area.height())
        QVERIFY2(qAbs(frame.center().y() - area.center().y()) <= slackY, qPrintable(QString::number(frame.y())));
    else
        QCOMPARE(frame.top(), area.top());
}

// Rows pair the highlighted rows and the answer to the question with the phones left afterwards.
void MainWindowTest::deleteHighlightedRows_data()
{
    QTest::addColumn<QList<int>>("highlighted");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("left");

    // Highlighting rows 0, 2 and 4 removes phones 1, 3 and 5.
    QTest::newRow("three rows") << QList<int>{0, 2, 4} << int(QMessageBox::Yes) << QStringList{"2", "4", "6"};
    // With nothing highlighted the question is still asked, but nothing goes.
    QTest::newRow("none highlighted") << QList<int>{} << int(QMessageBox::Yes)
                                      << QStringList{"1", "2", "3", "4", "5", "6"};
    // Answering No deletes nothing.
    QTest::newRow("answer no") << QList<int>{1} << int(QMessageBox::No) << QStringList{"1", "2", "3", "4", "5", "6"};
}

// Ticks on 1, 2, 5 and 6 make the status count after the delete depend on which rows went.
void MainWindowTest::deleteHighlightedRows()
{
    QFETCH(QList<int>, highlighted);
    QFETCH(int, answer);
    QFETCH(QStringList, left);
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"),
                      groupFile({{"1", true}, {"2", true}, {"3", false}, {"4", false}, {"5", true}, {"6", true}}));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    FakeUi fake;
    // The queued answer is what the delete question gets.
    fake.answers.enqueue(QMessageBox::StandardButton(answer));
    selectRows(w, highlighted);
    w->contactPane()->N14Click();
    // The question comes exactly once in every row, even when nothing is highlighted.
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].text, QStringLiteral("Вы уверены, что хотите удалить выделенные телефоны?"));
    QCOMPARE(fake.messages[0].icon, QMessageBox::Question);
    QCOMPARE(phones(w), left);
    // The file must hold exactly what the book shows after the delete.
    const ContactList onDisk = groupondisk::read(w->book().folder(), QStringLiteral("g"));
    QCOMPARE(onDisk, w->book().contacts());
    QCOMPARE(w->contactPane()->status->text(),
             QStringLiteral("В группе контактов: %1, выбрано: %2").arg(left.size()).arg(w->book().tickedCount()));
}

// Rows give the groups, the row of the one deleted, and the phones shown afterwards.
void MainWindowTest::deleteGroup_data()
{
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QStringList>("shownPhones");

    // Deleting the only group leaves an empty list.
    QTest::newRow("the only group") << QStringList{"a"} << 0 << QStringList{};
    // Deleting b out of a, b and c shows a.
    QTest::newRow("not the first") << QStringList{"a", "b", "c"} << 1 << QStringList{"a"};
    // Deleting the first group shows b, now the first.
    QTest::newRow("the first") << QStringList{"a", "b"} << 0 << QStringList{"b"};
}

// Deletes the chosen group and checks which group the window falls back to.
void MainWindowTest::deleteGroup()
{
    QFETCH(QStringList, groups);
    QFETCH(int, deleted);
    QFETCH(QStringList, shownPhones);
    ProgramFolder folder;
    for (const QString& g : groups)
        folder.writeGroup(g, groupFile({{g.toLatin1(), true}}));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    w->groupPane()->Groups->setCurrentItem(w->groupPane()->Groups->topLevelItem(deleted));
    FakeUi fake;
    w->groupPane()->N11Click();
    // No answer is queued here, yet the group's file must be gone afterwards.
    QCOMPARE(fake.lastText(), QStringLiteral("Вы уверены, что хотите удалить группу \"%1\" ?").arg(groups[deleted]));
    QVERIFY(!folder.exists(QStringLiteral("Base/%1.dat").arg(groups[deleted])));
    QCOMPARE(groupNames(w).size(), groups.size() - 1);
    QCOMPARE(phones(w), shownPhones);
    // The lone contact is ticked, so both figures of the status line are the same number.
    QCOMPARE(w->contactPane()->status->text(),
             QStringLiteral("В группе контактов: %1, выбрано: %1").arg(shownPhones.size()));
}

void MainWindowTest::deleteGroup_noneHighlighted_deletesNothing()
{
    // A click on empty space under the group list takes the highlight away and keeps
    // the group shown; the delete command then once deleted the shown group.
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("a"), groupFile({{"1", false}}));
    folder.writeGroup(QStringLiteral("b"), groupFile({{"2", false}}));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    w->show();
    // Clicking b's row selects b and loads it.
    QTest::mouseClick(w->groupPane()->Groups->viewport(), Qt::LeftButton, {},
                      w->groupPane()->Groups->visualItemRect(w->groupPane()->Groups->topLevelItem(1)).center());
    QCOMPARE(w->book().selectedGroup(), QStringLiteral("b"));
    // A click near the bottom left of the viewport lands below both rows and clears the highlight.
    QTest::mouseClick(w->groupPane()->Groups->viewport(), Qt::LeftButton, {},
                      QPoint(5, w->groupPane()->Groups->viewport()->height() - 5));
    QVERIFY(w->groupPane()->Groups->selectedItems().isEmpty());
    QCOMPARE(phones(w), QStringList{"2"});

    FakeUi fake;
    w->groupPane()->Groups->setFocus();
    // Both the Delete key and the command must give the same warning, so two identical texts are
    // expected.
    QTest::keyClick(w->groupPane()->Groups, Qt::Key_Delete);
    w->groupPane()->N11Click();
    QCOMPARE(fake.texts(),
             QStringList(
                 2, QStringLiteral("Ни одна группа не выделена: выделите в списке групп ту, которую нужно удалить.")));
    QCOMPARE(fake.messages[0].icon, QMessageBox::Warning);
    QVERIFY(folder.exists(QStringLiteral("Base/a.dat")));
    QVERIFY(folder.exists(QStringLiteral("Base/b.dat")));
    QCOMPARE(groupNames(w), QStringList({"a", "b"}));
    QCOMPARE(phones(w), QStringList{"2"});

    // Highlighted again, the group asked about is the one deleted.
    fake.messages.clear();
    // With b highlighted again, the command asks about b, and only b's file is removed.
    w->groupPane()->Groups->topLevelItem(1)->setSelected(true);
    w->groupPane()->N11Click();
    QCOMPARE(fake.texts(), QStringList{QStringLiteral("Вы уверены, что хотите удалить группу \"b\" ?")});
    QVERIFY(folder.exists(QStringLiteral("Base/a.dat")));
    QVERIFY(!folder.exists(QStringLiteral("Base/b.dat")));
}

// Moving the current group with the arrow keys loads it, and later writes go to that group only.
void MainWindowTest::keyboardMoveLoadsTheGroup()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("a"), groupFile({{"1", false}}));
    folder.writeGroup(QStringLiteral("b"), groupFile({{"2", false}, {"3", false}}));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    w->show();
    w->groupPane()->Groups->setFocus();
    // Down moves from a, current at start, to b.
    QTest::keyClick(w->groupPane()->Groups, Qt::Key_Down);
    QCOMPARE(w->book().selectedGroup(), QStringLiteral("b"));
    QCOMPARE(phones(w), QStringList({"2", "3"}));
    // Tick-all now rewrites b only; a's file stays as written.
    w->contactPane()->checkallClick();
    QCOMPARE(folder.readGroup(QStringLiteral("a")), groupFile({{"1", false}}));
    QCOMPARE(folder.readGroup(QStringLiteral("b")), groupFile({{"2", true}, {"3", true}}));
}

// A folder named like a group file is never listed, and a group that turns into a folder after the
// start isn't loaded.
void MainWindowTest::unreadableGroupIsNeverOverwritten()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("a"), groupFile({{"1", false}}));
    // b's path is made a folder, so the start must skip it.
    QDir().mkpath(folder.groupPath(QStringLiteral("b")));
    QFile::rename(folder.groupPath(QStringLiteral("b")), folder.groupPath(QStringLiteral("b")));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    // "b" is a folder named b.dat: it is no group. A file that turns unreadable after
    // the start falls back to the first group.
    QCOMPARE(groupNames(w), QStringList({"a"}));
    // c is written after the start and the groups are listed again so that c appears as the second
    // row.
    folder.writeGroup(QStringLiteral("c"), groupFile({{"5", true}}));
    w->startupLoading();
    QFile::remove(folder.groupPath(QStringLiteral("c")));
    // c is turned into a folder before it is chosen.
    QDir().mkpath(folder.groupPath(QStringLiteral("c")));
    w->groupPane()->Groups->setCurrentItem(w->groupPane()->Groups->topLevelItem(1));
    // Choosing c falls back to the first group, a, and its contents.
    QCOMPARE(w->book().selectedGroup(), QStringLiteral("a"));
    QCOMPARE(phones(w), QStringList({"1"}));
}

// Delete, Space, Insert and F2 act on whichever list has the focus.
void MainWindowTest::shortcutsActOnTheFocusedList()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("a"), groupFile({{"1", false}, {"2", false}}));
    ProgramWindows windows(folder.path(),
                           {ProgramWindows::Dialog::AddGroup, ProgramWindows::Dialog::RenameGroup,
                            ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
    MainWindow* w = windows.main();
    w->show();
    w->activateWindow();
    // The window must be active for key clicks sent to its window handle to reach the focused
    // widget.
    QVERIFY(QTest::qWaitForWindowActive(w));
    FakeUi fake;
    // Answering No keeps the contacts so the later steps still have both rows.
    fake.answers.enqueue(QMessageBox::No);
    w->contactPane()->Base->setFocus();
    // The key goes to the window handle, so the shortcut is resolved by the focus, not by a target
    // widget.
    QTest::keyClick(w->windowHandle(), Qt::Key_Delete);
    QCOMPARE(fake.lastText(), QStringLiteral("Вы уверены, что хотите удалить выделенные телефоны?"));
    // Again No, so group a survives the Delete on the group list.
    fake.answers.enqueue(QMessageBox::No);
    w->groupPane()->Groups->setFocus();
    QTest::keyClick(w->windowHandle(), Qt::Key_Delete);
    QCOMPARE(fake.lastText(), QStringLiteral("Вы уверены, что хотите удалить группу \"a\" ?"));
    w->contactPane()->Base->setFocus();
    // The current row is 1, in column 1; Space then ticks row 1 and writes it at once.
    w->contactPane()->Base->setCurrentIndex(w->contactPane()->BaseModel->index(1, 1));
    QTest::keyClick(w->windowHandle(), Qt::Key_Space);
    QVERIFY(w->book().contact(1).checked);
    QCOMPARE(folder.readGroup(QStringLiteral("a")), groupFile({{"1", false}, {"2", true}}));
    // Each command shows its dialog; take the focus back to the list before the next key.
    const auto press = [w](QWidget* list, Qt::Key key) {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        list->setFocus();
        QTest::keyClick(w->windowHandle(), key);
    };
    // Insert on the group list, then F2, then Insert and F2 on the contact list; FakeUi records
    // each dialog opened.
    press(w->groupPane()->Groups, Qt::Key_Insert);
    press(w->groupPane()->Groups, Qt::Key_F2);
    press(w->contactPane()->Base, Qt::Key_Insert);
    w->contactPane()->Base->setCurrentIndex(w->contactPane()->BaseModel->index(0, 0));
    press(w->contactPane()->Base, Qt::Key_F2);
    // Four dialogs in order: add group, rename group, add contact, edit contact.
    QCOMPARE(fake.dialogs.size(), 4);
    QCOMPARE(fake.dialogs[0], dialogNamed(w, "TForm4"));
    QCOMPARE(fake.dialogs[1], dialogNamed(w, "TForm7"));
    QCOMPARE(fake.dialogs[2], dialogNamed(w, "TForm2"));
    QCOMPARE(fake.dialogs[3], dialogNamed(w, "TForm6"));
}

// Rows give a group file's bytes and the contact count expected after the start, or -1 when only
// the start itself is checked.
void MainWindowTest::badFilesDontStopTheStart_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("rows");

    QByteArray garbage;
    // 4096 bytes made by a fixed formula, so the garbage is the same on every run.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919) % 256));
    QTest::newRow("binary garbage") << garbage << -1;
    // The explicit length 19 keeps the NUL and the "[2]\n" after it in the array; only one contact
    // is expected.
    QTest::newRow("NUL bytes") << QByteArray("[1]\nTelefon=1\n\0[2]\n", 19) << 1;
    // One section whose name line runs to 10 MB; it still gives one contact.
    QTest::newRow("10 MB line") << QByteArray("[1]\nFio=") + QByteArray(10 * 1024 * 1024, 'x') << 1;
    // Lines ended by CR alone still split into two sections.
    QTest::newRow("CR-only line ends") << QByteArray("[1]\rTelefon=1\r[2]\rTelefon=2\r") << 2;
    // Sections a, a, 1 and 1: each section counts as a row, repeated names included, giving four.
    QTest::newRow("sections not numbers and repeats") << QByteArray("[a]\nChecked=1\n[a]\n[1]\n[1]\nChecked=1\n") << 4;
}

void MainWindowTest::badFilesDontStopTheStart()
{
    QFETCH(QByteArray, file);
    QFETCH(int, rows);
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), file);
    // A folder named x.dat sits beside g and must not be listed.
    QDir().mkpath(folder.base() + QStringLiteral("x.dat"));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    QCOMPARE(groupNames(w), QStringList({"g"}));
    // A negative count skips the row check; the group must still be listed and shown.
    if (rows >= 0)
        QCOMPARE(w->book().count(), rows);
    QCOMPARE(w->book().shownGroup(), QStringLiteral("g"));
}

void MainWindowTest::fifosAndDevices_neverOpenedAtStart_data()
{
    // Each row makes Settings.ini something other than a plain file.
    QTest::addColumn<bool>("settingsIsAFifo");  // otherwise a link to /dev/zero
    QTest::newRow("Settings.ini a FIFO") << true;
    QTest::newRow("Settings.ini a link to /dev/zero") << false;
}

void MainWindowTest::fifosAndDevices_neverOpenedAtStart()
{
    // Once these blocked the start for ever, or read until memory ran out.
    QFETCH(bool, settingsIsAFifo);
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("b"), groupFile({{"1", true}}));
    const QString base = folder.base();
    // A FIFO named a.dat in Base.
    QCOMPARE(::mkfifo(QFile::encodeName(base + QStringLiteral("a.dat")).constData(), 0600), 0);
    // A link to /dev/zero named 0.dat, which never ends when read.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), base + QStringLiteral("0.dat")));
    // A link to a file that doesn't exist.
    QVERIFY(QFile::link(base + QStringLiteral("gone.dat"), base + QStringLiteral("dangling.dat")));
    // A file named just .dat holding a contact; it is not listed among the groups either.
    folder.write(QStringLiteral("Base/.dat"), groupFile({{"2", false}}));
    const QString settings = folder.path() + QStringLiteral("Settings.ini");
    if (settingsIsAFifo)
        QCOMPARE(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), settings));
    // Created before the start so any message raised during the start is recorded.
    FakeUi fake;
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    // Only the ordinary group b is listed, shown with its one contact.
    QCOMPARE(groupNames(w), QStringList{QStringLiteral("b")});
    QCOMPARE(phones(w), QStringList{QStringLiteral("1")});
    // The settings come out empty, and no message was shown.
    QVERIFY(windows.settings().gatewayKey().isEmpty());
    QVERIFY(fake.messages.isEmpty());
}

// QTEST_MAIN supplies main, creates the application and runs every test slot, each _data slot
// before its test.
QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
