/*
 * Drives the add-group and rename-group dialogs of the main window through a fake UI layer. It
 * checks what the user sees (group pane entries, message texts and icons, the dialog's field)
 * against what lands in the program folder. A Fixture starts the windows over a folder already
 * holding the group files friends and друзья. Its add and rename helpers open a dialog through the
 * group pane's menu handlers, fill the name field and press the button. A refused name must leave
 * the entries and the file tree unchanged. An accepted one must make or move exactly one group
 * file and select that group.
 */
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "contacts/contactbook.h"
#include "contacts/gui/addcontactdialog.h"
#include "contacts/gui/addgroupdialog.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "contacts/gui/grouppane.h"
#include "contacts/gui/renamegroupdialog.h"
#include "tests/support/fakeui.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"

#include <QDirIterator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

const QString kNoName = QStringLiteral("Вы не ввели название группы!");
const QString kExists = QStringLiteral("Эта группа уже существует!");
// Group file bodies in the format the tests read back: numbered sections with Telefon and Fio,
// CRLF line ends. The friends body has one ticked contact (Checked=1); the друзья body has one
// contact with no Checked key.
const QByteArray kFriends = QByteArrayLiteral("[1]\r\nTelefon=111\r\nFio=A\r\nChecked=1\r\n\r\n");
const QByteArray kDruzya = QByteArrayLiteral("[1]\r\nTelefon=222\r\nFio=B\r\n\r\n");

// The group pane's top-level items in display order, standing for the group list the user sees
// before and after an action.
QStringList entries(const MainWindow* w)
{
    QStringList names;
    for (int i = 0; i < w->groupPane()->Groups->topLevelItemCount(); ++i)
        names.append(w->groupPane()->Groups->topLevelItem(i)->text(0));
    return names;
}

// Selecting through the tree widget, not the book, so the pane's own change handling runs. A
// QVERIFY failure here returns only from this helper, while QTest still records the failure.
void select(MainWindow* w, const QString& name)
{
    const auto found = w->groupPane()->Groups->findItems(name, Qt::MatchExactly);
    QVERIFY(found.size() == 1);
    w->groupPane()->Groups->setCurrentItem(found[0]);  // loads it, as a click does
}

// Everything under a folder, recursively, relative to it.
QStringList tree(const QString& path)
{
    QStringList names;
    const QDir root(path);
    // Hidden and system entries are listed too, so stray temporary or dot files left in the folder
    // would make two trees differ.
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(root.relativeFilePath(it.next()));
    // Sorted so that comparisons do not depend on the order the file system lists entries.
    names.sort();
    return names;
}

struct Fixture {
    // The group files are written before ProgramWindows is built, so the start lists both groups.
    Fixture()
    {
        folder.writeGroup(QStringLiteral("friends"), kFriends);
        folder.writeGroup(QStringLiteral("друзья"), kDruzya);
        windows = std::make_unique<ProgramWindows>(
            folder.path(),
            ProgramWindows::Dialogs{ProgramWindows::Dialog::AddGroup, ProgramWindows::Dialog::RenameGroup,
                                    ProgramWindows::Dialog::AddContact});
        w = windows->main();
    }
    ProgramFolder folder;
    FakeUi fake;
    std::unique_ptr<ProgramWindows> windows;
    MainWindow* w = nullptr;

    // Opens the add dialog through N5Click, types the name and presses the button while the dialog
    // is shown. The tests treat a true result as the dialog having stayed open, which means a
    // refused name.
    bool add(const QString& name)
    {
        return whileShown(
            fake, [this] { w->groupPane()->N5Click(); },
            [&] {
                dialogOf<AddGroupDialog>(w, "TForm4")->group->setText(name);
                dialogOf<AddGroupDialog>(w, "TForm4")->AddClick();
            });
    }
    // Same as add, but through N10Click and the rename dialog. That dialog renames whichever group
    // is selected at the time.
    bool rename(const QString& name)
    {
        return whileShown(
            fake, [this] { w->groupPane()->N10Click(); },
            [&] {
                dialogOf<RenameGroupDialog>(w, "TForm7")->group->setText(name);
                dialogOf<RenameGroupDialog>(w, "TForm7")->saveClick();
            });
    }
};

