// The contact list's search and sort: what they show, and that every command on a shown
// row reaches the contact's place in the group's file.
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "base/codepage.h"
#include "contacts/contactbook.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "contacts/gui/editcontactdialog.h"
#include "contacts/gui/grouppane.h"
#include "tests/support/fakeui.h"
#include "tests/support/groupondisk.h"
#include "tests/support/programfolder.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// One contact of the sample group: its phone as written, its full name in UTF-8, and whether it is
// ticked.
struct Row {
    const char* phone;
    const char* fio;
    bool ticked;
};

// File rows 0..4. «иван» finds 1, 3 and 4; by name they go 1 (Борисов), 4 (Ёлкин),
// 3 (Иванова).
const Row kRows[] = {
    {"+7 (916) 111-22-33", "Яковлев Ян", false}, {"8 900 000 00 01", "Борисов Иван", false},
    {"89161112244", "Алексеев Пётр", false},     {"+7 903 555 00 00", "Иванова Анна", true},
    {"9160000000", "Ёлкин Иван", false},
};

// Builds the bytes of a group file. Each row becomes a "[n]" section with Telefon, Fio and Checked
// keys, CRLF line ends and a blank line after it. The names are converted with
// codepage::fromUnicode, so the file holds that code page rather than UTF-8. Only Иванова is
// ticked, which is why the status lines read "выбрано: 1".
QByteArray sampleGroup()
{
    QByteArray text;
    int n = 0;
    for (const Row& r : kRows) {
        // The pre-increment numbers the sections 1 to 5, while the tests count file rows from 0 to
        // 4.
        text += "[" + QByteArray::number(++n) + "]\r\nTelefon=" + r.phone + "\r\nFio="
            + codepage::fromUnicode(QString::fromUtf8(r.fio)) + "\r\nChecked=" + (r.ticked ? "1" : "0") + "\r\n\r\n";
    }
    return text;
}

// The full names the list shows, top to bottom.
QStringList shownNames(const MainWindow* w)
{
    QStringList names;
    // Read through the model, so the list reflects the search and the sort, not the file.
    for (int row = 0; row < w->contactPane()->BaseModel->rowCount(); ++row)
        names.append(w->contactPane()->BaseModel->index(row, ContactListModel::FioColumn).data().toString());
    return names;
}

// Reads group "g" back from disk in file order, so a check sees what was saved rather than what
// the view shows.
QList<bool> fileTicks(const ProgramFolder& folder)
{
    QList<bool> ticks;
    for (const Contact& c : groupondisk::read(folder.base(), QStringLiteral("g")))
        ticks.append(c.checked);
    return ticks;
}

QStringList fileNames(const ProgramFolder& folder)
{
    QStringList names;
    for (const Contact& c : groupondisk::read(folder.base(), QStringLiteral("g")))
        names.append(c.fio);
    return names;
}

// Makes a shown row, counted in the model after search and sort, the current row and the only
// selected one.
void focusRow(MainWindow* w, int row)
{
    w->contactPane()->Base->selectionModel()->setCurrentIndex(
        w->contactPane()->BaseModel->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString tooltipOf(const MainWindow* w, const char* button)
{
    return w->findChild<QToolButton*>(QLatin1String(button))->toolTip();
}

// The program on a folder whose one group "g" holds the sample rows.
struct SampleProgram {
    // Declaration order matters here: folder is built before windows, and w is taken from windows
    // after it is built.
    ProgramFolder folder;
    ProgramWindows windows;
    MainWindow* const w;
    // The comma expression writes group "g" into the folder before ProgramWindows receives the
    // folder's path, so the program finds the group at startup.
    SampleProgram()
        : windows((folder.writeGroup(QStringLiteral("g"), sampleGroup()), folder.path()))
        , w(windows.main())
    {}
};

}  // namespace

class ContactListSearchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Ctrl+F opens the search bar with its field focused. Text narrows the list by name or by
    // number, and the status line switches to its "показано" form. Escape undoes all of it.
    void search_showsFoundRows_statusLine_escapeClears();
    void searchButton_opensTheBar();
    void filteredSortedView_tickEditDelete_reachTheirContacts();
    void tickAll_whileSearching_actsOnShownRows();
    void statusUpdates_landOnTheirRows();
    void sortClicks_orderAndReverse_fileKeepsItsOrder();
    void anotherGroup_showsWhole_sameGroupKeepsTheView();
    void picture();
};

