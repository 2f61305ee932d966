/*
 * Drives the add and edit contact dialogs with keys, pastes, input-method commits and their
 * buttons, then checks what reaches the group file, the book and the contact list. Most tests
 * write a group "g" into a fresh ProgramFolder and build the program's windows over it, with
 * FakeUi recording dialogs and message boxes. Each opens a dialog through a contact pane command
 * inside whileShown, acts on the dialog, and then compares file bytes, book rows and recorded
 * message texts. DialogsAlone builds only the two dialogs, over an empty folder's book, for tests
 * of the phone field's filtering. File bytes come from ini, so comparisons are byte-exact.
 */
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "base/codepage.h"
#include "contacts/contactbook.h"
#include "contacts/contactrules.h"
#include "contacts/gui/addcontactdialog.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "contacts/gui/editcontactdialog.h"
#include "contacts/gui/grouppane.h"
#include "tests/support/fakeui.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"
#include "widgets/onelinefield.h"

#include "tests/support/groupondisk.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>

namespace {

// The warning texts are compared whole against what FakeUi records. kNoPhone alone is expected
// when both fields are empty, because the phone field is checked before the name field.
const QString kNoPhone = QStringLiteral("Внимание! Вы не заполнили поле \"Телефон\" !");
const QString kNoFio = QStringLiteral("Внимание! Вы не заполнили поле \"ФИО\" !");
const QString kDuplicate = QStringLiteral("Внимание! Этот номер телефона уже существует !");
// Expected when the book finds group "g" on disk differing from what it read. In that case nothing
// is written and the list is reloaded from the file.
const QString kChanged =
    QStringLiteral("Группа \"g\" изменена другой программой. Список контактов обновлён: повторите действие.");

// Group file text as the program writes it: CR LF lines, Windows-1251.
QByteArray ini(const QString& text)
{
    // Every LF becomes CR LF, so literals passed here must use LF only. A CR LF already in the
    // text would end up as CR CR LF.
    QString crlf = text;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // codepage::fromUnicode gives the same encoding the program's own files use, so readGroup can
    // be compared against ini(...) byte for byte.
    return codepage::fromUnicode(crlf);
}

// Sections 1 to 3 in book order: row 0 holds 111, row 1 holds 222 and row 2 holds 333. Only row 1
// is ticked (Checked=1). A test that must leave the file alone compares readGroup against exactly
// these bytes.
const QByteArray kThree =
    ini(QStringLiteral("[1]\nTelefon=111\nFio=Иванов\nChecked=0\n\n"
                       "[2]\nTelefon=222\nFio=Петров\nChecked=1\n\n"
                       "[3]\nTelefon=333\nFio=Сидоров\nChecked=0\n\n"));

// sendEvent delivers the press and release straight to the widget, without focus or the event
// queue, so the effect shows as soon as the call returns. The text argument is what a line edit
// inserts.
void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
}

// One key event per character, as a keyboard sends them (Cyrillic included).
void type(QWidget* target, const QString& text)
{
    // The key code is the upper-cased character's code, which matches Qt's key codes for letters;
    // the text is the character as given. Iterating QChar splits a character outside the BMP into
    // two halves, one event each, so these tests type only BMP text.
    for (QChar c : text)
        sendKey(target, int(c.toUpper().unicode()), Qt::NoModifier, QString(c));
}

// The focus chain is circular, so if w is the only widget with Tab focus the loop returns w
// itself. If no widget has Tab focus, the loop never ends.
QWidget* nextTabStop(QWidget* w)
{
    do
        w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus));
    return w;
}

// One press/release pair, used to remove the last character typed.
void backspace(QWidget* target) { sendKey(target, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b")); }

// Sets the current index of the contact view. The edit command opens the contact in this row: with
// no current index it shows nothing (editPreconditions), and with row 2 it opens 333/Сидоров.
void focusRow(MainWindow* w, int row)
{
    w->contactPane()->Base->setCurrentIndex(w->contactPane()->BaseModel->index(row, 0));
}

// The two contact dialogs alone, on the book of an empty program folder, their fields
// one-line as in the program: what they do with keys and typed text needs no other window.
struct DialogsAlone {
    // applyToAll runs in the constructor body, after every member below is built, so both dialogs'
    // fields are set up as one-line fields before any test touches them.
    DialogsAlone()
    {
        onelinefield::applyToAll(&add);
        onelinefield::applyToAll(&edit);
    }
    // Members are built in declaration order, which these need: folder exists before book takes
    // its base(), and book exists before both dialogs are given it.
    ProgramFolder folder;
    ContactBook book{folder.base()};
    // Both dialogs have no parent and are owned by the struct. They are destroyed in reverse
    // order, before book and folder.
    AddContactDialog add{nullptr, book};
    EditContactDialog edit{nullptr, book};
};

}  // namespace

// Qt Test runs each private slot as one test function. A slot named X_data fills rows for X, which
// reads each row's columns with QFETCH, and X runs once per row.
class ContactDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layout();
    void keyFilter_data();
    void keyFilter();
    void typingAPhone();
    void paste_data();
    void paste();
    void sameNumberWrittenOtherwise_refused_data();
    void sameNumberWrittenOtherwise_refused();
    void enterRunsTheButton_data();
    void enterRunsTheButton();
    void checks_data();
    void checks();
    void duplicatesAgainstRowsNotTheFile();
    void addAppends_data();
    void addAppends();
    void addPreconditions();
    void addFailedWrite_data();
    void addFailedWrite();
    void edit_data();
    void edit();
    void longPhoneShownAndSavedWhole();
    void editPreconditions();
    void editSectionGone();
    void editOfRepeatedSection_changesTheSectionShown();
    void editFailedWrite();
    void pastedLineBreak_keepsFirstLine_data();
    void pastedLineBreak_keepsFirstLine();
    void outsideCodePage_refusedAndNamed_data();
    void outsideCodePage_refusedAndNamed();
};