const QString kUnusable = QStringLiteral(
    "Недопустимое название группы! Название не может содержать символы "
    "\\ / : * ? \" < > | и управляющие символы, а также быть \".\" или \"..\".");

}  // namespace

class GroupDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layout();
    void add_data();
    void add();
    void addThenAContact();
    void folderCreatedForARefusedName_data();
    void folderCreatedForARefusedName();
    void folderCannotBeCreated();
    void unusableNames_data();
    void unusableNames();
    void namesTheFilesCantTake_data();
    void namesTheFilesCantTake();
    void existingFileNeverEmptied();
    void createFails();
    void rename_data();
    void rename();
    void renameOntoAnUnlistedFile();
    void renameOtherFailure();
    void caseVariantOfAnUnlistedFile_refused();
    void openPreconditions();
    void enterRunsTheButton_data();
    void enterRunsTheButton();
};

// Both dialogs share the GroupNameDialog base, so the fixed 245×87 size and the prompt label are
// checked through it. Only the default button differs in text.
void GroupDialogsTest::layout()
{
    ProgramFolder folder;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddGroup, ProgramWindows::Dialog::RenameGroup});
    MainWindow* w = windows.main();
    QCOMPARE(dialogOf<AddGroupDialog>(w, "TForm4")->windowTitle(), QStringLiteral("Добавить группу"));
    QCOMPARE(dialogOf<RenameGroupDialog>(w, "TForm7")->windowTitle(), QStringLiteral("Изменить группу"));
    for (GroupNameDialog* d : {static_cast<GroupNameDialog*>(dialogOf<AddGroupDialog>(w, "TForm4")),
                               static_cast<GroupNameDialog*>(dialogOf<RenameGroupDialog>(w, "TForm7"))}) {
        QCOMPARE(d->size(), QSize(245, 87));
        QCOMPARE(d->Label1->text(), QStringLiteral("Введите название группы"));
    }
    QCOMPARE(dialogOf<AddGroupDialog>(w, "TForm4")->Add->text(), QStringLiteral("Добавить"));
    QVERIFY(dialogOf<AddGroupDialog>(w, "TForm4")->Add->font().bold());
    QCOMPARE(dialogOf<RenameGroupDialog>(w, "TForm7")->save->text(), QStringLiteral("Сохранить"));
    QVERIFY(dialogOf<RenameGroupDialog>(w, "TForm7")->save->font().bold());
}

void GroupDialogsTest::add_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("message");  // empty: added
    QTest::addColumn<QString>("fieldAfter");
    // Group names are compared without Latin case. The field afterwards shows the typed name
    // trimmed of blanks, even when refused.
    QTest::newRow("Friends against friends") << "Friends" << kExists << "Friends";
    QTest::newRow("FRIENDS, blanks around") << "  FRIENDS\t" << kExists << "FRIENDS";
    // Passes the group-name test, but the file друзья.dat would hide one of the two
    // groups at the next start.
    QTest::newRow("ДРУЗЬЯ against the file друзья.dat") << "ДРУЗЬЯ" << kExists << "ДРУЗЬЯ";
    // One capital letter against a lowercase Cyrillic file is still a clash. The existing file
    // would hide one of the two groups, just as with all capitals.
    QTest::newRow("Друзья against the file друзья.dat") << "Друзья" << kExists << "Друзья";
    // Leading and trailing spaces, tabs and newlines are trimmed before the group is made. Its
    // entry and its file use the trimmed name.
    QTest::newRow("blanks around") << " \tРабота \n"
                                   << ""
                                   << "Работа";
    QTest::newRow("friends plus a letter") << "friendsx"
                                           << ""
                                           << "friendsx";
    // A name of blanks only is treated like an empty one, and the field is left empty.
    QTest::newRow("only blanks") << "  \t " << kNoName << "";
    QTest::newRow("empty") << "" << kNoName << "";
}