void ContactListSearchTest::search_showsFoundRows_statusLine_escapeClears()
{
    SampleProgram program;
    MainWindow* w = program.w;
    FakeUi fake;
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QVERIFY(!w->contactPane()->searchBar->isVisible());
    w->contactPane()->Base->setFocus();
    QTest::keyClick(w->contactPane()->Base, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w->contactPane()->searchBar->isVisible());
    QVERIFY(w->contactPane()->searchField->hasFocus());
    QVERIFY(!w->contactPane()->searchField->accessibleName().isEmpty());

    w->contactPane()->searchField->setText(QStringLiteral("иван"));
    // Matching ignores case. With no sort, the found rows (file rows 1, 3 and 4) stay in file
    // order.
    QCOMPARE(shownNames(w), (QStringList{"Борисов Иван", "Иванова Анна", "Ёлкин Иван"}));
    // "выбрано" counts the ticked contacts of the whole group, here Иванова. The search only
    // changes the "показано 3 из 5" part.
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("показано 3 из 5, выбрано: 1"));
    // While a search is open, the tooltips of the tick-all and untick-all buttons warn that they
    // act only on the shown rows.
    QVERIFY(tooltipOf(w, "checkall").contains(QStringLiteral("только показанные")));
    QVERIFY(tooltipOf(w, "uncheckall").contains(QStringLiteral("только показанные")));
    // A number as people type it: the trunk prefix finds the key's 7.
    w->contactPane()->searchField->setText(QStringLiteral("8 916"));
    // File rows 0, 2 and 4 match. The digits 8916 become the key prefix 7916, and row 4's ten
    // digits 9160000000 also get the 7 in front.
    QCOMPARE(shownNames(w), (QStringList{"Яковлев Ян", "Алексеев Пётр", "Ёлкин Иван"}));
    w->contactPane()->searchField->setText(QStringLiteral("8 916 111-22-3"));
    // The digits 8916111223 become 7916111223. That prefix matches row 0's key 79161112233 but not
    // row 2's 79161112244.
    QCOMPARE(shownNames(w), (QStringList{"Яковлев Ян"}));
    w->contactPane()->searchField->setText(QStringLiteral("нет такого"));
    QCOMPARE(w->contactPane()->BaseModel->rowCount(), 0);
    // Nothing is shown, yet the ticked count still comes from the whole group: 1.
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("показано 0 из 5, выбрано: 1"));

    // Escape closes the bar and empties the field. All 5 rows return, the status and tooltip go
    // back to their group form, and the focus returns to the list.
    QTest::keyClick(w->contactPane()->searchField, Qt::Key_Escape);
    QVERIFY(!w->contactPane()->searchBar->isVisible());
    QVERIFY(w->contactPane()->searchField->text().isEmpty());
    QCOMPARE(w->contactPane()->BaseModel->rowCount(), 5);
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("В группе контактов: 5, выбрано: 1"));
    QCOMPARE(tooltipOf(w, "checkall"), QStringLiteral("Выбрать всё"));
    QVERIFY(w->contactPane()->Base->hasFocus());
    QVERIFY(fake.messages.isEmpty());
}

void ContactListSearchTest::searchButton_opensTheBar()
{
    SampleProgram program;
    MainWindow* w = program.w;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto* button = w->findChild<QToolButton*>(QStringLiteral("search"));
    QVERIFY(button);
    QVERIFY(!button->accessibleName().isEmpty());
    // The tooltip shows the Ctrl+F shortcut as the platform writes it.
    QVERIFY(button->toolTip().contains(QKeySequence(Qt::CTRL | Qt::Key_F).toString(QKeySequence::NativeText)));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(w->contactPane()->searchBar->isVisible());
    // The close button of the bar, like Escape.
    w->contactPane()->searchField->setText(QStringLiteral("ян"));
    // "ян" occurs only in "Яковлев Ян".
    QCOMPARE(w->contactPane()->BaseModel->rowCount(), 1);
    QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("searchClose")), Qt::LeftButton);
    QVERIFY(!w->contactPane()->searchBar->isVisible());
    QCOMPARE(w->contactPane()->BaseModel->rowCount(), 5);
}