// Looks both dialogs up by object name through dialogOf and checks the window ProgramWindows
// builds: size, both label texts, Tab moving from the phone field to the name field, and each
// dialog's title and bold button text.
void ContactDialogsTest::layout()
{
    ProgramFolder folder;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
    MainWindow* w = windows.main();
    for (ContactDialog* d : {static_cast<ContactDialog*>(dialogOf<AddContactDialog>(w, "TForm2")),
                             static_cast<ContactDialog*>(dialogOf<EditContactDialog>(w, "TForm6"))}) {
        QCOMPARE(d->size(), QSize(317, 91));
        QCOMPARE(d->Label1->text(), QStringLiteral("Телефон"));
        QCOMPARE(d->Label2->text(), QStringLiteral("ФИО"));
        QCOMPARE(nextTabStop(d->telefon), d->fio);
    }
    QCOMPARE(dialogOf<AddContactDialog>(w, "TForm2")->windowTitle(), QStringLiteral("Добавить контакт"));
    QCOMPARE(dialogOf<AddContactDialog>(w, "TForm2")->add->text(), QStringLiteral("Добавить"));
    QVERIFY(dialogOf<AddContactDialog>(w, "TForm2")->add->font().bold());
    QCOMPARE(dialogOf<EditContactDialog>(w, "TForm6")->windowTitle(), QStringLiteral("Редактирование контакта"));
    QCOMPARE(dialogOf<EditContactDialog>(w, "TForm6")->save->text(), QStringLiteral("Сохранить"));
    QVERIFY(dialogOf<EditContactDialog>(w, "TForm6")->save->font().bold());
}

// One character per row, with whether the phone field accepts it. Accepted: digits, the
// apostrophe, comma, < > |, the four letters і ї є ґ, € and §. Refused: blanks, common phone
// punctuation such as + - ( ) and the dot, Latin letters, the other Cyrillic letters tested, and
// characters outside the file's code page.
void ContactDialogsTest::keyFilter_data()
{
    QTest::addColumn<QString>("ch");
    QTest::addColumn<bool>("allowed");
    const auto row = [](const char* name, const char* ch, bool allowed) {
        QTest::newRow(name) << QString::fromUtf8(ch) << allowed;
    };
    row("digit 0", "0", true);
    row("digit 9", "9", true);
    row("apostrophe", "'", true);
    row("comma", ",", true);
    row("less", "<", true);
    row("greater", ">", true);
    row("bar", "|", true);
    row("і", "і", true);
    row("ї", "ї", true);
    row("є", "є", true);
    row("ґ", "ґ", true);
    row("euro 0x88", "€", true);
    row("section 0xA7", "§", true);
    row("space", " ", false);
    row("exclamation", "!", false);
    row("ampersand", "&", false);
    row("open paren", "(", false);
    row("close paren", ")", false);
    row("plus", "+", false);
    row("hyphen", "-", false);
    row("dot", ".", false);
    row("slash", "/", false);
    row("colon", ":", false);
    row("equals", "=", false);
    row("question", "?", false);
    row("at", "@", false);
    row("latin A", "A", false);
    row("latin z", "z", false);
    row("backslash", "\\", false);
    row("open brace", "{", false);
    row("close brace", "}", false);
    row("tilde", "~", false);
    row("Ё", "Ё", false);
    row("ё", "ё", false);
    row("numero", "№", false);
    row("А", "А", false);
    row("я", "я", false);
    row("not in the code page", "ä", false);
    row("far outside", "中", false);
}

// Each character is checked three ways: the rule function, each dialog's key handler, and typing
// into each dialog's phone field.
void ContactDialogsTest::keyFilter()
{
    QFETCH(QString, ch);
    QFETCH(bool, allowed);
    // ch.at(0) is the whole character in every row, since each row's character lies in the BMP.
    QCOMPARE(contactrules::phoneCharAllowed(ch.at(0)), allowed);

    DialogsAlone dialogs;
    for (ContactDialog* d : {static_cast<ContactDialog*>(&dialogs.add), static_cast<ContactDialog*>(&dialogs.edit)}) {
        QChar key = ch.at(0);
        // telefonKeyPress takes the character by reference. The comparison below expects it
        // unchanged when allowed and turned into QChar(0) when refused.
        d->telefonKeyPress(key);
        QCOMPARE(key, allowed ? ch.at(0) : QChar(0));
        // Cleared for each dialog, so the text comparison sees only this keystroke's effect.
        d->telefon->clear();
        type(d->telefon, ch);
        QCOMPARE(d->telefon->text(), allowed ? ch : QString());
    }
}

void ContactDialogsTest::typingAPhone()
{
    DialogsAlone dialogs;
    QLineEdit* telefon = dialogs.add.telefon;
    // Only the digits pass the key filter, leaving "79001234567", eleven characters.
    type(telefon, QStringLiteral("+7 (900) 123-45-67"));
    QCOMPARE(telefon->text(), QStringLiteral("79001234567"));
    // A twelfth character is still accepted, so the typing limit is twelve characters.
    type(telefon, QStringLiteral("8"));
    QCOMPARE(telefon->text(), QStringLiteral("790012345678"));
    type(telefon, QStringLiteral("9"));  // a thirteenth character
    QCOMPARE(telefon->text(), QStringLiteral("790012345678"));
    // A refused character beyond the limit raises the tooLongText tooltip instead of being
    // inserted.
    QCOMPARE(QToolTip::text(), ContactDialog::tooLongText());
    // Backspace still works at the limit and removes the last character.
    backspace(telefon);
    QCOMPARE(telefon->text(), QStringLiteral("79001234567"));
    // Text an input method commits is typed text as well.
    telefon->clear();
    // A committed string passes the same filter. In "+7 (9ж0)", only 7, 9 and 0 remain: ж, the
    // blank, the plus and the parentheses are dropped.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("+7 (9ж0)"));
    QCoreApplication::sendEvent(telefon, &composed);
    QCOMPARE(telefon->text(), QStringLiteral("790"));
    // Puts the eleven digits back directly, so the mid-text insertion starts from a known text.
    telefon->setText(QStringLiteral("79001234567"));
    // Typing in the middle keeps the cursor where it was.
    telefon->setCursorPosition(1);
    // Inserting at position 1 of "79001234567" gives "7", then "0", then the rest.
    type(telefon, QStringLiteral("0"));
    QCOMPARE(telefon->text(), QStringLiteral("709001234567"));
    // The cursor sits just after the inserted digit, at 2, not at the end of the text.
    QCOMPARE(telefon->cursorPosition(), 2);
}