void GroupDialogsTest::add()
{
    QFETCH(QString, input);
    QFETCH(QString, message);
    QFETCH(QString, fieldAfter);

    Fixture f;
    // Snapshots of the Base folder and the entries. A refusal must leave both exactly as they
    // were.
    const QStringList filesBefore = tree(f.folder.base());
    const QStringList before = entries(f.w);
    const bool open = f.add(input);
    // Checked in both cases: on refusal the field keeps the trimmed text for correction, and on
    // success it shows the name just added.
    QCOMPARE(dialogOf<AddGroupDialog>(f.w, "TForm4")->group->text(), fieldAfter);
    if (!message.isEmpty()) {
        QVERIFY(open);
        QCOMPARE(f.fake.texts(), QStringList{message});
        QCOMPARE(f.fake.messages[0].icon, QMessageBox::Warning);
        QCOMPARE(entries(f.w), before);
        QCOMPARE(tree(f.folder.base()), filesBefore);
        return;
    }
    QVERIFY(!open);
    QVERIFY(f.fake.messages.isEmpty());
    QCOMPARE(entries(f.w), before + QStringList{fieldAfter});
    QCOMPARE(f.w->book().selectedGroup(), fieldAfter);
    QCOMPARE(f.w->groupPane()->Groups->selectedItems().size(), 1);
    QCOMPARE(f.w->groupPane()->Groups->selectedItems()[0]->text(0), fieldAfter);
    QCOMPARE(f.w->book().shownGroup(), fieldAfter);
    // A new group is shown at once with no contacts, and its file exists but is empty (size 0).
    // The other groups' files stay byte for byte the same.
    QCOMPARE(f.w->book().count(), 0);
    QCOMPARE(f.w->contactPane()->status->text(), QStringLiteral("В группе контактов: 0, выбрано: 0"));
    QVERIFY(QFileInfo::exists(f.folder.groupPath(fieldAfter)));
    QCOMPARE(QFileInfo(f.folder.groupPath(fieldAfter)).size(), 0);
    QCOMPARE(f.folder.readGroup(QStringLiteral("friends")), kFriends);
    QCOMPARE(f.folder.readGroup(QStringLiteral("друзья")), kDruzya);
}

// A contact added right after creating a group goes into the new group's file. The file starts
// numbering at section 1 and, for an unticked contact, writes no Checked key.
void GroupDialogsTest::addThenAContact()
{
    Fixture f;
    QVERIFY(!f.add(QStringLiteral("Новая")));
    AddContactDialog* d = dialogOf<AddContactDialog>(f.w, "TForm2");
    whileShown(
        f.fake, [&] { f.w->contactPane()->N12Click(); },
        [&] {
            d->telefon->setText(QStringLiteral("555"));
            d->fio->setText(QStringLiteral("X"));
            d->addClick();
        });
    QVERIFY(f.fake.messages.isEmpty());
    QCOMPARE(f.folder.readGroup(QStringLiteral("Новая")), QByteArray("[1]\r\nTelefon=555\r\nFio=X\r\n\r\n"));
    QCOMPARE(f.w->book().count(), 1);
    QCOMPARE(f.folder.readGroup(QStringLiteral("friends")), kFriends);
}

void GroupDialogsTest::folderCreatedForARefusedName_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "" << kNoName;
    QTest::newRow("unusable") << "a/b" << kUnusable;
}

// The Base folder is absent at the start (checked below). Opening and pressing Add creates it even
// when the name is then refused, and leaves it empty.
void GroupDialogsTest::folderCreatedForARefusedName()
{
    QFETCH(QString, input);
    QFETCH(QString, message);
    ProgramFolder folder;
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddGroup, ProgramWindows::Dialog::RenameGroup});
    MainWindow* w = windows.main();
    QVERIFY(!QFileInfo::exists(folder.base()));
    const bool open = whileShown(
        fake, [&] { w->groupPane()->N5Click(); },
        [&] {
            dialogOf<AddGroupDialog>(w, "TForm4")->group->setText(input);
            dialogOf<AddGroupDialog>(w, "TForm4")->AddClick();
        });
    QVERIFY(open);
    QCOMPARE(fake.texts(), QStringList{message});
    QVERIFY(QFileInfo(folder.base()).isDir());
    QCOMPARE(tree(folder.base()), QStringList());
}

