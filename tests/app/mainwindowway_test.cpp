// The main window shows the way: keys for every command, menus by keyboard, hints in
// empty lists, buttons a keyboard and a screen reader can find; and the undo of deletes.
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "base/codepage.h"
#include "contacts/contactbook.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "contacts/gui/grouppane.h"
#include "tests/support/fakeui.h"
#include "tests/support/groupfixture.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"
#include "widgets/emptyhint.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// Collects the phone of each contact in the window's book in index order, so a test can compare
// the whole list at once with one QStringList; an empty book gives an empty list.
QStringList phones(const MainWindow* w)
{
    QStringList list;
    for (qsizetype i = 0; i < w->book().count(); ++i)
        list.append(w->book().contact(i).phone);
    return list;
}

// Reads the column-0 text of each top-level item of the group tree in display order; items nested
// under them are not visited.
QStringList groupNames(const MainWindow* w)
{
    QStringList names;
    for (int i = 0; i < w->groupPane()->Groups->topLevelItemCount(); ++i)
        names.append(w->groupPane()->Groups->topLevelItem(i)->text(0));
    return names;
}

// Key clicks, focus and grabs in the tests below depend on the window being shown and active, so
// each test calls this before it sends keys.
void showActive(MainWindow* w)
{
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// Pixels that differ from the list's background in the middle band of its viewport.
int drawnPixels(QWidget* viewport)
{
    const QImage image = viewport->grab().toImage();
    // The pixel at (2, 2) counts as the background; the loops then cover the full width of rows
    // from a quarter to three quarters of the height, e.g. rows 50 to 149 of a 200-pixel-high
    // viewport.
    const QRgb background = image.pixel(2, 2);
    int drawn = 0;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
        for (int x = 0; x < image.width(); ++x)
            drawn += image.pixel(x, y) != background ? 1 : 0;
    }
    return drawn;
}

// The groups and contacts of the pictures in docs/.
void writeSampleBook(const ProgramFolder& folder)
{
    // Each pair is a full name and its Checked flag; the i-th pair goes with the i-th phone of the
    // next list, so both lists must hold the same count, five.
    const QList<std::pair<QString, bool>> contacts{
        {QStringLiteral("Иванов Иван Иванович"), true},      {QStringLiteral("Петрова Мария Сергеевна"), true},
        {QStringLiteral("Сидоров Алексей Петрович"), false}, {QStringLiteral("Кузнецова Анна Владимировна"), true},
        {QStringLiteral("Смирнов Дмитрий Олегович"), false},
    };
    const QStringList phones{"+79001234567", "+79007654321", "+79161112233", "+79265554433", "+79031239876"};
    QByteArray text;
    for (int i = 0; i < contacts.size(); ++i) {
        // One section per contact, numbered from 1: Telefon, Fio in the codepage's encoding and
        // Checked as 1 or 0, each line ending in CR LF and a blank line after each section; the
        // first gives "[1]\r\nTelefon=+79001234567\r\nFio=…\r\nChecked=1\r\n\r\n".
        text += "[" + QByteArray::number(i + 1) + "]\r\nTelefon=" + phones[i].toLatin1() + "\r\nFio="
            + codepage::fromUnicode(contacts[i].first) + "\r\nChecked=" + (contacts[i].second ? "1" : "0") + "\r\n\r\n";
    }
    folder.writeGroup(QStringLiteral("Клиенты"), text);
    // The two other groups go through groupFile with one contact each.
    folder.writeGroup(QStringLiteral("Коллеги"), groupFile({{"+79005550101", false}}));
    folder.writeGroup(QStringLiteral("Семья"), groupFile({{"+79005550202", true}}));
}

// Pictures of the window for docs/, made only when asked for.
void savePicture(QWidget* w, const char* name)
{
    // Unset or empty, nothing is saved, so ordinary runs write no files; otherwise the grab is
    // saved in that folder under the given name.
    const QByteArray folder = qgetenv("LUNOPOCHTA_PICTURES");
    if (!folder.isEmpty())
        w->grab().save(QFile::decodeName(folder) + QLatin1Char('/') + QLatin1String(name));
}

}  // namespace

// Each slot builds its own program folder and main window, so the tests share no state, and each
// _data slot supplies the rows of the slot of the same name.
class MainWindowWayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commandKeys_data();
    void commandKeys();
    void contextMenuByKeyboard_data();
    void contextMenuByKeyboard();
    void bottomButtons_focusableAndNamed();
    void emptyListsShowWhatToDo();
    void undo_contactsAndGroupByKeys();
    void clearDeleted_asksWithNoAsDefault();
};