// Each row gives the field's text, a selection from..to that the paste replaces, the clipboard
// text, the expected field text, and whether the paste is refused as too long. A refused paste
// leaves the text exactly as it was.
void ContactDialogsTest::paste_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("from");  // the selection the paste replaces: from..to
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("refused");
    const QString written = QStringLiteral("+7 (900) 123-45-67");
    QTest::newRow("written number keeps its digits") << "" << 0 << 0 << written << "79001234567" << false;
    QTest::newRow("8, blanks and a no-break space")
        << "" << 0 << 0 << QStringLiteral("8 900 123 45 67") << "89001234567" << false;
    // The twelve selected characters go away first, so only the eleven filtered digits count
    // toward the limit.
    QTest::newRow("over a selection") << "123456789012" << 0 << 12 << written << "79001234567" << false;
    QTest::newRow("in the middle") << "12" << 1 << 1 << "(34)"
                                   << "1342" << false;
    // The filter keeps 7, 5 and the comma and drops the letters, plus, dot and blanks. "75," goes
    // in at position 1 of "12", giving "175,2".
    QTest::newRow("other text passes the typing filter")
        << "12" << 1 << 1 << QStringLiteral("a+7 доб. 5,") << "175,2" << false;
    // Nothing survives the filter, so the field is unchanged and the paste counts as accepted.
    QTest::newRow("nothing left of it") << "12" << 2 << 2 << "abc"
                                        << "12" << false;
    // "12" plus eleven digits makes thirteen characters, over the twelve allowed, so the whole
    // paste is refused.
    QTest::newRow("too long with what is there") << "12" << 2 << 2 << written << "12" << true;
    QTest::newRow("thirteen digits") << "" << 0 << 0 << "1234567890123"
                                     << "" << true;
    // Filtered, this leaves 79001234567 followed by 55: thirteen characters, refused even on an
    // empty field.
    QTest::newRow("too long even filtered") << "" << 0 << 0 << "+7 900 123 45 67 доб. 55"
                                            << "" << true;
}

// Runs one paste row inside the shown add dialog. A group with rows is needed because the add
// command shows nothing without a group.
void ContactDialogsTest::paste()
{
    QFETCH(QString, before);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    QFETCH(bool, refused);
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), kThree);
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
    MainWindow* w = windows.main();
    AddContactDialog* d = dialogOf<AddContactDialog>(w, "TForm2");
    whileShown(
        fake, [&] { w->contactPane()->N12Click(); },
        [&] {
            d->telefon->setText(before);
            // setSelection takes a start and a length, hence to - from. When from equals to,
            // nothing is selected and the cursor is placed at from.
            d->telefon->setSelection(from, to - from);
            // A tip of our own first: a tip still up from before can't pass for the word.
            QToolTip::showText(d->telefon->mapToGlobal(QPoint()), QStringLiteral("-"), d->telefon);
            QGuiApplication::clipboard()->setText(pasted);
            d->telefon->paste();
            QCOMPARE(d->telefon->text(), after);
            // An accepted paste leaves the placeholder tip "-" in place. A refused paste replaces
            // it with tooLongText.
            QCOMPARE(QToolTip::text(), refused ? ContactDialog::tooLongText() : QStringLiteral("-"));
            if (!refused)
                QCOMPARE(d->telefon->cursorPosition(), after.size() - (before.size() - to));
        });
    // No paste, refused or accepted, shows a message box. The refusal is signalled only by the
    // tooltip.
    QVERIFY(fake.messages.isEmpty());
}

// Return or keypad Enter, bare or with Shift or Ctrl, from either field of either dialog.
void ContactDialogsTest::enterRunsTheButton_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("add, phone, Enter") << false << "telefon" << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("add, name, Shift+Enter") << false << "fio" << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("add, phone, Ctrl+keypad Enter")
        << false << "telefon" << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier);
    QTest::newRow("edit, name, keypad Enter") << true << "fio" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("edit, phone, Ctrl+Enter") << true << "telefon" << int(Qt::Key_Return) << int(Qt::ControlModifier);
}

void ContactDialogsTest::enterRunsTheButton()
{
    QFETCH(bool, edit);
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), kThree);
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
    MainWindow* w = windows.main();
    ContactDialog* d = edit ? static_cast<ContactDialog*>(dialogOf<EditContactDialog>(w, "TForm6"))
                            : static_cast<ContactDialog*>(dialogOf<AddContactDialog>(w, "TForm2"));
    // Row 2 (333) is the row the edit command opens. The add command opens with or without it.
    focusRow(w, 2);
    bool closed = false;
    whileShown(
        fake, [&] { edit ? w->contactPane()->N13Click() : w->contactPane()->N12Click(); },
        [&] {
            // Found by object name, so the field names in the data must match the dialogs' telefon
            // and fio.
            QLineEdit* target = d->findChild<QLineEdit*>(field);
            // Refused first: the dialog stays open and the button ran once.
            d->telefon->clear();
            d->fio->clear();
            // With both fields empty, the key runs the button, which refuses with kNoPhone.
            sendKey(target, key, Qt::KeyboardModifiers(modifiers), QStringLiteral("\r"));
            QCOMPARE(fake.texts(), QStringList{kNoPhone});
            QVERIFY(d->isVisible());
            // 444 is not in kThree, so the second press passes every check.
            d->telefon->setText(QStringLiteral("444"));
            d->fio->setText(QStringLiteral("Новиков"));
            // The same key now saves and closes the dialog, and closed records this from inside
            // whileShown.
            sendKey(target, key, Qt::KeyboardModifiers(modifiers), QStringLiteral("\r"));
            closed = !d->isVisible();
        });
    QVERIFY(closed);
    // Still only the first press's warning: the accepted press showed none.
    QCOMPARE(fake.texts(), QStringList{kNoPhone});
    const QByteArray file = folder.readGroup(QStringLiteral("g"));
    // Exactly one 444 section, so the accepted press ran the button only once.
    QCOMPARE(file.count("Telefon=444"), 1);
    // Edit replaces row 2, so three rows remain. Add appends a fourth.
    QCOMPARE(w->book().count(), edit ? 3 : 4);
}