// A plain file named Base stands where the group folder must go, so the folder cannot be created.
void GroupDialogsTest::folderCannotBeCreated()
{
    ProgramFolder folder;
    folder.write(QStringLiteral("Base"), "a file where the folder belongs");
    FakeUi fake;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddGroup, ProgramWindows::Dialog::RenameGroup});
    MainWindow* w = windows.main();
    const bool open = whileShown(
        fake, [&] { w->groupPane()->N5Click(); },
        [&] {
            dialogOf<AddGroupDialog>(w, "TForm4")->group->setText(QString());  // no name test follows
            dialogOf<AddGroupDialog>(w, "TForm4")->AddClick();
        });
    QVERIFY(open);
    QCOMPARE(fake.messages.size(), 1);
    // The only message is a Critical one with the program caption, naming the folder in native
    // separators. No name warning follows it, and no entry appears.
    QCOMPARE(fake.messages[0].icon, QMessageBox::Critical);
    QCOMPARE(fake.messages[0].caption, QStringLiteral("Лунопочта"));
    QVERIFY2(fake.lastText().contains(QDir::toNativeSeparators(folder.base())), qPrintable(fake.lastText()));
    QCOMPARE(entries(w), QStringList());
}

// Each name must be refused by both add and rename with the same message. Path separators, dots,
// Windows-reserved characters and control characters are all covered.
void GroupDialogsTest::unusableNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("slash") << "a/b";
    // Names like these would point the group file outside Base if used as a path.
    QTest::newRow("up and out") << "../../evil";
    QTest::newRow("absolute") << "/tmp/evil";
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("backslash") << "..\\evil";
    QTest::newRow("colon") << "c:evil";
    QTest::newRow("asterisk") << "a*";
    QTest::newRow("question") << "a?";
    QTest::newRow("quote") << "\"a\"";
    QTest::newRow("less, greater") << "<a>";
    QTest::newRow("bar") << "a|b";
    QTest::newRow("tab inside") << "a\tb";
    QTest::newRow("control inside") << "a\x1f"
                                       "b";
    // A NUL inside the name is built with QChar(0), since a string literal would end at it.
    QTest::newRow("NUL inside") << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
}

void GroupDialogsTest::unusableNames()
{
    QFETCH(QString, name);
    Fixture f;
    const QStringList programBefore = tree(f.folder.path());
    select(f.w, QStringLiteral("friends"));

    // Add and rename each give exactly one kUnusable message.
    QVERIFY(f.add(name));
    QCOMPARE(f.fake.texts(), QStringList{kUnusable});
    QVERIFY(f.rename(name));
    QCOMPARE(f.fake.texts(), (QStringList{kUnusable, kUnusable}));

    // The whole program folder is compared, not only Base, so a file written elsewhere by the name
    // would show.
    QCOMPARE(tree(f.folder.path()), programBefore);
    QCOMPARE(entries(f.w), (QStringList{QStringLiteral("friends"), QStringLiteral("друзья")}));
    // An absolute name must not be used to build a path.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/evil.dat")));
    QCOMPARE(f.folder.readGroup(QStringLiteral("friends")), kFriends);
}

// Names that pass the character test but that the file system or Windows device names cannot take.
// Each row says which reason the message must mention.
void GroupDialogsTest::namesTheFilesCantTake_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("why");
    const QString chars = QStringLiteral("не больше 100 символов");
    const QString bytes = QStringLiteral("заняло бы 259 байт, а файловая система допускает не больше 255");
    const QString device = QStringLiteral("заняты устройствами");
    // 124 «Ж» make a file name of 252 bytes, but its temporary copy's name would not fit.
    QTest::newRow("124 Ж") << QString(124, QChar(0x0416)) << chars;
    // 101 characters is one over the limit, so the refusal is about characters before any byte
    // count matters.
    QTest::newRow("101 letters") << QString(101, QLatin1Char('a')) << chars;
    // 85 CJK characters are 255 bytes in UTF-8, and ".dat" adds 4, giving the 259 the message
    // quotes.
    QTest::newRow("85 CJK, 255 bytes") << QString(85, QChar(0x4E2D)) << bytes;
    // Device names are refused whatever the case, and with an extension, trailing blanks or a
    // trailing dot added, as the rows below show.
    QTest::newRow("CON") << "CON" << device;
    QTest::newRow("nul.txt") << "nul.txt" << device;
    QTest::newRow("Com1") << "Com1" << device;
    QTest::newRow("LPT9 with blanks and an extension") << "LPT9 .dat" << device;
    QTest::newRow("aux.") << "aux." << device;
}