// With a search and a sort applied, shown rows and file rows differ. Each command below must reach
// the contact's own file row, never the file row with the same number as the shown row.
void ContactListSearchTest::filteredSortedView_tickEditDelete_reachTheirContacts()
{
    SampleProgram program;
    const ProgramFolder& folder = program.folder;
    MainWindow* w = program.w;
    FakeUi fake;
    w->contactPane()->searchClick();
    w->contactPane()->searchField->setText(QStringLiteral("иван"));
    w->contactPane()->sortClick(ContactListModel::FioColumn);
    // Ё sorts between Б and И, so Ёлкин comes second.
    QCOMPARE(shownNames(w), (QStringList{"Борисов Иван", "Ёлкин Иван", "Иванова Анна"}));

    // A click on the tick box of the shown row 0: Борисов, file row 1.
    QVERIFY(w->contactPane()->BaseModel->setData(w->contactPane()->BaseModel->index(0, 0), Qt::Checked,
                                                 Qt::CheckStateRole));
    QCOMPARE(fileTicks(folder), (QList<bool>{false, true, false, true, false}));
    QCOMPARE(w->contactPane()->BaseModel->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Space on the shown row 2: Иванова, file row 3.
    focusRow(w, 2);
    w->contactPane()->Base->setFocus();
    QTest::keyClick(w->contactPane()->Base, Qt::Key_Space);
    QCOMPARE(fileTicks(folder), (QList<bool>{false, true, false, false, false}));
    QCOMPARE(w->contactPane()->BaseModel->index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // Edit the shown row 1: Ёлкин, file row 4.
    focusRow(w, 1);
    // The hook acts only on the contact editor. It changes the full name, saves, and returns 1;
    // any other dialog returns 0.
    fake.onDialog = [](QDialog* dialog) {
        auto* edit = qobject_cast<EditContactDialog*>(dialog);
        if (!edit)
            return 0;
        edit->findChild<QLineEdit*>(QStringLiteral("fio"))->setText(QStringLiteral("Ёлкин Иван Петрович"));
        edit->saveClick();
        return 1;
    };
    // N13Click edits the current row, which focusRow has just set.
    w->contactPane()->N13Click();
    // Only file row 4 changed, and the rows keep their file order.
    QCOMPARE(fileNames(folder),
             (QStringList{"Яковлев Ян", "Борисов Иван", "Алексеев Пётр", "Иванова Анна", "Ёлкин Иван Петрович"}));
    // The same group read again keeps the search and the sort.
    QCOMPARE(shownNames(w), (QStringList{"Борисов Иван", "Ёлкин Иван Петрович", "Иванова Анна"}));

    // Delete the shown rows 0 and 2: Борисов and Иванова, file rows 1 and 3.
    w->contactPane()->Base->selectionModel()->clearSelection();
    // Adds rows to the selection without moving the current row.
    for (const int row : {0, 2})
        w->contactPane()->Base->selectionModel()->select(w->contactPane()->BaseModel->index(row, 0),
                                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Shown row 0 maps to file row 1, and shown row 2 to file row 3.
    QCOMPARE(w->contactPane()->selectedFileRows(), (QList<int>{1, 3}));
    w->contactPane()->N14Click();
    QCOMPARE(fileNames(folder), (QStringList{"Яковлев Ян", "Алексеев Пётр", "Ёлкин Иван Петрович"}));
    QCOMPARE(shownNames(w), (QStringList{"Ёлкин Иван Петрович"}));
    // The file now has 3 rows, and the search still shows one of them. The count is 0 because
    // Борисов, the only ticked contact left after the steps above, was deleted.
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("показано 1 из 3, выбрано: 0"));
}

// With a search open, tick-all and untick-all change only the found rows. With the search closed,
// they change the whole group.
void ContactListSearchTest::tickAll_whileSearching_actsOnShownRows()
{
    SampleProgram program;
    const ProgramFolder& folder = program.folder;
    MainWindow* w = program.w;
    FakeUi fake;
    w->contactPane()->searchClick();
    w->contactPane()->searchField->setText(QStringLiteral("иван"));
    w->contactPane()->checkallClick();
    // File rows 1, 3 and 4 become ticked. Row 3 already was.
    QCOMPARE(fileTicks(folder), (QList<bool>{false, true, false, true, true}));
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("показано 3 из 5, выбрано: 3"));
    // "ёлкин" leaves only file row 4 shown, so untick-all clears that row alone.
    w->contactPane()->searchField->setText(QStringLiteral("ёлкин"));
    w->contactPane()->uncheckallClick();
    QCOMPARE(fileTicks(folder), (QList<bool>{false, true, false, true, false}));
    // Without a search, the whole group.
    w->contactPane()->closeSearch();
    w->contactPane()->checkallClick();
    QCOMPARE(fileTicks(folder), (QList<bool>{true, true, true, true, true}));
    QVERIFY(fake.messages.isEmpty());
}

// The book reports a status by file row. The model must put it on the shown row holding that
// contact, and signal a change only for rows it shows.
void ContactListSearchTest::statusUpdates_landOnTheirRows()
{
    SampleProgram program;
    MainWindow* w = program.w;
    ContactBook& book = program.windows.book();
    w->contactPane()->sortClick(ContactListModel::PhoneColumn);
    w->contactPane()->sortClick(ContactListModel::PhoneColumn);  // descending keys: file rows 2, 0, 4, 3, 1
    w->contactPane()->searchClick();
    w->contactPane()->searchField->setText(QStringLiteral("8916"));  // file rows 2, 0, 4
    QCOMPARE(shownNames(w), (QStringList{"Алексеев Пётр", "Яковлев Ян", "Ёлкин Иван"}));
    QSignalSpy changed(w->contactPane()->BaseModel, &QAbstractItemModel::dataChanged);
    // As the run marks its rows, in file order.
    book.setStatus(0, ContactOutcome::Sent);
    book.setStatus(1, ContactOutcome::Refused);  // not shown
    book.setStatus(4, ContactOutcome::NoAnswer, QStringLiteral("Соединение разорвано"));
    // Reads the status cell of a shown row, not of a file row.
    const auto statusAt = [w](int row) {
        return w->contactPane()->BaseModel->index(row, ContactListModel::StatusColumn).data().toString();
    };
    // Shown row 0 is file row 2, which got no status.
    QCOMPARE(statusAt(0), ContactListModel::statusText(ContactOutcome::NotProcessed));
    // File row 0 is shown second in this order.
    QCOMPARE(statusAt(1), ContactListModel::statusText(ContactOutcome::Sent));
    QCOMPARE(statusAt(2), ContactListModel::statusText(ContactOutcome::NoAnswer));
    // The note passed with the status becomes the row's tooltip.
    QCOMPARE(w->contactPane()->BaseModel->index(2, 0).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Соединение разорвано"));
    // Two signals, for shown rows 1 and 2. File row 1 is filtered out and gives none.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(changed.at(1).at(0).value<QModelIndex>().row(), 2);
}

// A header click sorts by name, and a second sort on the same column reverses it. Sorting by
// status groups the outcomes. The group file's bytes stay exactly as they were before.
void ContactListSearchTest::sortClicks_orderAndReverse_fileKeepsItsOrder()
{
    SampleProgram program;
    const ProgramFolder& folder = program.folder;
    const QByteArray before = folder.readGroup(QStringLiteral("g"));
    MainWindow* w = program.w;
    ContactBook& book = program.windows.book();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QHeaderView* header = w->contactPane()->Base->header();
    // Before any sort, the header shows no indicator and the list is in file order.
    QVERIFY(!header->isSortIndicatorShown());
    // The click lands 5 pixels inside the name column's header section.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(ContactListModel::FioColumn) + 5, header->height() / 2));
    QCOMPARE(shownNames(w), (QStringList{"Алексеев Пётр", "Борисов Иван", "Ёлкин Иван", "Иванова Анна", "Яковлев Ян"}));
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), int(ContactListModel::FioColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    w->contactPane()->sortClick(ContactListModel::FioColumn);
    QCOMPARE(shownNames(w), (QStringList{"Яковлев Ян", "Иванова Анна", "Ёлкин Иван", "Борисов Иван", "Алексеев Пётр"}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Status by outcome: the sent ones together.
    book.setStatus(2, ContactOutcome::Sent);
    book.setStatus(4, ContactOutcome::Sent);
    w->contactPane()->sortClick(ContactListModel::StatusColumn);
    // Contacts with the same status keep file order: rows 0, 1 and 3 are unprocessed, then the
    // sent rows 2 and 4. The earlier name sort does not carry over.
    QCOMPARE(shownNames(w), (QStringList{"Яковлев Ян", "Борисов Иван", "Иванова Анна", "Алексеев Пётр", "Ёлкин Иван"}));
    QCOMPARE(folder.readGroup(QStringLiteral("g")), before);
}

// Reading the same group again keeps the search and the sort. Switching to another group shows it
// whole, in file order, with the search bar closed.
void ContactListSearchTest::anotherGroup_showsWhole_sameGroupKeepsTheView()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), sampleGroup());
    folder.writeGroup(QStringLiteral("h"), sampleGroup());
    ProgramWindows windows(folder.path());
    MainWindow* w = windows.main();
    FakeUi fake;
    QCOMPARE(windows.book().shownGroup(), QStringLiteral("g"));
    w->contactPane()->searchClick();
    w->contactPane()->searchField->setText(QStringLiteral("иван"));
    w->contactPane()->sortClick(ContactListModel::FioColumn);
    // Read again from its file (another program changed it): the view stays.
    ContactBook other(folder.base());
    // A second ContactBook on the same folder ticks file row 0, as another copy of the program
    // would.
    other.startUp();
    other.setTick(0, true);
    // Waits until that tick is on disk before the group is read again.
    QTRY_COMPARE(fileTicks(folder).at(0), true);
    w->groupPane()->buttonClick();
    // Still the three found contacts, sorted by name.
    QCOMPARE(shownNames(w), (QStringList{"Борисов Иван", "Ёлкин Иван", "Иванова Анна"}));
    QVERIFY(w->contactPane()->searchBar->isVisibleTo(w));
    // Another group: shown whole, in file order, the bar closed.
    w->groupPane()->Groups->setCurrentItem(w->groupPane()->Groups->topLevelItem(1));
    QCOMPARE(windows.book().shownGroup(), QStringLiteral("h"));
    QCOMPARE(w->contactPane()->BaseModel->rowCount(), 5);
    QCOMPARE(shownNames(w).constFirst(), QStringLiteral("Яковлев Ян"));
    QVERIFY(!w->contactPane()->searchBar->isVisibleTo(w));
    QVERIFY(w->contactPane()->searchField->text().isEmpty());
    QVERIFY(!w->contactPane()->Base->header()->isSortIndicatorShown());
    // "выбрано: 1" counts group h's own ticks: its Иванова.
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("В группе контактов: 5, выбрано: 1"));
}

// The picture of the search in docs/, made only when asked for.
void ContactListSearchTest::picture()
{
    // Without the variable, the test is skipped, so ordinary runs write no files.
    const QByteArray pictures = qgetenv("LUNOPOCHTA_PICTURES");
    if (pictures.isEmpty())
        QSKIP("pictures are made when LUNOPOCHTA_PICTURES names a folder");
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("Клиенты"), sampleGroup());
    ProgramWindows windows(folder.path());
    MainWindow* w = windows.main();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->contactPane()->searchClick();
    w->contactPane()->searchField->setText(QStringLiteral("иван"));
    w->contactPane()->sortClick(ContactListModel::FioColumn);
    // Saves search.png in the named folder. A failed save fails the test.
    QVERIFY(w->grab().save(QFile::decodeName(pictures) + QStringLiteral("/search.png")));
}

QTEST_MAIN(ContactListSearchTest)
#include "contactlistsearch_test.moc"