// Each row sets both fields, runs the dialog's button, and expects one warning with both fields
// left trimmed as shown, whichever check failed.
void ContactDialogsTest::checks_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("phoneAfter");
    QTest::addColumn<QString>("nameAfter");
    // With both fields empty, only the phone warning appears, because the phone is checked first.
    QTest::newRow("both empty: the phone only") << ""
                                                << "" << kNoPhone << ""
                                                << "";
    // \x01 is removed along with the blanks, so the trimming covers control characters as well as
    // white space. The name is trimmed as well, even though the phone check fails.
    QTest::newRow("phone of blanks") << " \t \x01"
                                     << " Иван " << kNoPhone << ""
                                     << "Иван";
    // "\t555\n" trims to "555", which passes. The name of blanks trims to empty and fails.
    QTest::newRow("name of blanks") << "\t555\n"
                                    << "   " << kNoFio << "555"
                                    << "";
    // "  222 " trims to 222, the number of kThree's row 1. Row 0 is the one focused, so 222 is
    // another row's number in both dialogs.
    QTest::newRow("duplicate, trimmed") << "  222 "
                                        << " Новиков\t" << kDuplicate << "222"
                                        << "Новиков";
}

void ContactDialogsTest::checks()
{
    QFETCH(QString, phone);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QString, phoneAfter);
    QFETCH(QString, nameAfter);

    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), kThree);
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
    MainWindow* w = windows.main();
    // Row 0 (111) is the contact the edit dialog opens, so 222 clashes with another row for the
    // edit dialog too.
    focusRow(w, 0);
    for (ContactDialog* d : {static_cast<ContactDialog*>(dialogOf<AddContactDialog>(w, "TForm2")),
                             static_cast<ContactDialog*>(dialogOf<EditContactDialog>(w, "TForm6"))}) {
        // FakeUi keeps messages across loop passes, so they are cleared for each dialog.
        fake.messages.clear();
        bool open = false;
        whileShown(
            fake,
            [&] {
                d == dialogOf<AddContactDialog>(w, "TForm2") ? w->contactPane()->N12Click()
                                                             : w->contactPane()->N13Click();
            },
            [&] {
                d->telefon->setText(phone);
                d->fio->setText(name);
                // Calls the dialog's own slot by name, add or save, as its button would.
                QMetaObject::invokeMethod(d, d == dialogOf<AddContactDialog>(w, "TForm2") ? "addClick" : "saveClick");
                open = d->isVisible();
            });
        // A refused check leaves the dialog visible.
        QVERIFY(open);
        QCOMPARE(fake.texts(), QStringList{message});
        QCOMPARE(fake.messages[0].icon, QMessageBox::Warning);
        // Every warning here carries the program's caption and the warning icon.
        QCOMPARE(fake.messages[0].caption, QStringLiteral("Лунопочта"));
        QCOMPARE(d->telefon->text(), phoneAfter);
        QCOMPARE(d->fio->text(), nameAfter);
        // Same bytes and same three rows: a refused check writes nothing.
        QCOMPARE(folder.readGroup(QStringLiteral("g")), kThree);
        QCOMPARE(w->book().count(), 3);
    }
}

void ContactDialogsTest::duplicatesAgainstRowsNotTheFile()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), ini(QStringLiteral("[1]\nTelefon=111\nFio=А\n\n")));
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
    MainWindow* w = windows.main();
    // The file changes behind the list: 111 gone, 999 there.
    folder.writeGroup(QStringLiteral("g"), ini(QStringLiteral("[1]\nTelefon=999\nFio=Б\n\n")));
    AddContactDialog* d = dialogOf<AddContactDialog>(w, "TForm2");
    d->telefon->setText(QStringLiteral("111"));
    d->fio->setText(QStringLiteral("В"));
    // addClick runs without the dialog being shown. The duplicate check compares against the
    // list's rows, which still hold 111, so it refuses even though the file no longer has 111.
    d->addClick();
    QCOMPARE(fake.texts(), QStringList{kDuplicate});
    fake.messages.clear();
    // Past the rows' check, the book finds the file changed: nothing is added, the list
    // shows the file, and the user is asked to repeat.
    d->telefon->setText(QStringLiteral("999"));
    d->addClick();
    QCOMPARE(fake.texts(), QStringList{kChanged});
    QCOMPARE(folder.readGroup(QStringLiteral("g")), ini(QStringLiteral("[1]\nTelefon=999\nFio=Б\n\n")));
    // The reloaded book has the other program's one row, 999.
    QCOMPARE(w->book().count(), 1);
    QCOMPARE(w->book().phone(0), QStringLiteral("999"));
}

// Numbers are compared by their digits after normalising: a leading 8 counts as 7, and ten digits
// count as if a 7 came first. The refusal names the stored number as written and its contact's
// name.
void ContactDialogsTest::sameNumberWrittenOtherwise_refused_data()
{
    QTest::addColumn<int>("editRow");  // -1: the add dialog
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("message");  // empty: taken
    const QString ivanov =
        QStringLiteral("Внимание! Этот номер телефона уже существует: +7 (900) 123-45-67 (Иванов) !");
    const QString petrov = QStringLiteral("Внимание! Этот номер телефона уже существует: 79001112233 (Петров) !");
    // 89001234567 normalises to 79001234567, which matches "+7 (900) 123-45-67".
    QTest::newRow("add, 8 for +7 (...)") << -1 << "89001234567" << ivanov;
    QTest::newRow("add, ten digits") << -1 << "9001234567" << ivanov;
    QTest::newRow("add, 8 for 7") << -1 << "89001112233" << petrov;
    // Identical text gets the plain duplicate warning rather than the one naming the contact.
    QTest::newRow("add, as written") << -1 << "79001112233" << kDuplicate;
    QTest::newRow("add, another number") << -1 << "89001234568" << QString();
    // Row 0 may take its own number in another form, because a row does not clash with itself.
    QTest::newRow("edit, its own number otherwise") << 0 << "89001234567" << QString();
    // Row 1 taking row 0's number, written with 8, is refused with row 0's name.
    QTest::newRow("edit, another's number otherwise") << 1 << "89001234567" << ivanov;
}