void GroupDialogsTest::namesTheFilesCantTake()
{
    QFETCH(QString, name);
    QFETCH(QString, why);
    Fixture f;
    const QStringList programBefore = tree(f.folder.path());
    select(f.w, QStringLiteral("friends"));
    QVERIFY(f.add(name));
    QVERIFY(f.rename(name));
    // One message from the add and one from the rename, each naming the reason for this row.
    QCOMPARE(f.fake.texts().size(), 2);
    for (const QString& text : f.fake.texts())
        QVERIFY2(text.contains(why), qPrintable(text));
    QCOMPARE(tree(f.folder.path()), programBefore);
}

// An existing file or folder under a group's file name, not shown in the list, is never opened for
// writing or replaced by an add.
void GroupDialogsTest::existingFileNeverEmptied()
{
    Fixture f;
    // A file that no entry shows: it appeared after the start.
    const QByteArray content("[1]\r\nTelefon=999\r\nFio=C\r\n\r\n");
    f.folder.writeGroup(QStringLiteral("late"), content);
    // A folder with the group file's name must also count as taken.
    QDir().mkpath(f.folder.groupPath(QStringLiteral("folder")));
    const QStringList before = entries(f.w);
    QVERIFY(f.add(QStringLiteral("late")));
    QVERIFY(f.add(QStringLiteral("folder")));
    QCOMPARE(f.fake.texts(), (QStringList{kExists, kExists}));
    QCOMPARE(f.folder.readGroup(QStringLiteral("late")), content);
    QVERIFY(QFileInfo(f.folder.groupPath(QStringLiteral("folder"))).isDir());
    QCOMPARE(entries(f.w), before);
}

void GroupDialogsTest::createFails()
{
    Fixture f;
    // 300 characters, far over the length limit.
    const QString tooLong(300, QLatin1Char('a'));
    const QStringList before = entries(f.w);
    // The dialog stays open after the refusal.
    QVERIFY(f.add(tooLong));
    QCOMPARE(f.fake.messages.size(), 1);
    QCOMPARE(f.fake.messages[0].icon, QMessageBox::Warning);
    // Refused before the file system is asked, saying why.
    QVERIFY2(f.fake.lastText().startsWith(QStringLiteral("Слишком длинное название группы")),
             qPrintable(f.fake.lastText()));
    QCOMPARE(entries(f.w), before);  // no entry without its file
    // The shown contact list is left as it was, with the one contact it had.
    QCOMPARE(f.w->book().count(), 1);
}

// The rows fix an asymmetry: renaming friends to Friends is refused, while друзья to Друзья is
// accepted. Renaming to the same name is refused as existing.
void GroupDialogsTest::rename_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("message");  // empty: renamed
    QTest::addColumn<QString>("fieldAfter");
    QTest::newRow("unchanged") << "friends"
                               << "friends" << kExists << "friends";
    QTest::newRow("Latin case only") << "friends"
                                     << "Friends" << kExists << "Friends";
    QTest::newRow("another entry") << "friends"
                                   << "друзья" << kExists << "друзья";
    QTest::newRow("Cyrillic case only") << "друзья"
                                        << "Друзья"
                                        << ""
                                        << "Друзья";
    QTest::newRow("another group's file in Cyrillic capitals") << "friends"
                                                               << "ДРУЗЬЯ" << kExists << "ДРУЗЬЯ";
    QTest::newRow("another group's file, one capital") << "friends"
                                                       << "Друзья" << kExists << "Друзья";
    QTest::newRow("new name, blanks around") << "friends"
                                             << " Работа\t"
                                             << ""
                                             << "Работа";
    QTest::newRow("only blanks") << "friends"
                                 << "   " << kNoName << "";
}