void MainWindowWayTest::commandKeys_data()
{
    QTest::addColumn<QString>("focus");  // the widget with the focus
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QString>("shownIn");  // the button whose tooltip or the action whose menu names the key

    QTest::newRow("import") << "Base" << QKeySequence(Qt::CTRL | Qt::Key_I) << QByteArray(SIGNAL(importRequested()))
                            << "import";
    QTest::newRow("import from the group list")
        << "Groups" << QKeySequence(Qt::CTRL | Qt::Key_I) << QByteArray(SIGNAL(importRequested())) << "import";
    QTest::newRow("mailing") << "Groups" << QKeySequence(Qt::CTRL | Qt::Key_M) << QByteArray(SIGNAL(mailingRequested()))
                             << "bulk";
    QTest::newRow("settings") << "Base" << QKeySequence(Qt::CTRL | Qt::Key_Comma)
                              << QByteArray(SIGNAL(settingsRequested())) << "settings";
    QTest::newRow("add group") << "Groups" << QKeySequence(Qt::Key_Insert) << QByteArray(SIGNAL(addGroupRequested()))
                               << "N5";
    QTest::newRow("add contact") << "Base" << QKeySequence(Qt::Key_Insert) << QByteArray(SIGNAL(addContactRequested()))
                                 << "N12";
}

void MainWindowWayTest::commandKeys()
{
    QFETCH(QString, focus);
    QFETCH(QKeySequence, key);
    QFETCH(QByteArray, signal);
    QFETCH(QString, shownIn);
    ProgramFolder folder;
    // One group with one contact, so the lists are not empty when the key arrives.
    folder.writeGroup(QStringLiteral("g"), groupFile({{"1", false}}));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    FakeUi fake;
    showActive(w);
    // The frame's commands are its signals, a list's commands its pane's.
    QObject* from = w;
    for (QObject* pane : {static_cast<QObject*>(w->groupPane()), static_cast<QObject*>(w->contactPane())}) {
        // A SIGNAL() string starts with a code character, skipped by the +1 before normalizing; a
        // pane found later in the loop wins, and if neither pane declares the signal the main
        // window is spied.
        if (pane->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal.constData() + 1)) >= 0)
            from = pane;
    }
    QSignalSpy spy(from, signal.constData());
    auto* target = w->findChild<QWidget*>(focus);
    target->setFocus();
    // Only the first key of the sequence is clicked; every row uses a one-key sequence.
    QTest::keyClick(target, key[0].key(), key[0].keyboardModifiers());
    QCOMPARE(spy.count(), 1);

    // The tooltip must end with the key in parentheses in native text, e.g. "(Ctrl+I)"; names with
    // no tool button, such as N5 and N12, fall through to an action.
    if (auto* button = w->findChild<QToolButton*>(shownIn)) {
        QVERIFY2(button->toolTip().endsWith(QStringLiteral("(%1)").arg(key.toString(QKeySequence::NativeText))),
                 qPrintable(button->toolTip()));
    } else {
        auto* action = w->findChild<QAction*>(shownIn);
        // Fails when shownIn names neither a tool button nor an action.
        QVERIFY(action);
        QCOMPARE(action->shortcut(), key);  // a menu shows an action's key beside it
    }
}

void MainWindowWayTest::contextMenuByKeyboard_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("menu");
    // The Menu key and Shift+F10 are tried on each list; menu is the object name of the QMenu
    // expected to open.
    QTest::newRow("groups, Menu") << "Groups" << QKeySequence(Qt::Key_Menu) << "G";
    QTest::newRow("groups, Shift+F10") << "Groups" << QKeySequence(Qt::SHIFT | Qt::Key_F10) << "G";
    QTest::newRow("contacts, Menu") << "Base" << QKeySequence(Qt::Key_Menu) << "C";
    QTest::newRow("contacts, Shift+F10") << "Base" << QKeySequence(Qt::SHIFT | Qt::Key_F10) << "C";
}

void MainWindowWayTest::contextMenuByKeyboard()
{
    QFETCH(QString, list);
    QFETCH(QKeySequence, key);
    QFETCH(QString, menu);
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), groupFile({{"1", false}, {"2", false}}));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    showActive(w);
    auto* view = w->findChild<QAbstractItemView*>(list);
    view->setFocus();
    // The last row is made current, so the popup has to follow the current row rather than the top
    // of the view.
    view->setCurrentIndex(view->model()->index(view->model()->rowCount() - 1, 0));
    auto* popup = w->findChild<QMenu*>(menu);
    QVERIFY(!popup->isVisible());
    QTest::keyClick(view, key[0].key(), key[0].keyboardModifiers());
    // QTRY_VERIFY polls, since the popup may appear only after events are processed.
    QTRY_VERIFY(popup->isVisible());
    // At the focused row, not somewhere else on the screen.
    const QRect row = view->visualRect(view->currentIndex());
    // The popup's top-left corner must lie inside the current row's rectangle mapped to screen
    // coordinates.
    QVERIFY(QRect(view->viewport()->mapToGlobal(row.topLeft()), row.size()).contains(popup->pos()));
    popup->close();
}