void ContactDialogsTest::sameNumberWrittenOtherwise_refused()
{
    QFETCH(int, editRow);
    QFETCH(QString, phone);
    QFETCH(QString, message);
    const QByteArray file =
        ini(QStringLiteral("[1]\nTelefon=+7 (900) 123-45-67\nFio=Иванов\n\n"
                           "[2]\nTelefon=79001112233\nFio=Петров\n\n"));
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), file);
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
    MainWindow* w = windows.main();
    // editRow -1 selects the add dialog. Otherwise it is the row focused for editing.
    const bool edit = editRow >= 0;
    if (edit)
        focusRow(w, editRow);
    ContactDialog* d = edit ? static_cast<ContactDialog*>(dialogOf<EditContactDialog>(w, "TForm6"))
                            : static_cast<ContactDialog*>(dialogOf<AddContactDialog>(w, "TForm2"));
    bool open = false;
    whileShown(
        fake, [&] { edit ? w->contactPane()->N13Click() : w->contactPane()->N12Click(); },
        [&] {
            d->telefon->setText(phone);
            d->fio->setText(QStringLiteral("Новиков"));
            QMetaObject::invokeMethod(d, edit ? "saveClick" : "addClick");
            open = d->isVisible();
        });
    // An empty message means the number is accepted. The dialog closes and the file holds the
    // number exactly as entered, not normalised.
    if (message.isEmpty()) {
        QVERIFY(fake.messages.isEmpty());
        QVERIFY(!open);
        QVERIFY(folder.readGroup(QStringLiteral("g")).contains("Telefon=" + phone.toLatin1()));
        return;
    }
    QVERIFY(open);
    QCOMPARE(fake.texts(), QStringList{message});
    // On refusal the file keeps its original bytes.
    QCOMPARE(folder.readGroup(QStringLiteral("g")), file);
}

// The new section takes the number after the highest existing one: sections 1, 2 and 5 give 6, and
// an empty file gives 1.
void ContactDialogsTest::addAppends_data()
{
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    const QByteArray sections125 =
        ini(QStringLiteral("[1]\nTelefon=1\nFio=a\n\n[2]\nTelefon=2\nFio=b\n\n"
                           "[5]\nTelefon=5\nFio=c\nChecked=0\n\n"));
    QTest::newRow("sections 1, 2, 5") << true << sections125 << "6";
    QTest::newRow("empty file") << true << QByteArray() << "1";
}

void ContactDialogsTest::addAppends()
{
    QFETCH(bool, hasFile);
    QFETCH(QByteArray, before);
    QFETCH(QString, section);

    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), before);
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
    MainWindow* w = windows.main();
    // Taken after the load. The appended contact must land at this index.
    const int rowsBefore = int(w->book().count());
    if (!hasFile)
        QVERIFY(QDir(folder.base()).removeRecursively());  // the contacts folder goes too
    AddContactDialog* d = dialogOf<AddContactDialog>(w, "TForm2");
    bool closed = false;
    whileShown(
        fake, [&] { w->contactPane()->N12Click(); },
        [&] {
            // setPhone keeps the "+" that the key filter would drop when typing. The saved phone
            // has the outer blanks trimmed off.
            d->setPhone(QStringLiteral(" +79001234567 "));
            d->fio->setText(QStringLiteral("Жуков Ёж"));
            d->addClick();
            closed = !d->isVisible();
        });
    QVERIFY(closed);
    QVERIFY(fake.messages.isEmpty());
    // The old bytes stay untouched, and the new section is appended with no Checked line.
    QCOMPARE(folder.readGroup(QStringLiteral("g")),
             before + ini(QStringLiteral("[%1]\nTelefon=+79001234567\nFio=Жуков Ёж\n\n").arg(section)));
    QCOMPARE(w->book().count(), rowsBefore + 1);
    const Contact& added = w->book().contact(rowsBefore);
    // The added contact is unticked.
    QCOMPARE(added, (Contact{QStringLiteral("+79001234567"), QStringLiteral("Жуков Ёж"), false}));
    QCOMPARE(w->contactPane()->BaseModel->statusText(rowsBefore), QStringLiteral("Не обработано"));
    QCOMPARE(w->contactPane()->BaseModel->statusIcon(rowsBefore), 8);
    // After the add, no row is focused, and the status line counts the new total with 0 selected.
    QVERIFY(!w->contactPane()->Base->currentIndex().isValid());
    QCOMPARE(w->contactPane()->status->text(),
             QStringLiteral("В группе контактов: %1, выбрано: 0").arg(rowsBefore + 1));
}

void ContactDialogsTest::addPreconditions()
{
    {
        // An empty group list: the command does nothing.
        ProgramFolder folder;
        FakeUi fake;
        ProgramWindows windows(folder.path(),
                               {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
        dialogOf<AddContactDialog>(windows.main(), "TForm2")->telefon->setText(QStringLiteral("1"));
        // Without any group, the add command shows no dialog, and the field keeps its earlier
        // text.
        windows.main()->contactPane()->N12Click();
        QVERIFY(fake.dialogs.isEmpty());
        QCOMPARE(dialogOf<AddContactDialog>(windows.main(), "TForm2")->telefon->text(), QStringLiteral("1"));
    }
    {
        // Entries, none focused: the dialog opens with empty fields, adding does nothing.
        ProgramFolder folder;
        folder.writeGroup(QStringLiteral("g"), kThree);
        FakeUi fake;
        ProgramWindows windows(folder.path(),
                               {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
        MainWindow* w = windows.main();
        // Clearing the group list's current item leaves the book with no selected group.
        w->groupPane()->Groups->setCurrentItem(nullptr);
        QVERIFY(!w->book().hasSelectedGroup());
        AddContactDialog* d = dialogOf<AddContactDialog>(w, "TForm2");
        d->telefon->setText(QStringLiteral("old"));
        d->fio->setText(QStringLiteral("old"));
        bool open = false;
        whileShown(
            fake, [&] { w->contactPane()->N12Click(); },
            [&] {
                QCOMPARE(d->telefon->text(), QString());
                QCOMPARE(d->fio->text(), QString());
                d->telefon->setText(QStringLiteral("444"));
                d->fio->setText(QStringLiteral("Новиков"));
                // With no selected group, adding neither writes nor warns, and the dialog stays
                // open.
                d->addClick();
                open = d->isVisible();
            });
        QCOMPARE(fake.dialogs.size(), 1);
        QVERIFY(open);
        QVERIFY(fake.messages.isEmpty());
        QCOMPARE(w->book().count(), 3);
        QCOMPARE(folder.readGroup(QStringLiteral("g")), kThree);
    }
}

// Two ways to make the write fail after the group has loaded: a folder where the group file should
// be, or a plain file where the contacts folder was.
void ContactDialogsTest::addFailedWrite_data()
{
    QTest::addColumn<bool>("baseIsAFile");
    QTest::newRow("group file is a folder") << false;
    QTest::newRow("contacts folder is a file") << true;
}

void ContactDialogsTest::addFailedWrite()
{
    QFETCH(bool, baseIsAFile);
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), kThree);
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
    MainWindow* w = windows.main();
    // Removed after the windows loaded the group, so the book still holds its three rows.
    QVERIFY(QDir(folder.base()).removeRecursively());
    if (baseIsAFile)
        folder.write(QStringLiteral("Base"), "not a folder");
    else
        QVERIFY(QDir().mkpath(folder.groupPath(QStringLiteral("g"))));
    // Taken before the add, to show a failed write leaves the status line unchanged.
    const QString statusBefore = w->contactPane()->status->text();
    AddContactDialog* d = dialogOf<AddContactDialog>(w, "TForm2");
    bool open = false;
    whileShown(
        fake, [&] { w->contactPane()->N12Click(); },
        [&] {
            d->telefon->setText(QStringLiteral("444"));
            d->fio->setText(QStringLiteral("Новиков"));
            d->addClick();
            open = d->isVisible();
        });
    QVERIFY(open);
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].icon, QMessageBox::Warning);
    // The warning names what could not be written: the folder, or the group file.
    const QString named = baseIsAFile ? folder.base() : folder.groupPath(QStringLiteral("g"));
    // The warning shows the path with native separators. QVERIFY2 prints the actual text if the
    // check fails.
    QVERIFY2(fake.lastText().contains(QDir::toNativeSeparators(named)), qPrintable(fake.lastText()));
    QCOMPARE(w->book().count(), 3);  // no row without its section
    QCOMPARE(w->contactPane()->status->text(), statusBefore);
    // The typed phone stays in the field, so the user can retry.
    QCOMPARE(d->telefon->text(), QStringLiteral("444"));
}