void GroupDialogsTest::rename()
{
    QFETCH(QString, selected);
    QFETCH(QString, input);
    QFETCH(QString, message);
    QFETCH(QString, fieldAfter);

    Fixture f;
    select(f.w, selected);
    const QByteArray content = f.folder.readGroup(selected);
    const QStringList before = entries(f.w);
    const QStringList filesBefore = tree(f.folder.base());
    const bool open = f.rename(input);
    // The field keeps the trimmed text, whether or not the rename went through.
    QCOMPARE(dialogOf<RenameGroupDialog>(f.w, "TForm7")->group->text(), fieldAfter);
    if (!message.isEmpty()) {
        QVERIFY(open);
        QCOMPARE(f.fake.texts(), QStringList{message});
        QCOMPARE(entries(f.w), before);
        QCOMPARE(tree(f.folder.base()), filesBefore);
        return;
    }
    QVERIFY(!open);
    QVERIFY(f.fake.messages.isEmpty());
    QStringList after = before;
    // The renamed entry keeps its place in the list; only its text changes.
    after.replace(before.indexOf(selected), fieldAfter);
    QCOMPARE(entries(f.w), after);
    QCOMPARE(f.w->book().selectedGroup(), fieldAfter);
    QVERIFY(!QFileInfo::exists(f.folder.groupPath(selected)));
    QCOMPARE(f.folder.readGroup(fieldAfter), content);
    // The contact list still shows the group, and its writes go to the new file.
    QCOMPARE(f.w->book().count(), 1);
    QCOMPARE(f.w->book().shownGroup(), fieldAfter);
    // Unticking and ticking every contact makes the book save again. The save must go to the new
    // file with Checked=1 and must not bring the old file back.
    f.w->contactPane()->uncheckallClick();
    f.w->contactPane()->checkallClick();
    QVERIFY(f.folder.readGroup(fieldAfter).contains("Checked=1"));
    QVERIFY(!QFileInfo::exists(f.folder.groupPath(selected)));
}

// A file that appeared after the start under the target name is not overwritten by a rename. Both
// files keep their bytes.
void GroupDialogsTest::renameOntoAnUnlistedFile()
{
    Fixture f;
    select(f.w, QStringLiteral("friends"));
    const QByteArray other("[1]\r\nTelefon=999\r\nFio=C\r\n\r\n");
    f.folder.writeGroup(QStringLiteral("other"), other);  // appeared after the start
    QVERIFY(f.rename(QStringLiteral("other")));
    QCOMPARE(f.fake.texts(), QStringList{kExists});
    QCOMPARE(f.folder.readGroup(QStringLiteral("other")), other);
    QCOMPARE(f.folder.readGroup(QStringLiteral("friends")), kFriends);
    QCOMPARE(entries(f.w), (QStringList{QStringLiteral("friends"), QStringLiteral("друзья")}));
}

void GroupDialogsTest::renameOtherFailure()
{
    Fixture f;
    select(f.w, QStringLiteral("friends"));
    QVERIFY(QFile::remove(f.folder.groupPath(QStringLiteral("friends"))));
    // The dialog closes even though nothing was renamed, since the selected group's file is gone.
    QVERIFY(!f.rename(QStringLiteral("new")));
    // Deleted by another program: the user is told, and the list shows what is there.
    QCOMPARE(f.fake.texts(),
             QStringList{QStringLiteral("Файл группы \"friends\" не найден: его переместили или "
                                        "удалили. Список групп обновлён.")});
    // The list is read again from disk, so the removed group disappears and no file is made under
    // either name.
    QCOMPARE(entries(f.w), QStringList{QStringLiteral("друзья")});
    QVERIFY(!QFileInfo::exists(f.folder.groupPath(QStringLiteral("new"))));
    QVERIFY(!QFileInfo::exists(f.folder.groupPath(QStringLiteral("friends"))));
}

// Covers an unlisted file whose name and extension are in capitals, and a symbolic link whose
// target does not exist.
void GroupDialogsTest::caseVariantOfAnUnlistedFile_refused()
{
    // Files that appeared after the start, in other letters, of any kind: neither an
    // add nor a rename puts a second group beside them.
    Fixture f;
    f.folder.write(QStringLiteral("Base/ЗАПАС.DAT"), "[1]\r\nTelefon=9\r\n");
    // The link's target is never created, so it points nowhere.
    QVERIFY(QFile::link(f.folder.base() + QStringLiteral("nowhere"), f.folder.groupPath(QStringLiteral("Ссылка"))));
    select(f.w, QStringLiteral("friends"));
    const QStringList filesBefore = tree(f.folder.base());
    QVERIFY(f.add(QStringLiteral("запас")));
    QVERIFY(f.rename(QStringLiteral("Запас")));
    QVERIFY(f.add(QStringLiteral("ссылка")));
    QCOMPARE(f.fake.texts(), (QStringList{kExists, kExists, kExists}));
    QCOMPARE(tree(f.folder.base()), filesBefore);
    QCOMPARE(entries(f.w), (QStringList{QStringLiteral("friends"), QStringLiteral("друзья")}));
}