void MainWindowWayTest::bottomButtons_focusableAndNamed()
{
    ProgramFolder folder;
    writeSampleBook(folder);
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    showActive(w);
    // constFirst needs a non-empty result, so the sample book must hold a group of exactly this
    // name.
    w->groupPane()->Groups->setCurrentItem(
        w->groupPane()->Groups->findItems(QStringLiteral("Клиенты"), Qt::MatchExactly).constFirst());
    for (const char* name : {"import", "settings", "checkall", "uncheckall", "bulk"}) {
        auto* button = w->findChild<QToolButton*>(QLatin1String(name));
        QVERIFY2(!button->accessibleName().isEmpty(), name);
        // The bit test passes for any policy that includes Tab focus, StrongFocus among them.
        QVERIFY2(button->focusPolicy() & Qt::TabFocus, name);
    }
    // About is a push button, not a tool button, and its accessible name is compared exactly.
    QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("About"))->accessibleName(), QStringLiteral("О программе"));
    // The command README tells a new user to press says what it is in words.
    auto* bulk = w->findChild<QToolButton*>(QStringLiteral("bulk"));
    QCOMPARE(bulk->text(), QStringLiteral("Создать рассылку"));
    QCOMPARE(bulk->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

    // Focus shows: the focused button looks otherwise than the same button unfocused.
    const QImage plain = bulk->grab().toImage();
    bulk->setFocus(Qt::TabFocusReason);
    QVERIFY(bulk->hasFocus());
    QVERIFY(bulk->grab().toImage() != plain);
    // The statuses change only what the saved picture shows; the fifth contact keeps the status it
    // had.
    windows.book().setStatus(0, ContactOutcome::Sent);
    windows.book().setStatus(1, ContactOutcome::Sent);
    windows.book().setStatus(2, ContactOutcome::Refused);
    windows.book().setStatus(3, ContactOutcome::Processing);
    savePicture(w, "screenshot.png");
}

void MainWindowWayTest::emptyListsShowWhatToDo()
{
    // An empty program folder, so both lists start empty.
    ProgramFolder folder;
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    showActive(w);
    auto* groupsHint = w->groupPane()->Groups->findChild<EmptyListHint*>();
    auto* contactsHint = w->contactPane()->Base->findChild<EmptyListHint*>();
    QVERIFY(groupsHint->shownText().contains(QStringLiteral("Insert")));
    QVERIFY(groupsHint->shownText().contains(QStringLiteral("правая кнопка мыши")));
    QVERIFY(contactsHint->shownText().contains(QStringLiteral("добавьте группу")));
    // The hint must be drawn, not only set: some pixels of the viewport's middle band differ from
    // its background.
    QVERIFY(drawnPixels(w->groupPane()->Groups->viewport()) > 0);
    QVERIFY(drawnPixels(w->contactPane()->Base->viewport()) > 0);
    savePicture(w, "mainwindow-empty.png");

    windows.book().ensureFolder();
    QVERIFY(windows.book().addGroup(QStringLiteral("Клиенты")));
    QVERIFY(groupsHint->shownText().isEmpty());
    QVERIFY(contactsHint->shownText().contains(QStringLiteral("Ctrl+I")));
    QVERIFY(contactsHint->shownText().contains(QStringLiteral("Insert")));
    QVERIFY(drawnPixels(w->contactPane()->Base->viewport()) > 0);
    QCOMPARE(w->contactPane()->Base->accessibleDescription(), contactsHint->shownText());

    windows.book().addContact(QStringLiteral("79001234567"), QStringLiteral("Иванов"));
    QVERIFY(contactsHint->shownText().isEmpty());
    // The row is drawn, the hint is not: the band under the one row stays clear.
    const QImage image = w->contactPane()->Base->viewport()->grab().toImage();
    // Rows from 4 pixels below the one contact row down to the bottom must all match the pixel
    // near the bottom-left corner; with a row bottom of 19 the check starts at row 23.
    const int below = w->contactPane()->Base->visualRect(w->contactPane()->BaseModel->index(0, 0)).bottom() + 4;
    for (int y = below; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixel(x, y), image.pixel(2, image.height() - 2));
    }
}