void ContactDialogsTest::edit_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("after");
    // Builds kThree with section 2 replaced by the given text, with sections 1 and 3 unchanged.
    const auto with2 = [](const char* section2) {
        return ini(QStringLiteral("[1]\nTelefon=111\nFio=Иванов\nChecked=0\n\n") + QString::fromUtf8(section2)
                   + QStringLiteral("[3]\nTelefon=333\nFio=Сидоров\nChecked=0\n\n"));
    };
    // Keeping its own phone is no duplicate. Checked=1 stays in the rewritten section.
    QTest::newRow("own phone, new name") << "222"
                                         << "Петрова"
                                         << "" << with2("[2]\nTelefon=222\nFio=Петрова\nChecked=1\n\n");
    // " 2222 " is saved trimmed.
    QTest::newRow("new phone") << " 2222 "
                               << "Петров"
                               << "" << with2("[2]\nTelefon=2222\nFio=Петров\nChecked=1\n\n");
    // 333 belongs to another row, so the save is refused and the file stays kThree.
    QTest::newRow("phone of another row") << "333"
                                          << "Петров" << kDuplicate << kThree;
}

void ContactDialogsTest::edit()
{
    QFETCH(QString, phone);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QByteArray, after);

    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), kThree);
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
    MainWindow* w = windows.main();
    // Row 1 holds 222/Петров, the values the dialog must open with.
    focusRow(w, 1);
    // Marks row 0 as sent, so a reload shows up as that status reset to unprocessed.
    windows.book().setStatus(0, ContactOutcome::Sent);
    EditContactDialog* d = dialogOf<EditContactDialog>(w, "TForm6");
    bool open = true;
    whileShown(
        fake, [&] { w->contactPane()->N13Click(); },
        [&] {
            QCOMPARE(d->telefon->text(), QStringLiteral("222"));
            QCOMPARE(d->fio->text(), QStringLiteral("Петров"));
            d->telefon->setText(phone);
            d->fio->setText(name);
            d->saveClick();
            open = d->isVisible();
        });
    QCOMPARE(folder.readGroup(QStringLiteral("g")), after);
    if (!message.isEmpty()) {
        QCOMPARE(fake.texts(), QStringList{message});
        QVERIFY(open);
        QCOMPARE(w->contactPane()->BaseModel->statusText(0), QStringLiteral("Отправлено"));  // not reloaded
        return;
    }
    QVERIFY(fake.messages.isEmpty());
    QVERIFY(!open);
    // Reloaded: the tick kept, every status fresh, no row focused.
    QCOMPARE(w->book().count(), 3);
    // The edited row keeps its tick, true, taken from the Checked=1 line.
    QCOMPARE(w->book().contact(1), (Contact{phone.trimmed(), name, true}));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(w->contactPane()->BaseModel->statusText(row), QStringLiteral("Не обработано"));
    QVERIFY(!w->contactPane()->Base->currentIndex().isValid());
    // Three rows, one selected, matching the single ticked row.
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("В группе контактов: 3, выбрано: 1"));
}

void ContactDialogsTest::longPhoneShownAndSavedWhole()
{
    ProgramFolder folder;
    const QString longPhone = QStringLiteral("+7 900 123-45-67");  // 16 characters, from an import
    folder.writeGroup(QStringLiteral("g"), ini(QStringLiteral("[1]\nTelefon=%1\nFio=Иванов\n\n").arg(longPhone)));
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
    MainWindow* w = windows.main();
    focusRow(w, 0);
    EditContactDialog* d = dialogOf<EditContactDialog>(w, "TForm6");
    whileShown(
        fake, [&] { w->contactPane()->N13Click(); },
        [&] {
            // A stored phone longer than twelve characters is shown whole, not cut to the typing
            // limit.
            QCOMPARE(d->telefon->text(), longPhone);
            // Typing can't make it longer; shortening it and typing again can't either.
            d->telefon->end(false);
            type(d->telefon, QStringLiteral("8"));
            QCOMPARE(d->telefon->text(), longPhone);
            // After backspace, 15 characters remain, still over twelve, so typing 7 is refused.
            backspace(d->telefon);
            type(d->telefon, QStringLiteral("7"));
            QCOMPARE(d->telefon->text(), longPhone.chopped(1));
            d->telefon->insert(QStringLiteral("7"));  // a paste
            QCOMPARE(d->telefon->text(), longPhone.chopped(1));
            // Back as it was, with a new name.
            d->setPhone(longPhone);
            d->fio->setText(QStringLiteral("Иванова"));
            d->saveClick();
        });
    QVERIFY(fake.messages.isEmpty());
    // The phone is saved whole. Only the name changed.
    QCOMPARE(folder.readGroup(QStringLiteral("g")),
             ini(QStringLiteral("[1]\nTelefon=%1\nFio=Иванова\n\n").arg(longPhone)));
    QCOMPARE(w->book().contact(0).phone, longPhone);
}