// Rename needs a selected group, while add needs none. Each dialog sets its field on opening.
void GroupDialogsTest::openPreconditions()
{
    {
        ProgramFolder folder;
        FakeUi fake;
        ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::AddGroup, ProgramWindows::Dialog::RenameGroup});
        MainWindow* w = windows.main();
        // With no groups at all, the rename entry opens no dialog and shows no message.
        w->groupPane()->N10Click();
        QVERIFY(fake.dialogs.isEmpty());
        // The add entry always opens, with an empty field.
        dialogOf<AddGroupDialog>(w, "TForm4")->group->setText(QStringLiteral("old"));
        // Text left in the field from before is cleared when the add dialog opens again.
        whileShown(
            fake, [&] { w->groupPane()->N5Click(); },
            [&] { QCOMPARE(dialogOf<AddGroupDialog>(w, "TForm4")->group->text(), QString()); });
        QCOMPARE(fake.dialogs.size(), 1);
    }
    {
        Fixture f;
        // Clearing the selection makes rename do nothing, as with an empty list. Once a group is
        // selected, the field opens with its name.
        f.w->groupPane()->Groups->setCurrentItem(nullptr);
        f.w->groupPane()->N10Click();
        QVERIFY(f.fake.dialogs.isEmpty());
        select(f.w, QStringLiteral("друзья"));
        whileShown(
            f.fake, [&] { f.w->groupPane()->N10Click(); },
            [&] { QCOMPARE(dialogOf<RenameGroupDialog>(f.w, "TForm7")->group->text(), QStringLiteral("друзья")); });
        QCOMPARE(f.fake.dialogs.size(), 1);
        QVERIFY(f.fake.messages.isEmpty());
    }
}

// Enter with any modifiers, and the keypad Enter key, press the dialog's button from the name
// field.
void GroupDialogsTest::enterRunsTheButton_data()
{
    QTest::addColumn<bool>("rename");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("add, Enter") << false << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("add, Shift+Enter") << false << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("add, Ctrl+keypad Enter")
        << false << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier);
    QTest::newRow("rename, Ctrl+Enter") << true << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("rename, keypad Enter") << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void GroupDialogsTest::enterRunsTheButton()
{
    QFETCH(bool, rename);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Fixture f;
    select(f.w, QStringLiteral("friends"));
    // Both dialogs are driven through their shared base so one body serves either.
    GroupNameDialog* d = rename ? static_cast<GroupNameDialog*>(dialogOf<RenameGroupDialog>(f.w, "TForm7"))
                                : static_cast<GroupNameDialog*>(dialogOf<AddGroupDialog>(f.w, "TForm4"));
    const bool open = whileShown(
        f.fake, [&] { rename ? f.w->groupPane()->N10Click() : f.w->groupPane()->N5Click(); },
        [&] {
            const auto enter = [&] {
                // The event is sent straight to the line edit, as a key press there would arrive.
                QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), QStringLiteral("\r"));
                QCoreApplication::sendEvent(d->group, &press);
            };
            // Refused first: the dialog stays open and the button ran once.
            d->group->clear();
            // An empty field with Enter gives one kNoName warning, and the dialog stays visible
            // for a second try.
            enter();
            QCOMPARE(f.fake.texts(), QStringList{kNoName});
            QVERIFY(d->isVisible());
            d->group->setText(QStringLiteral("new"));
            enter();
        });
    // The second Enter closes the dialog. Still only the one warning, and exactly one entry and
    // one file named new.
    QVERIFY(!open);
    QCOMPARE(f.fake.texts(), QStringList{kNoName});
    QVERIFY(QFileInfo::exists(f.folder.groupPath(QStringLiteral("new"))));
    QCOMPARE(entries(f.w).count(QStringLiteral("new")), 1);
}

QTEST_MAIN(GroupDialogsTest)
#include "groupdialogs_test.moc"