void MainWindowWayTest::undo_contactsAndGroupByKeys()
{
    ProgramFolder folder;
    // Kept as bytes to prove the undo writes the file back exactly; contacts 1 and 3 are checked,
    // hence "выбрано: 2" below.
    const QByteArray a = groupFile({{"1", true}, {"2", false}, {"3", true}});
    folder.writeGroup(QStringLiteral("a"), a);
    folder.writeGroup(QStringLiteral("b"), groupFile({{"9", false}}));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    FakeUi fake;
    showActive(w);
    w->groupPane()->Groups->setCurrentItem(
        w->groupPane()->Groups->topLevelItem(int(groupNames(w).indexOf(QStringLiteral("a")))));

    w->contactPane()->Base->setFocus();
    // Only row 1, phone "2", is selected, so the undo must put it back in the middle.
    w->contactPane()->Base->selectionModel()->select(w->contactPane()->BaseModel->index(1, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(w->contactPane()->Base, Qt::Key_Delete);
    QCOMPARE(phones(w), QStringList({"1", "3"}));
    QTest::keyClick(w->contactPane()->Base, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(phones(w), QStringList({"1", "2", "3"}));
    QCOMPARE(folder.readGroup(QStringLiteral("a")), a);
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("В группе контактов: 3, выбрано: 2"));

    w->groupPane()->Groups->setFocus();
    // Delete on the group list removes the current group, a, and its file leaves the folder.
    QTest::keyClick(w->groupPane()->Groups, Qt::Key_Delete);
    QCOMPARE(groupNames(w), QStringList{"b"});
    QVERIFY(!folder.exists(QStringLiteral("Base/a.dat")));
    // Cleared, so the empty list below shows the undo of a group showed no message.
    fake.messages.clear();
    QTest::keyClick(w->groupPane()->Groups, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(fake.messages.isEmpty());
    QCOMPARE(groupNames(w).size(), 2);
    // The group brought back becomes current again, with its contacts in their order and its file
    // as it was.
    QCOMPARE(w->groupPane()->Groups->currentItem()->text(0), QStringLiteral("a"));
    QCOMPARE(phones(w), QStringList({"1", "2", "3"}));
    QCOMPARE(folder.readGroup(QStringLiteral("a")), a);
    savePicture(w, "mainwindow.png");

    // Nothing more to bring back: said, nothing changed.
    QTest::keyClick(w->groupPane()->Groups, Qt::Key_Z, Qt::ControlModifier);
    // The deletes are all undone: one more Ctrl+Z gives exactly one message and changes nothing.
    QCOMPARE(fake.messages.size(), 1);
    QVERIFY(fake.lastText().startsWith(QStringLiteral("Восстанавливать нечего")));
    QCOMPARE(groupNames(w).size(), 2);
}

void MainWindowWayTest::clearDeleted_asksWithNoAsDefault()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("a"), groupFile({{"1", false}, {"2", false}}));
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    FakeUi fake;
    showActive(w);
    w->contactPane()->Base->setFocus();
    w->contactPane()->Base->selectionModel()->select(w->contactPane()->BaseModel->index(0, 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Deletes the first contact, leaving "2".
    QTest::keyClick(w->contactPane()->Base, Qt::Key_Delete);
    QCOMPARE(phones(w), QStringList{"2"});

    fake.messages.clear();
    // No answers the question of Ctrl+Shift+Delete, so nothing is cleared; its default must be No,
    // so Enter keeps the deleted contacts.
    fake.answers.enqueue(QMessageBox::No);
    QTest::keyClick(w->contactPane()->Base, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(fake.messages.size(), 1);
    QVERIFY(fake.lastText().startsWith(QStringLiteral("Очистить удалённое?")));
    QCOMPARE(fake.messages.last().defaultButton, QMessageBox::No);
    fake.answers.enqueue(QMessageBox::Yes);
    // Yes is queued for the action, which clears; the Ctrl+Z that follows has nothing to bring
    // back and the list stays "2".
    w->findChild<QAction*>(QStringLiteral("clearDeletedC"))->trigger();
    fake.messages.clear();
    QTest::keyClick(w->contactPane()->Base, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(fake.lastText().startsWith(QStringLiteral("Восстанавливать нечего")));
    QCOMPARE(phones(w), QStringList{"2"});
}

QTEST_MAIN(MainWindowWayTest)
#include "mainwindowway_test.moc"