void ContactDialogsTest::editPreconditions()
{
    {
        ProgramFolder folder;
        // A group whose file is empty has no rows, so the edit command shows nothing.
        folder.writeGroup(QStringLiteral("empty"), {});
        FakeUi fake;
        ProgramWindows windows(folder.path(),
                               {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
        windows.main()->contactPane()->N13Click();
        QVERIFY(fake.dialogs.isEmpty());
    }
    {
        // Rows, but a load leaves none focused.
        ProgramFolder folder;
        folder.writeGroup(QStringLiteral("g"), kThree);
        FakeUi fake;
        ProgramWindows windows(folder.path(),
                               {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
        MainWindow* w = windows.main();
        QVERIFY(!w->contactPane()->Base->currentIndex().isValid());
        w->contactPane()->N13Click();
        QVERIFY(fake.dialogs.isEmpty());
        focusRow(w, 2);
        // Stale text set beforehand must give way to the focused row's values when the dialog
        // opens.
        dialogOf<EditContactDialog>(w, "TForm6")->telefon->setText(QStringLiteral("x"));
        whileShown(
            fake, [&] { w->contactPane()->N13Click(); },
            [&] {
                QCOMPARE(dialogOf<EditContactDialog>(w, "TForm6")->telefon->text(), QStringLiteral("333"));
                QCOMPARE(dialogOf<EditContactDialog>(w, "TForm6")->fio->text(), QStringLiteral("Сидоров"));
            });
        QCOMPARE(fake.dialogs.size(), 1);
        QVERIFY(fake.messages.isEmpty());
    }
}

void ContactDialogsTest::editSectionGone()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), kThree);
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
    MainWindow* w = windows.main();
    // Row 2 is section 3, which the shorter file written next no longer has.
    focusRow(w, 2);
    const QByteArray shorter = ini(QStringLiteral("[1]\nTelefon=111\nFio=Иванов\n\n"));
    folder.writeGroup(QStringLiteral("g"), shorter);
    bool open = false;
    whileShown(
        fake, [&] { w->contactPane()->N13Click(); },
        [&] {
            dialogOf<EditContactDialog>(w, "TForm6")->fio->setText(QStringLiteral("Сидорова"));
            dialogOf<EditContactDialog>(w, "TForm6")->saveClick();
            open = dialogOf<EditContactDialog>(w, "TForm6")->isVisible();
        });
    // The row edited may show another contact now: nothing is written, the dialog closes
    // and the list shows what the file holds.
    QVERIFY(!open);
    QCOMPARE(fake.texts(), QStringList{kChanged});
    QCOMPARE(folder.readGroup(QStringLiteral("g")), shorter);
    QCOMPARE(w->book().count(), 1);
}

void ContactDialogsTest::editOfRepeatedSection_changesTheSectionShown()
{
    // Rows 1 and 3 show the last of the two sections [1]; an edit must change that one,
    // or the reloaded list shows the old values again. (The new phone differs from
    // every row's, or the duplicate check would refuse it.)
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"),
                      ini(QStringLiteral("[1]\nTelefon=111\nFio=Старый\n\n"
                                         "[2]\nTelefon=222\nFio=Б\n\n"
                                         "[1]\nTelefon=333\nFio=В\n\n")));
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
    MainWindow* w = windows.main();
    // Of the two sections named [1], the later one is what row 0 shows.
    QCOMPARE(w->book().contact(0).phone, QStringLiteral("333"));
    focusRow(w, 0);
    whileShown(
        fake, [&] { w->contactPane()->N13Click(); },
        [&] {
            dialogOf<EditContactDialog>(w, "TForm6")->telefon->setText(QStringLiteral("444"));
            dialogOf<EditContactDialog>(w, "TForm6")->fio->setText(QStringLiteral("Новый"));
            dialogOf<EditContactDialog>(w, "TForm6")->saveClick();
        });
    QVERIFY(fake.messages.isEmpty());
    // Only the later [1] changes, and the earlier one keeps its bytes.
    QCOMPARE(folder.readGroup(QStringLiteral("g")),
             ini(QStringLiteral("[1]\nTelefon=111\nFio=Старый\n\n"
                                "[2]\nTelefon=222\nFio=Б\n\n"
                                "[1]\nTelefon=444\nFio=Новый\n\n")));
    QCOMPARE(w->book().contact(0).fio, QStringLiteral("Новый"));
}

void ContactDialogsTest::editFailedWrite()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), kThree);
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
    MainWindow* w = windows.main();
    focusRow(w, 0);
    const QString path = folder.groupPath(QStringLiteral("g"));
    // The group file is replaced by a folder at the same path, so writing it fails.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkpath(path));
    bool open = false;
    whileShown(
        fake, [&] { w->contactPane()->N13Click(); },
        [&] {
            dialogOf<EditContactDialog>(w, "TForm6")->fio->setText(QStringLiteral("Иванова"));
            dialogOf<EditContactDialog>(w, "TForm6")->saveClick();
            open = dialogOf<EditContactDialog>(w, "TForm6")->isVisible();
        });
    QVERIFY(open);
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].icon, QMessageBox::Warning);
    // The warning names the group file's path.
    QVERIFY2(fake.lastText().contains(QDir::toNativeSeparators(path)), qPrintable(fake.lastText()));
    // The book keeps the old name, since no row changes without its section being written.
    QCOMPARE(w->book().contact(0).fio, QStringLiteral("Иванов"));
}

void ContactDialogsTest::pastedLineBreak_keepsFirstLine_data()
{
    QTest::addColumn<bool>("edit");
    QTest::newRow("add contact") << false;
    QTest::newRow("edit contact") << true;
}

void ContactDialogsTest::pastedLineBreak_keepsFirstLine()
{
    // A name pasted as "Ivan", LF, "[1]", LF, "Telefon=666" once added a section [1] that
    // masked contact 1; a phone "7", LF, "[1]" did the same through the edit dialog.
    QFETCH(bool, edit);
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), kThree);
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
    MainWindow* w = windows.main();
    focusRow(w, 1);
    ContactDialog* d = edit ? static_cast<ContactDialog*>(dialogOf<EditContactDialog>(w, "TForm6"))
                            : static_cast<ContactDialog*>(dialogOf<AddContactDialog>(w, "TForm2"));
    whileShown(
        fake, [&] { edit ? w->contactPane()->N13Click() : w->contactPane()->N12Click(); },
        [&] {
            d->telefon->clear();
            // Only the text before the first line break reaches the field.
            QGuiApplication::clipboard()->setText(QStringLiteral("7\n[1]"));
            d->telefon->paste();
            QCOMPARE(d->telefon->text(), QStringLiteral("7"));
            // Pasted in the middle: the text after the cursor stays.
            d->fio->setText(QStringLiteral("IvanX"));
            d->fio->setCursorPosition(4);
            // CR LF ends the first line as well. "ov" goes in at position 4 of "IvanX".
            QGuiApplication::clipboard()->setText(QStringLiteral("ov\r\n[1]\nTelefon=666"));
            d->fio->paste();
            QCOMPARE(d->fio->text(), QStringLiteral("IvanovX"));
            // The cursor sits after the inserted "ov", at 6.
            QCOMPARE(d->fio->cursorPosition(), 6);
            QMetaObject::invokeMethod(d, edit ? "saveClick" : "addClick");
        });
    QVERIFY(fake.messages.isEmpty());
    const QByteArray file = folder.readGroup(QStringLiteral("g"));
    // Still a single [1]: nothing from the later pasted lines reached the file.
    QCOMPARE(file.count("[1]"), 1);
    QVERIFY(!file.contains("666"));
    // Reads the group straight from disk through groupondisk::read rather than through the book.
    const ContactList contacts = groupondisk::read(w->book().folder(), QStringLiteral("g"));
    QCOMPARE(contacts.value(0), (Contact{QStringLiteral("111"), QStringLiteral("Иванов"), false}));
    // Edit replaces row 1 and keeps its tick, hence edit as the tick. Add appends at index 3,
    // unticked.
    QCOMPARE(contacts.value(edit ? 1 : 3), (Contact{QStringLiteral("7"), QStringLiteral("IvanovX"), edit}));
}

// Characters the file's code page cannot hold are refused, with a message naming the field and
// listing each such character. Visible characters appear in guillemets and invisible ones as U+
// codes.
void ContactDialogsTest::outsideCodePage_refusedAndNamed_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    const auto named = [](const char* field, const QString& list) {
        return QStringLiteral("Внимание! Поле \"%1\" содержит символы, которые нельзя сохранить: %2.")
            .arg(QString::fromUtf8(field), list);
    };
    // A repeated character is listed only once.
    QTest::newRow("Latin letter with diaeresis in the name") << "444"
                                                             << "Zoë Zoë" << named("ФИО", QStringLiteral("«ë»"));
    QTest::newRow("Chinese and an emoji in the name")
        << "444" << QStringLiteral("李 \U0001F600") << named("ФИО", QStringLiteral("«李», «\U0001F600»"));
    QTest::newRow("emoji pasted into the phone")
        << QStringLiteral("7\U0001F4DE") << "Иван" << named("Телефон", QStringLiteral("«\U0001F4DE»"));
    // The zero-width space and NUL are listed by code, in the order they occur. The visible "!" is
    // not listed.
    QTest::newRow("invisible ones by their codes")
        << "444" << (QStringLiteral("Ив") + QChar(0x200B) + QStringLiteral("ан") + QChar(0) + QStringLiteral("!"))
        << named("ФИО", QStringLiteral("U+200B, U+0000"));
    // When both fields are bad, only the phone field is named, because it is checked first.
    QTest::newRow("phone first, then the name")
        << QStringLiteral("4ä") << QStringLiteral("ö") << named("Телефон", QStringLiteral("«ä»"));
    // Ukrainian letters fit the code page. The save goes through and the name is found in the
    // decoded file.
    QTest::newRow("Ukrainian letters are kept") << "444"
                                                << "Їжак Ґава" << QString();
}

void ContactDialogsTest::outsideCodePage_refusedAndNamed()
{
    QFETCH(QString, phone);
    QFETCH(QString, name);
    QFETCH(QString, message);
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), kThree);
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddContact, ProgramWindows::Dialog::EditContact});
    MainWindow* w = windows.main();
    focusRow(w, 0);
    for (ContactDialog* d : {static_cast<ContactDialog*>(dialogOf<AddContactDialog>(w, "TForm2")),
                             static_cast<ContactDialog*>(dialogOf<EditContactDialog>(w, "TForm6"))}) {
        // The add dialog's accepted row changes the file, so kThree is rewritten before each
        // dialog. The group pane's button then runs and row 0 is focused again.
        folder.writeGroup(QStringLiteral("g"), kThree);
        w->groupPane()->buttonClick();
        focusRow(w, 0);
        fake.messages.clear();
        bool open = false;
        whileShown(
            fake,
            [&] {
                d == dialogOf<AddContactDialog>(w, "TForm2") ? w->contactPane()->N12Click()
                                                             : w->contactPane()->N13Click();
            },
            [&] {
                // setPhone lets characters the key filter would refuse, such as an emoji, reach
                // the field.
                d->setPhone(phone);
                d->fio->setText(name);
                QMetaObject::invokeMethod(d, d == dialogOf<AddContactDialog>(w, "TForm2") ? "addClick" : "saveClick");
                open = d->isVisible();
            });
        if (message.isEmpty()) {
            QVERIFY(fake.messages.isEmpty());
            QVERIFY(!open);
            // The file is decoded back from the code page before the name is searched for.
            QVERIFY(codepage::toUnicode(folder.readGroup(QStringLiteral("g"))).contains(name));
            continue;
        }
        QVERIFY(open);
        QCOMPARE(fake.texts(), QStringList{message});
        QCOMPARE(fake.messages[0].icon, QMessageBox::Warning);
        QCOMPARE(fake.messages[0].caption, QStringLiteral("Лунопочта"));
        QCOMPARE(folder.readGroup(QStringLiteral("g")), kThree);  // nothing written
        QCOMPARE(w->book().count(), 3);
    }
}

// Expands to a main that creates the application object and runs every test slot. The moc include
// after it supplies the meta-object for the Q_OBJECT class declared in this .cpp file.
QTEST_MAIN(ContactDialogsTest)
#include "contactdialogs_test.moc"
