/*
 * Runs ContactBook against real group files in a temporary program folder. Each test writes group
 * files with the fixtures, builds a book on the folder's Base path and calls startUp. It then
 * drives ticks, edits, deletions, additions, imports and group renames, and compares both the
 * book's list and the bytes on disk. Second books on the same folder, file renames and removals,
 * and writes made from the GroupFile replace seam change a file behind the book. The tests then
 * expect GroupChanged of kind Changed or Gone, the file left as the other side wrote it, and the
 * list read again. Raw POSIX calls create and list file names whose bytes are not UTF-8.
 */
#include "contacts/contactbook.h"
#include "base/inidocument.h"
#include "contacts/contactrules.h"
#include "tests/support/bookfixture.h"
#include "tests/support/groupfixture.h"
#include "tests/support/groupondisk.h"
#include "tests/support/programfolder.h"

#include <QSignalSpy>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The group's file can no longer be read or replaced: a folder takes its place.
void makeUnusable(const ProgramFolder& folder, const QString& group)
{
    // Removing the file and then making a directory at the very same path makes every read or
    // write of the group fail, without the group name disappearing from the folder.
    QFile::remove(folder.groupPath(group));
    QDir().mkpath(folder.groupPath(group));
}

// The names in a folder as their bytes, whatever they are.
QList<QByteArray> entryNames(const QByteArray& folder)
{
    // opendir and readdir return each name as raw bytes, so names that are not valid text still
    // come back unchanged. "." and ".." are skipped, and a folder that cannot be opened gives an
    // empty list.
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(dir);
    }
    return names;
}

}  // namespace

namespace {

// One contact as the CSV import hands it to the book.
csvimport::ImportedContacts imported(const QByteArray& phone, const QByteArray& fio)
{
    // The bytes hold the phone immediately followed by the fio, and the one entry is built from 0
    // and the two byte lengths. For example, imported("5", "5") gives the bytes "55" and the entry
    // {0, 1, 1}.
    csvimport::ImportedContacts contacts;
    contacts.bytes = phone + fio;
    contacts.entries.append({0, qint32(phone.size()), qint32(fio.size())});
    return contacts;
}

}  // namespace

class ContactBookTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startUp_selectsAndLoadsTheFirstGroup();
    void startUp_withoutContactsFolder_isEmpty();
    void load_writesTicksBackUpToTheLastTicked();
    void load_unreadableGroup_fallsBackToTheFirst();
    void load_groupThatCantBeRead_saidOnceAndShownAsUnreadable();
    void ticks_areWrittenAtOnce_data();
    void ticks_areWrittenAtOnce();
    void tickAll_whenNothingChanges_writesNothing();
    void tick_fileChangedSinceLoad_refusedAndListReadAgain_data();
    void tick_fileChangedSinceLoad_refusedAndListReadAgain();
    void change_afterAnotherCopyChangedTheFile_refused_data();
    void change_afterAnotherCopyChangedTheFile_refused();
    void change_groupFileMovedAway_neverMakesItAgain_data();
    void change_groupFileMovedAway_neverMakesItAgain();
    void change_fileChangedWhileWritten_nothingReplacedNorMade_data();
    void change_fileChangedWhileWritten_nothingReplacedNorMade();
    void edit_fileRewrittenMeanwhile_neverLandsOnAnotherContact_data();
    void edit_fileRewrittenMeanwhile_neverLandsOnAnotherContact();
    void refresh_showsWhatAnotherCopyWrote();
    void load_byteOrderMark_firstContactShownAndKeptByATick();
    void groupFileNames_listedAndWrittenInPlace_data();
    void groupFileNames_listedAndWrittenInPlace();
    void groupNamedInWindows1251_renamedAndDeletedByItsRealName();
    void load_fileHoldingItsTicks_isLeftAsItIs();
    void tick_repeatedSectionName_ticksEveryRowOfThatSection();
    void failedTickWrite_unreadableFile_listStandsForNoFile();
    void removeRows_rewritesTheFileInListOrder();
    void deleteSelectedGroup_listsTheRestAndLoadsTheFirst();
    void addContact_appendsRowWithItsSection();
    void addContact_listOfNoFile_loadsTheGroupAfresh();
    void editContact_writesTheSectionTheRowShows();
    void addGroup_selectsTheNewEmptyGroup();
    void addGroup_nameTakenInOtherLetters_refused();
    void renameSelectedGroup_shownGroupFollows();
    void renameSelectedGroup_otherFileOfThatName_refused();
    void setStatus_marksOneRow();
    void phoneTaken_asTheListShowsPhones_data();
    void phoneTaken_asTheListShowsPhones();
};

void ContactBookTest::startUp_selectsAndLoadsTheFirstGroup()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("a"), groupFile({{"1", false}, {"2", true}}));
    folder.writeGroup(QStringLiteral("b"), groupFile({{"3", false}}));
    ContactBook book(folder.base());
    QSignalSpy groupsReset(&book, &ContactBook::groupsReset);
    QSignalSpy contactsReset(&book, &ContactBook::contactsReset);
    book.startUp();
    // A single startUp resets the group list once and the contacts once.
    QCOMPARE(groupsReset.size(), 1);
    QCOMPARE(contactsReset.size(), 1);
    QCOMPARE(book.groups(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(book.selectedGroup(), QStringLiteral("a"));
    QCOMPARE(book.shownGroup(), QStringLiteral("a"));
    QCOMPARE(phones(book), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // Only the second contact of group a was written ticked.
    QCOMPARE(book.tickedCount(), 1);
    // No row has a call outcome yet after a load.
    for (qsizetype row = 0; row < book.count(); ++row)
        QCOMPARE(book.status(row), ContactOutcome::NotProcessed);

    // select moves the selection to b, and loadSelected then shows b's single contact.
    book.select(1);
    book.loadSelected();
    QCOMPARE(book.shownGroup(), QStringLiteral("b"));
    QCOMPARE(phones(book), QStringList{QStringLiteral("3")});
    QCOMPARE(book.tickedCount(), 0);
}

void ContactBookTest::startUp_withoutContactsFolder_isEmpty()
{
    ProgramFolder folder;
    ContactBook book(folder.base());
    book.startUp();
    QVERIFY(book.groups().isEmpty());
    QVERIFY(!book.hasSelectedGroup());
    QVERIFY(book.shownGroup().isEmpty());
    QCOMPARE(book.count(), 0);
    // startUp on a folder that does not exist leaves it absent; it does not create it.
    QVERIFY(!QFileInfo::exists(folder.base()));
}

void ContactBookTest::load_writesTicksBackUpToTheLastTicked()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"),
                      "[1]\nTelefon=1\nChecked=2\n[2]\nTelefon=2\nChecked=1\n[3]\nTelefon=3\nChecked=x\n");
    ContactBook book(folder.base());
    book.startUp();
    // The whole file comes back with CRLF line ends and a blank line after each section. Checked=2
    // is written as 1 and the second section stays 1. The section after the last ticked one keeps
    // its Checked=x.
    QCOMPARE(folder.readGroup(QStringLiteral("g")),
             QByteArray("[1]\r\nTelefon=1\r\nChecked=1\r\n\r\n[2]\r\nTelefon=2\r\nChecked=1\r\n\r\n"
                        "[3]\r\nTelefon=3\r\nChecked=x\r\n\r\n"));
}

void ContactBookTest::load_unreadableGroup_fallsBackToTheFirst()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("a"), groupFile({{"1", false}}));
    folder.writeGroup(QStringLiteral("b"), groupFile({{"2", false}}));
    ContactBook book(folder.base());
    book.startUp();
    // Group b becomes unusable only after startUp, so the failure surfaces when it is loaded.
    makeUnusable(folder, QStringLiteral("b"));
    QSignalSpy selection(&book, &ContactBook::selectionChanged);
    book.select(1);
    book.loadSelected();
    // The failed load emits one selectionChanged, carrying index 0 of the group it fell back to.
    QCOMPARE(selection.size(), 1);
    QCOMPARE(selection[0][0].toInt(), 0);
    QCOMPARE(book.selectedGroup(), QStringLiteral("a"));
    QCOMPARE(book.shownGroup(), QStringLiteral("a"));
    QCOMPARE(phones(book), QStringList{QStringLiteral("1")});
}

// A regular file whose read fails (a link to /proc/self/mem, which fails even for root):
// said once, kept selected and shown as unreadable, and no command on its contacts works.
void ContactBookTest::load_groupThatCantBeRead_saidOnceAndShownAsUnreadable()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("b"), groupFile({{"2", false}}));
    // The link is named a.dat, so it sorts first and is what startUp tries to load.
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), folder.groupPath(QStringLiteral("a"))));
    ContactBook book(folder.base());
    QSignalSpy refused(&book, &ContactBook::loadRefused);
    book.startUp();
    QCOMPARE(book.groups(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The failed read is reported once, at startUp, while a stays selected with no contacts.
    QCOMPARE(refused.size(), 1);
    QCOMPARE(book.selectedGroup(), QStringLiteral("a"));
    QVERIFY(!book.unreadable().isEmpty());
    QCOMPARE(book.count(), 0);
    // With the shown group unreadable, adding throws FileError and an import into that group
    // returns false.
    QVERIFY_THROWS_EXCEPTION(FileError, book.addContact(QStringLiteral("5"), QStringLiteral("5")));
    QVERIFY(!book.importContacts(QStringLiteral("a"), imported("5", "5")));

    // Loading a readable group clears the unreadable mark. Returning to a reports the failure
    // again, so the count reaches 2.
    book.select(1);
    book.loadSelected();
    QVERIFY(book.unreadable().isEmpty());
    book.select(0);
    book.loadSelected();
    QCOMPARE(refused.size(), 2);
    QCOMPARE(book.selectedGroup(), QStringLiteral("a"));
    // The link was never replaced by a regular file.
    QVERIFY(QFileInfo(folder.groupPath(QStringLiteral("a"))).isSymLink());
}

void ContactBookTest::ticks_areWrittenAtOnce_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QList<bool>>("expected");
    // Three contacts with only the third ticked: "tick" ticks row 0 and "untick" unticks row 2.
    QTest::newRow("tick") << "tick" << QList<bool>{true, false, true};
    QTest::newRow("untick") << "untick" << QList<bool>{false, false, false};
    QTest::newRow("tick all") << "tick all" << QList<bool>{true, true, true};
    QTest::newRow("untick all") << "untick all" << QList<bool>{false, false, false};
}

void ContactBookTest::ticks_areWrittenAtOnce()
{
    QFETCH(QString, command);
    QFETCH(QList<bool>, expected);
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), groupFile({{"1", false}, {"2", false}, {"3", true}}));
    ContactBook book(folder.base());
    book.startUp();
    QSignalSpy ticks(&book, &ContactBook::ticksChanged);
    if (command == QLatin1String("tick"))
        book.setTick(0, true);
    else if (command == QLatin1String("untick"))
        book.setTick(2, false);
    else
        book.setAllTicks(command == QLatin1String("tick all"));
    // Each command emits exactly one ticksChanged, whether it touches one row or all of them.
    QCOMPARE(ticks.size(), 1);
    QList<bool> inList;
    QList<bool> inFile;
    for (const Contact& c : book.contacts())
        inList.append(c.checked);
    // The file is read back on its own, so the list and the disk are compared independently.
    for (const Contact& c : groupondisk::read(book.folder(), QStringLiteral("g")))
        inFile.append(c.checked);
    QCOMPARE(inList, expected);
    QCOMPARE(inFile, expected);
    QCOMPARE(book.tickedCount(), expected.count(true));
}

void ContactBookTest::tickAll_whenNothingChanges_writesNothing()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), groupFile({{"1", true}, {"2", true}}));
    ContactBook book(folder.base());
    book.startUp();
    // A write would fail now and throw.
    makeUnusable(folder, QStringLiteral("g"));
    // All rows are already ticked, so neither call may write. Any write would throw because of the
    // directory in the file's place, and none must signal either.
    QSignalSpy ticks(&book, &ContactBook::ticksChanged);
    book.setAllTicks(true);
    book.setTick(0, true);
    QCOMPARE(ticks.size(), 0);
    QCOMPARE(book.shownGroup(), QStringLiteral("g"));
}

void ContactBookTest::tick_fileChangedSinceLoad_refusedAndListReadAgain_data()
{
    QTest::addColumn<QString>("change");
    // One row for each way the file can differ: a new file renamed over the path; the same size
    // with the time set an hour back; a larger size with the time kept; and this book's own edit.
    QTest::newRow("another file put in its place") << "replaced";
    QTest::newRow("written over, same size, other time") << "same size";
    QTest::newRow("grown, same time") << "grown";
    QTest::newRow("edited here") << "edited";
}

void ContactBookTest::tick_fileChangedSinceLoad_refusedAndListReadAgain()
{
    QFETCH(QString, change);
    ProgramFolder folder;
    const QString group = QStringLiteral("g");
    folder.writeGroup(group, groupFile({{"1", false}, {"2", false}}));
    ContactBook book(folder.base());
    book.startUp();
    book.setTick(0, true);  // a write of the held bytes first: the next one must not repeat it blindly
    const QString path = folder.groupPath(group);
    // The time is taken after the book's own tick write, so the grown case keeps exactly the time
    // the book last saw.
    const QDateTime modified = QFileInfo(path).lastModified();
    QByteArray now = groupFile({{"7", true}, {"8", false}});
    if (change == QLatin1String("replaced")) {
        folder.write(QStringLiteral("other.tmp"), now);
        QVERIFY(QFile::remove(path));
        // Renaming over the path puts a different file at the same name, with contents that differ
        // too.
        QVERIFY(QFile::rename(folder.path() + QStringLiteral("other.tmp"), path));
    } else if (change == QLatin1String("edited")) {
        QVERIFY(book.editContact(0, QStringLiteral("7"), QStringLiteral("7")));
        now = folder.readGroup(group);
    } else {
        if (change == QLatin1String("grown"))
            now += "[3]\r\nTelefon=9\r\n\r\n";
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
        QCOMPARE(f.write(now), now.size());
        // Set apart from the loaded file's time by the size alone, or by the time alone.
        QVERIFY(f.setFileTime(change == QLatin1String("grown") ? modified : modified.addSecs(-3600),
                              QFileDevice::FileModificationTime));
    }
    if (change == QLatin1String("edited")) {
        // A change made here is no change by another program: the tick goes through.
        book.setTick(1, true);
        // Expected bytes: the edited file with both row 0, ticked at the start, and row 1 ticked.
        IniDocument expected = IniDocument::parse(now);
        groupondisk::setChecked(expected, 0, true);
        groupondisk::setChecked(expected, 1, true);
        QCOMPARE(folder.readGroup(group), expected.serialize());
        return;
    }
    try {
        book.setTick(1, true);
        QFAIL("the tick went into a file changed since it was read");
    } catch (const GroupChanged& e) {
        QCOMPARE(e.kind(), GroupChanged::Kind::Changed);
        QVERIFY(e.message().contains(QStringLiteral("изменена другой программой")));
    }
    // The refused tick leaves the other side's bytes untouched.
    QCOMPARE(folder.readGroup(group), now);
    // The list is read again and now matches the disk. Its single tick is contact 7 from the new
    // bytes.
    QCOMPARE(book.contacts(), groupondisk::read(book.folder(), group));
    QCOMPARE(book.tickedCount(), 1);
}

// Copy B of the program deletes contact A and adds E while copy A shows A, B, C, D; every
// change copy A makes then would land on the wrong contact.
void ContactBookTest::change_afterAnotherCopyChangedTheFile_refused_data()
{
    QTest::addColumn<QString>("action");
    for (const char* action : {"tick", "tick all", "untick all", "edit", "delete", "add", "import"})
        QTest::newRow(action) << QString::fromLatin1(action);
}

void ContactBookTest::change_afterAnotherCopyChangedTheFile_refused()
{
    QFETCH(QString, action);
    ProgramFolder folder;
    const QString group = QStringLiteral("g");
    folder.writeGroup(group, groupFile({{"A", false}, {"B", true}, {"C", false}, {"D", false}}));
    // Two books on one folder, each loaded before either writes.
    ContactBook mine(folder.base());
    mine.startUp();
    ContactBook other(folder.base());
    other.startUp();
    // The other book turns A, B, C, D into B, C, D, E on disk.
    other.removeRows({0});
    other.addContact(QStringLiteral("E"), QStringLiteral("E"));
    const QByteArray theirs = folder.readGroup(group);

    const auto act = [&] {
        if (action == QLatin1String("tick"))
            mine.setTick(2, true);  // C
        else if (action == QLatin1String("tick all"))
            mine.setAllTicks(true);
        else if (action == QLatin1String("untick all"))
            mine.setAllTicks(false);
        else if (action == QLatin1String("edit"))
            mine.editContact(2, QStringLiteral("C2"), QStringLiteral("C2"));
        else if (action == QLatin1String("delete"))
            mine.removeRows({0});  // A
        else if (action == QLatin1String("add"))
            mine.addContact(QStringLiteral("F"), QStringLiteral("F"));
        else
            mine.importContacts(group, imported("F", "F"));
    };
    // Each action, by row or for all rows, is refused before writing, because mine was loaded
    // before the other book's writes.
    QVERIFY_THROWS_EXCEPTION(GroupChanged, act());
    QCOMPARE(folder.readGroup(group), theirs);
    // After the refusal mine shows the other book's list, with B still its only tick.
    QCOMPARE(phones(mine),
             (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")}));
    QCOMPARE(mine.tickedCount(), 1);

    // Repeated on the list as it is now, the change reaches the contact meant.
    if (action == QLatin1String("tick")) {
        // Row 1 is now C: the tick lands on C and D stays unticked.
        mine.setTick(1, true);
        const ContactList onDisk = groupondisk::read(mine.folder(), group);
        QVERIFY(onDisk.at(1).checked);
        QVERIFY(!onDisk.at(2).checked);
    } else if (action == QLatin1String("edit")) {
        // The edit goes to C at its new row 1, and D after it is untouched.
        QVERIFY(mine.editContact(1, QStringLiteral("C2"), QStringLiteral("C2")));
        const ContactList onDisk = groupondisk::read(mine.folder(), group);
        QCOMPARE(onDisk.at(1).phone, QStringLiteral("C2"));
        QCOMPARE(onDisk.at(2).phone, QStringLiteral("D"));
    } else if (action == QLatin1String("delete")) {
        // Row 0 is now B, so B is removed and the list still equals the file.
        mine.removeRows({0});
        QCOMPARE(phones(mine), (QStringList{QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")}));
        QCOMPARE(mine.contacts(), groupondisk::read(mine.folder(), group));
    }
}

void ContactBookTest::change_groupFileMovedAway_neverMakesItAgain_data()
{
    QTest::addColumn<QString>("action");
    for (const char* action : {"tick", "tick all", "edit", "delete", "add", "import", "rename"})
        QTest::newRow(action) << QString::fromLatin1(action);
}

void ContactBookTest::change_groupFileMovedAway_neverMakesItAgain()
{
    QFETCH(QString, action);
    ProgramFolder folder;
    const QString group = QStringLiteral("Клиенты");
    const QString moved = QStringLiteral("Клиенты-2026");
    folder.writeGroup(group, groupFile({{"1", false}, {"2", false}}));
    ContactBook book(folder.base());
    book.startUp();
    // The group's file is renamed away after the book loaded it.
    QVERIFY(QFile::rename(folder.groupPath(group), folder.groupPath(moved)));
    const QByteArray kept = folder.readGroup(moved);

    const auto act = [&] {
        if (action == QLatin1String("tick"))
            book.setTick(0, true);
        else if (action == QLatin1String("tick all"))
            book.setAllTicks(true);
        else if (action == QLatin1String("edit"))
            book.editContact(0, QStringLiteral("5"), QStringLiteral("5"));
        else if (action == QLatin1String("delete"))
            book.removeRows({0});
        else if (action == QLatin1String("add"))
            book.addContact(QStringLiteral("5"), QStringLiteral("5"));
        else if (action == QLatin1String("import"))
            book.importContacts(group, imported("5", "5"));
        else
            book.renameSelectedGroup(QStringLiteral("Другие"));
    };
    try {
        act();
        QFAIL("a change went to a group whose file is gone");
    } catch (const GroupChanged& e) {
        // Every action is refused with kind Gone, and the message names the group the book was
        // showing.
        QCOMPARE(e.kind(), GroupChanged::Kind::Gone);
        QVERIFY(e.message().contains(group));
    }
    // Neither the old name nor the rename target is created by the refused action.
    QVERIFY(!folder.exists(QStringLiteral("Base/Клиенты.dat")));
    QVERIFY(!folder.exists(QStringLiteral("Base/Другие.dat")));
    QCOMPARE(folder.readGroup(moved), kept);
    // The book lists the folder as it is now and shows the moved file under its new name, with the
    // same two contacts.
    QCOMPARE(book.groups(), QStringList{moved});
    QCOMPARE(book.shownGroup(), moved);
    QCOMPARE(phones(book), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

void ContactBookTest::change_fileChangedWhileWritten_nothingReplacedNorMade_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("meanwhile");
    for (const char* meanwhile : {"move", "remove", "rewrite"}) {
        // Every action is paired with every interference: seven actions times three give 21 rows,
        // named "action, meanwhile".
        for (const char* action : {"tick", "tick all", "untick all", "edit", "delete", "add", "import"})
            QTest::addRow("%s, %s", action, meanwhile) << QString::fromLatin1(action) << QString::fromLatin1(meanwhile);
    }
}

// Another program acts while the new file waits to replace the old one: the write is
// called off, nothing is replaced or made again, and the user is told.
void ContactBookTest::change_fileChangedWhileWritten_nothingReplacedNorMade()
{
    QFETCH(QString, action);
    QFETCH(QString, meanwhile);
    ProgramFolder folder;
    const QString group = QStringLiteral("g");
    const QString moved = QStringLiteral("g-moved");
    folder.writeGroup(group, groupFile({{"1", true}, {"2", false}}));
    ContactBook book(folder.base());
    book.startUp();
    const QByteArray theirs = groupFile({{"7", false}, {"8", false}, {"9", false}});
    // Counts the seam's calls, so the test can confirm exactly one replace was attempted.
    int held = 0;
    // The seam runs with the group path after the new contents are prepared and before they
    // replace the file. Here it moves, removes or rewrites the file at that moment.
    GroupFile::setBeforeReplaceSeam([&](const QString& path) {
        ++held;
        if (meanwhile == QLatin1String("move"))
            QVERIFY(QFile::rename(path, folder.groupPath(moved)));
        else if (meanwhile == QLatin1String("remove"))
            QVERIFY(QFile::remove(path));
        else
            folder.writeGroup(group, theirs);
    });
    const auto act = [&] {
        if (action == QLatin1String("tick"))
            book.setTick(1, true);
        else if (action == QLatin1String("tick all"))
            book.setAllTicks(true);
        else if (action == QLatin1String("untick all"))
            book.setAllTicks(false);
        else if (action == QLatin1String("edit"))
            book.editContact(0, QStringLiteral("5"), QStringLiteral("5"));
        else if (action == QLatin1String("delete"))
            book.removeRows({0});
        else if (action == QLatin1String("add"))
            book.addContact(QStringLiteral("5"), QStringLiteral("5"));
        else
            book.importContacts(group, imported("5", "5"));
    };
    // The bytes before the action, so the moved file can be shown to hold none of the book's
    // write.
    const QByteArray before = folder.readGroup(group);
    try {
        act();
        // The seam is set through a static function and stays set, so it is cleared on both paths
        // before the test can end.
        GroupFile::setBeforeReplaceSeam({});
        QFAIL("the write replaced a file it never read");
    } catch (const GroupChanged& e) {
        GroupFile::setBeforeReplaceSeam({});
        QVERIFY(e.message().contains(QStringLiteral("\"g\"")));
        // A rewritten file is reported as Changed, and a moved or removed one as Gone.
        QCOMPARE(e.kind(),
                 meanwhile == QLatin1String("rewrite") ? GroupChanged::Kind::Changed : GroupChanged::Kind::Gone);
    }
    QCOMPARE(held, 1);
    // Hidden files are listed too, so any leftover from the called-off write would show here.
    const QStringList left = QDir(folder.base()).entryList(QDir::Files | QDir::Hidden);
    if (meanwhile == QLatin1String("move")) {
        // Only the moved file remains, holding the bytes from before the action, and the book now
        // shows it under its new name.
        QCOMPARE(left, QStringList{QStringLiteral("g-moved.dat")});
        QCOMPARE(folder.readGroup(moved), before);
        QCOMPARE(book.shownGroup(), moved);
    } else if (meanwhile == QLatin1String("remove")) {
        // After a removal nothing is left in Base and the list is empty.
        QVERIFY(left.isEmpty());
        QCOMPARE(book.count(), 0);
    } else {
        // The other program's three contacts stay on disk and become the shown list.
        QCOMPARE(left, QStringList{QStringLiteral("g.dat")});
        QCOMPARE(folder.readGroup(group), theirs);
        QCOMPARE(phones(book), (QStringList{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}));
    }
}

void ContactBookTest::edit_fileRewrittenMeanwhile_neverLandsOnAnotherContact_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("before the edit") << QStringLiteral("before");
    QTest::newRow("at the rename") << QStringLiteral("rename");
    QTest::newRow("list read again, A moved") << QStringLiteral("refresh");
    QTest::newRow("list read again, A gone") << QStringLiteral("refresh, gone");
}

// The user edits A of A, B, C while another program rewrites the group: the edit reaches
// A or nobody, never B.
void ContactBookTest::edit_fileRewrittenMeanwhile_neverLandsOnAnotherContact()
{
    QFETCH(QString, when);
    ProgramFolder folder;
    const QString group = QStringLiteral("g");
    folder.writeGroup(group, groupFile({{"A", false}, {"B", false}, {"C", false}}));
    ContactBook book(folder.base());
    book.startUp();
    // The person at row 0 is captured before any change, and the edit is later aimed at that
    // person, not at a row number.
    const ContactBook::Person a = book.person(0);
    // For "refresh" A moves to row 1 among the same three contacts; for every other case A is gone
    // and B, C remain.
    const QByteArray theirs = when == QLatin1String("refresh") ? groupFile({{"C", false}, {"A", false}, {"B", false}})
                                                               : groupFile({{"B", false}, {"C", false}});
    // In the "rename" case the rewrite happens inside the seam, during the edit's own write;
    // otherwise it happens before the edit.
    if (when == QLatin1String("rename"))
        GroupFile::setBeforeReplaceSeam([&](const QString&) { folder.writeGroup(group, theirs); });
    else
        folder.writeGroup(group, theirs);
    // For the refresh cases the book reads the new file before editing, so it already knows where
    // A is.
    if (when.startsWith(QLatin1String("refresh")))
        QVERIFY(book.refresh());

    bool made = false;
    bool refused = false;
    try {
        made = book.editContact(group, a, QStringLiteral("X"), QStringLiteral("Икс"));
    } catch (const GroupChanged& e) {
        refused = true;
        QCOMPARE(e.kind(), GroupChanged::Kind::Changed);
        QVERIFY(e.message().contains(QStringLiteral("\"g\"")));
    }
    GroupFile::setBeforeReplaceSeam({});
    const ContactList onDisk = groupondisk::read(folder.base(), group);
    // After the refresh A is found at row 1, and only that row becomes X, while C and B keep their
    // places.
    if (when == QLatin1String("refresh")) {
        QVERIFY(made);
        QCOMPARE(onDisk.size(), 3);
        QCOMPARE(onDisk.at(0).phone, QStringLiteral("C"));
        QCOMPARE(onDisk.at(1).phone, QStringLiteral("X"));
        QCOMPARE(onDisk.at(2).phone, QStringLiteral("B"));
    } else {
        // In every other case the edit is refused with kind Changed, the other side's bytes stay,
        // and the list shows B, C.
        QVERIFY(refused);
        QCOMPARE(folder.readGroup(group), theirs);
        QCOMPARE(phones(book), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
    }
}

void ContactBookTest::refresh_showsWhatAnotherCopyWrote()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("b"), groupFile({{"1", false}, {"2", false}, {"3", false}}));
    folder.writeGroup(QStringLiteral("c"), groupFile({{"9", false}}));
    ContactBook mine(folder.base());
    mine.startUp();
    // Group b is at index 0 here, before "a" is added later.
    mine.select(0);
    mine.loadSelected();
    // Its own writes are no news.
    mine.setTick(0, true);
    QVERIFY(!mine.refresh());

    ContactBook other(folder.base());
    other.startUp();
    // The other book removes contact 2, so mine must show 1 and 3 after reading again.
    other.removeRows({1});
    QVERIFY(mine.refresh());
    QCOMPARE(phones(mine), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    // A second refresh finds nothing new.
    QVERIFY(!mine.refresh());

    // A group added before it moves the selection's place, not the selection.
    QVERIFY(other.addGroup(QStringLiteral("a")));
    QSignalSpy reset(&mine, &ContactBook::contactsReset);
    // refresh returns false when only the group list changed: b stays selected at its new index
    // and no contactsReset is sent.
    QVERIFY(!mine.refresh());
    QCOMPARE(mine.groups(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(mine.selectedGroup(), QStringLiteral("b"));
    QCOMPARE(reset.size(), 0);

    // The shown group moved away: the first group is shown.
    QVERIFY(QFile::rename(folder.groupPath(QStringLiteral("b")), folder.groupPath(QStringLiteral("d"))));
    // b's file is gone, so the first group, the empty new a, is shown and selected.
    QVERIFY(mine.refresh());
    QCOMPARE(mine.selectedGroup(), QStringLiteral("a"));
    QCOMPARE(mine.shownGroup(), QStringLiteral("a"));
    QCOMPARE(mine.count(), 0);
}

void ContactBookTest::groupFileNames_listedAndWrittenInPlace_data()
{
    QTest::addColumn<QByteArray>("fileName");  // the bytes of the name in Base/
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("link");  // a link to a file beside the program folder
    // The name bytes are not UTF-8. The group column is the name the book must list for them.
    QTest::newRow("Windows-1251 bytes") << QByteArray("\xCA\xEB\xE8\xE5\xED\xF2\xFB.dat") << "Клиенты" << false;
    QTest::newRow("Latin and one Windows-1251 byte") << QByteArray(
        "Group \xB9"
        "1.dat") << "Group №1" << false;
    // The name takes 254 of the 255 bytes: no suffix fits after it.
    QTest::newRow("125 Ж") << (QString(125, QChar(0x0416)) + QStringLiteral(".dat")).toUtf8()
                           << QString(125, QChar(0x0416)) << false;
    // Base/g.dat is a symbolic link to elsewhere.ini beside the program folder, and writes must
    // reach that file through the link.
    QTest::newRow("a link") << QByteArray("g.dat") << "g" << true;
}

void ContactBookTest::groupFileNames_listedAndWrittenInPlace()
{
    QFETCH(QByteArray, fileName);
    QFETCH(QString, group);
    QFETCH(bool, link);
    ProgramFolder folder;
    folder.makeBase();
    const QByteArray base = QFile::encodeName(folder.base());
    const QByteArray body = groupFile({{"1", false}, {"2", false}});
    // The file actually holding the bytes: the link's target, or the raw name inside Base.
    const QByteArray real = link ? QFile::encodeName(folder.path()) + "elsewhere.ini" : base + fileName;
    {
        // Created from the raw path bytes, so the name on disk is exactly fileName with no text
        // conversion.
        const int fd = ::open(real.constData(), O_WRONLY | O_CREAT | O_EXCL, 0640);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, body.constData(), size_t(body.size())), ssize_t(body.size()));
        ::close(fd);
        // open's mode is reduced by the umask, so chmod sets 0640 exactly for the mode check after
        // the writes.
        QVERIFY(::chmod(real.constData(), 0640) == 0);
    }
    if (link)
        QVERIFY(::symlink(real.constData(), (base + fileName).constData()) == 0);
    ContactBook book(folder.base());
    book.startUp();
    QCOMPARE(book.groups(), QStringList{group});
    QCOMPARE(phones(book), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // Three separate writes, each replacing the file: a tick, a removal and an addition.
    book.setTick(1, true);
    book.removeRows({0});
    book.addContact(QStringLiteral("3"), QStringLiteral("3"));
    // Reads through the raw path, up to 4096 bytes, which is enough for these small files.
    const auto readReal = [&] {
        const int fd = ::open(real.constData(), O_RDONLY);
        QByteArray bytes(4096, '\0');
        const ssize_t n = fd >= 0 ? ::read(fd, bytes.data(), size_t(bytes.size())) : -1;
        ::close(fd);
        return bytes.left(n < 0 ? 0 : n);
    };
    // Contact 1 is removed and contact 2 ticked, and the added contact 3 follows with its Fio
    // line.
    QCOMPARE(readReal(), groupFile({{"2", true}}) + "[2]\r\nTelefon=3\r\nFio=3\r\n\r\n");
    // Nothing beside it: the same entries, the link still a link, the modes kept.
    QCOMPARE(entryNames(base), QList<QByteArray>{fileName});
    struct stat info {};
    // lstat looks at the name itself, so a link must still be a link.
    QCOMPARE(::lstat((base + fileName).constData(), &info), 0);
    QCOMPARE(S_ISLNK(info.st_mode), link);
    // stat follows the link to the file that was written.
    QCOMPARE(::stat(real.constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0640));
    QCOMPARE(book.groups(), QStringList{group});
    ::unlink((base + fileName).constData());  // out of QTemporaryDir's reach when not UTF-8
}

void ContactBookTest::groupNamedInWindows1251_renamedAndDeletedByItsRealName()
{
    ProgramFolder folder;
    folder.makeBase();
    const QByteArray base = QFile::encodeName(folder.base());
    const QByteArray raw = base + "\xCA\xEB\xE8\xE5\xED\xF2\xFB.dat";  // Клиенты
    const QByteArray body = groupFile({{"1", true}});
    {
        // Created with raw bytes, so QFile cannot reach the name directly.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, body.constData(), size_t(body.size())), ssize_t(body.size()));
        ::close(fd);
    }
    ContactBook book(folder.base());
    book.startUp();
    // Listed once, under its name: no second group of that name beside it.
    QVERIFY(!book.addGroup(QStringLiteral("Клиенты")));
    // A name that differs only in letter case is refused as well.
    QVERIFY(!book.addGroup(QStringLiteral("КЛИЕНТЫ")));
    // The rename reaches the raw-named file, which disappears, while the contents move unchanged
    // to the UTF-8 name.
    QVERIFY(book.renameSelectedGroup(QStringLiteral("Старые")));
    QCOMPARE(::access(raw.constData(), F_OK), -1);
    QCOMPARE(folder.readGroup(QStringLiteral("Старые")), body);
    QCOMPARE(phones(book), QStringList{QStringLiteral("1")});

    // Back to the raw name in two steps: QFile moves the file to a plain ASCII name, and ::rename
    // gives it the raw bytes that a QString path may not carry.
    QVERIFY(QFile::rename(folder.groupPath(QStringLiteral("Старые")), QFile::decodeName(base + "x.dat")));
    QVERIFY(::rename((base + "x.dat").constData(), raw.constData()) == 0);
    book.startUp();
    QCOMPARE(book.groups(), QStringList{QStringLiteral("Клиенты")});
    // Deleting removes the raw-named file itself, leaving Base empty.
    book.deleteSelectedGroup();
    QCOMPARE(entryNames(base), QList<QByteArray>{});
    QVERIFY(book.groups().isEmpty());
}

void ContactBookTest::load_byteOrderMark_firstContactShownAndKeptByATick()
{
    ProgramFolder folder;
    const QByteArray body = groupFile({{"1", false}, {"2", false}});
    // UTF-8 byte order mark bytes come before the first section header.
    folder.writeGroup(QStringLiteral("g"), "\xEF\xBB\xBF" + body);
    ContactBook book(folder.base());
    book.startUp();
    QCOMPARE(phones(book), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    book.setTick(1, true);
    // The tick's rewrite leaves the file without the mark, and contact 1 is still present.
    QCOMPARE(folder.readGroup(QStringLiteral("g")), groupFile({{"1", false}, {"2", true}}));
}

void ContactBookTest::load_fileHoldingItsTicks_isLeftAsItIs()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), groupFile({{"1", true}, {"2", false}, {"3", true}}));
    const QString path = folder.groupPath(QStringLiteral("g"));
    // The time is set a day back so any rewrite on load would show as a newer time.
    QFile(path).setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    const QDateTime modified = QFileInfo(path).lastModified();
    ContactBook book(folder.base());
    book.startUp();
    QCOMPARE(book.tickedCount(), 2);
    // Ticks already written as the book reads them cause no rewrite on load, unlike the Checked=2
    // file above.
    QCOMPARE(QFileInfo(path).lastModified(), modified);
}

void ContactBookTest::tick_repeatedSectionName_ticksEveryRowOfThatSection()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), "[1]\r\nTelefon=1\r\n\r\n[2]\r\nTelefon=2\r\n\r\n[1]\r\nTelefon=3\r\n\r\n");
    ContactBook book(folder.base());
    book.startUp();
    // Rows 0 and 2 come from sections with the same name and report the same section.
    const int shown = book.contact(0).section;
    QCOMPARE(book.contact(2).section, shown);
    // The tick goes into that one section of the file, so row 2 is ticked as well and the count is
    // 2, while row 1 stays unticked.
    book.setTick(0, true);
    QVERIFY(book.contact(2).checked);
    QVERIFY(!book.contact(1).checked);
    QCOMPARE(book.tickedCount(), 2);
    QCOMPARE(book.contacts(), groupondisk::read(book.folder(), QStringLiteral("g")));
}

void ContactBookTest::failedTickWrite_unreadableFile_listStandsForNoFile()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), groupFile({{"1", false}}));
    ContactBook book(folder.base());
    book.startUp();
    makeUnusable(folder, QStringLiteral("g"));
    // The write fails with FileError, and the list is then emptied to match that no file can be
    // read.
    QVERIFY_THROWS_EXCEPTION(FileError, book.setAllTicks(true));
    QCOMPARE(book.count(), 0);
    QCOMPARE(book.tickedCount(), 0);
    QVERIFY(book.shownGroup().isEmpty());
    // The failure deletes nothing: the directory in the file's place remains.
    QVERIFY(QFileInfo(folder.groupPath(QStringLiteral("g"))).isDir());
}

void ContactBookTest::removeRows_rewritesTheFileInListOrder()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), groupFile({{"1", false}, {"2", true}, {"3", false}, {"4", true}}));
    ContactBook book(folder.base());
    book.startUp();
    // Row 3 gets an outcome, so the test can confirm that the outcome moves with its row.
    book.setStatus(3, ContactOutcome::Sent);
    // Rows may be given in any order; here 2 and 0 remove contacts 3 and 1.
    book.removeRows({2, 0});
    QCOMPARE(phones(book), (QStringList{QStringLiteral("2"), QStringLiteral("4")}));
    // The old row 3 is row 1 now and keeps its Sent outcome.
    QCOMPARE(book.status(1), ContactOutcome::Sent);
    QCOMPARE(book.tickedCount(), 2);
    // The remaining contacts are written in list order, both still ticked.
    QCOMPARE(folder.readGroup(QStringLiteral("g")), groupFile({{"2", true}, {"4", true}}));
    // Row i stands for section i now: a tick lands on the row's own section.
    book.setTick(1, false);
    QCOMPARE(groupondisk::read(book.folder(), QStringLiteral("g")), book.contacts());
}

void ContactBookTest::deleteSelectedGroup_listsTheRestAndLoadsTheFirst()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("a"), groupFile({{"1", false}}));
    folder.writeGroup(QStringLiteral("b"), groupFile({{"2", false}}));
    ContactBook book(folder.base());
    book.startUp();
    // The selected group a is deleted from disk, and b, now first, is loaded.
    book.deleteSelectedGroup();
    QVERIFY(!folder.exists(QStringLiteral("Base/a.dat")));
    QCOMPARE(book.groups(), QStringList{QStringLiteral("b")});
    QCOMPARE(book.shownGroup(), QStringLiteral("b"));
    QCOMPARE(phones(book), QStringList{QStringLiteral("2")});

    // The last group gone: nothing listed, nothing shown.
    book.deleteSelectedGroup();
    QVERIFY(book.groups().isEmpty());
    QCOMPARE(book.count(), 0);
    QVERIFY(book.shownGroup().isEmpty());
}

void ContactBookTest::addContact_appendsRowWithItsSection()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), "[7]\r\nTelefon=1\r\n\r\n");
    ContactBook book(folder.base());
    book.startUp();
    // An addition is announced as an append, not as a reset of the list.
    QSignalSpy appended(&book, &ContactBook::contactsAppended);
    book.addContact(QStringLiteral("2"), QStringLiteral("Два"));
    QCOMPARE(appended.size(), 1);
    QCOMPARE(phones(book), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // The new row's section is 1, not a number taken from the [7] header.
    QCOMPARE(book.contact(1).section, 1);
    // The file read back equals the list, new contact included.
    QCOMPARE(book.contacts(), groupondisk::read(book.folder(), QStringLiteral("g")));
}

void ContactBookTest::addContact_listOfNoFile_loadsTheGroupAfresh()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), groupFile({{"1", false}}));
    ContactBook book(folder.base());
    book.startUp();
    makeUnusable(folder, QStringLiteral("g"));
    // The reload fails, so the list now stands for no file.
    book.loadSelected();
    QVERIFY(book.shownGroup().isEmpty());
    // The group file is restored before the addition, so it can be read again.
    QDir().rmdir(folder.groupPath(QStringLiteral("g")));
    folder.writeGroup(QStringLiteral("g"), groupFile({{"1", false}}));
    // Adding to a list of no file first loads the group anew, then appends: both the old contact 1
    // and the new 2 are shown.
    book.addContact(QStringLiteral("2"), QStringLiteral("2"));
    QCOMPARE(book.shownGroup(), QStringLiteral("g"));
    QCOMPARE(phones(book), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

void ContactBookTest::editContact_writesTheSectionTheRowShows()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), "[1]\r\nTelefon=1\r\n\r\n[2]\r\nTelefon=2\r\n\r\n[1]\r\nTelefon=3\r\n\r\n");
    ContactBook book(folder.base());
    book.startUp();
    // Both rows of the repeated name show its last section.
    QCOMPARE(book.contact(0).phone, QStringLiteral("3"));
    // The edit writes that last section, so both rows that show it change.
    QVERIFY(book.editContact(0, QStringLiteral("9"), QStringLiteral("Девять")));
    // The rows follow the file written at once, and so they read after a load.
    for (bool reloaded : {false, true}) {
        if (reloaded)
            book.loadSelected();
        for (int row : {0, 2}) {
            QCOMPARE(book.contact(row).phone, QStringLiteral("9"));
            QCOMPARE(book.contact(row).fio, QStringLiteral("Девять"));
        }
        // Row 1, from the other section, is untouched.
        QCOMPARE(book.contact(1).phone, QStringLiteral("2"));
    }
    // An out-of-range row returns false without throwing.
    QVERIFY(!book.editContact(5, QStringLiteral("9"), QStringLiteral("9")));
}

void ContactBookTest::addGroup_selectsTheNewEmptyGroup()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("a"), groupFile({{"1", false}}));
    ContactBook book(folder.base());
    book.startUp();
    QSignalSpy appended(&book, &ContactBook::groupAppended);
    QVERIFY(book.addGroup(QStringLiteral("Новая")));
    QCOMPARE(appended.size(), 1);
    // The new group is appended after "a" at index 1 and becomes both selected and shown.
    QCOMPARE(appended[0][0].toInt(), 1);
    QCOMPARE(book.selectedGroup(), QStringLiteral("Новая"));
    QCOMPARE(book.shownGroup(), QStringLiteral("Новая"));
    QCOMPARE(book.count(), 0);
    QVERIFY(folder.exists(QStringLiteral("Base/Новая.dat")));
    // The new group file holds zero bytes.
    QVERIFY(folder.readGroup(QStringLiteral("Новая")).isEmpty());
}

void ContactBookTest::addGroup_nameTakenInOtherLetters_refused()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("a"), groupFile({{"1", false}}));
    ContactBook book(folder.base());
    book.startUp();
    // Written after startUp, so NEW.DAT is not in the book's list, yet it still blocks "new".
    folder.write(QStringLiteral("Base/NEW.DAT"), "x");
    // The name is checked against the disk without regard to case, and an already listed name is
    // refused too.
    QVERIFY(!book.addGroup(QStringLiteral("new")));
    QVERIFY(!book.addGroup(QStringLiteral("a")));
    QCOMPARE(book.groups(), QStringList{QStringLiteral("a")});
    QCOMPARE(book.shownGroup(), QStringLiteral("a"));
    // The refused addition leaves the other file's bytes alone.
    QCOMPARE(folder.read(QStringLiteral("Base/NEW.DAT")), QByteArray("x"));
}

void ContactBookTest::renameSelectedGroup_shownGroupFollows()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("a"), groupFile({{"1", false}}));
    ContactBook book(folder.base());
    book.startUp();
    QSignalSpy renamed(&book, &ContactBook::groupRenamed);
    QVERIFY(book.renameSelectedGroup(QStringLiteral("A")));  // a change of case only
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(book.groups(), QStringList{QStringLiteral("A")});
    QCOMPARE(book.shownGroup(), QStringLiteral("A"));
    // After the rename, ticks go to the renamed file.
    book.setTick(0, true);
    QVERIFY(groupondisk::read(book.folder(), QStringLiteral("A")).at(0).checked);
}

void ContactBookTest::renameSelectedGroup_otherFileOfThatName_refused()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("a"), groupFile({{"1", false}}));
    folder.makeBase();
    // A directory with the target's file name is not listed as a group but still blocks the
    // rename.
    QDir().mkpath(folder.base() + QStringLiteral("b.dat"));  // not listed, still in the way
    ContactBook book(folder.base());
    book.startUp();
    QVERIFY(!book.renameSelectedGroup(QStringLiteral("b")));
    QCOMPARE(book.groups(), QStringList{QStringLiteral("a")});
    // The refused rename leaves the original file where it was.
    QVERIFY(folder.exists(QStringLiteral("Base/a.dat")));
}

void ContactBookTest::setStatus_marksOneRow()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), groupFile({{"1", true}, {"2", true}}));
    ContactBook book(folder.base());
    book.startUp();
    QSignalSpy changed(&book, &ContactBook::statusChanged);
    book.setStatus(1, ContactOutcome::Refused);
    QCOMPARE(changed.size(), 1);
    // The signal carries the row whose outcome changed, and the other row keeps NotProcessed.
    QCOMPARE(changed[0][0].toInt(), 1);
    QCOMPARE(book.status(0), ContactOutcome::NotProcessed);
    QCOMPARE(book.status(1), ContactOutcome::Refused);

    // A failure's reason goes with its row when a row before it is removed, and a new
    // mark without one clears it.
    book.setStatus(1, ContactOutcome::NoAnswer, QStringLiteral("соединение закрыто без ответа."));
    book.removeRows({0});
    QCOMPARE(book.status(0), ContactOutcome::NoAnswer);
    QCOMPARE(book.statusReason(0), QStringLiteral("соединение закрыто без ответа."));
    // An outcome set without a reason leaves the reason empty.
    book.setStatus(0, ContactOutcome::Processing);
    QCOMPARE(book.statusReason(0), QString());
}

void ContactBookTest::phoneTaken_asTheListShowsPhones_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<int>("exceptRow");
    QTest::addColumn<bool>("taken");
    // -1 leaves no row out: the phone read from row 0 of the file counts as taken.
    QTest::newRow("read from the file") << QStringLiteral("+7 (900) Ё") << -1 << true;
    // Leaving out row 0 leaves no other row with that phone.
    QTest::newRow("the same row left out") << QStringLiteral("+7 (900) Ё") << 0 << false;
    // Row 2, added after the load, counts even though row 0 is left out.
    QTest::newRow("added since") << QStringLiteral("2") << 0 << true;
    // Letters are not folded: a different letter is a different phone.
    QTest::newRow("other letters") << QStringLiteral("+7 (900) ё") << -1 << false;
    QTest::newRow("one letter more") << QStringLiteral("+7 (900) ЁЁ") << -1 << false;
    // A trailing blank is a separator, so the key and the answer are the same.
    QTest::newRow("a blank more: the same number") << QStringLiteral("+7 (900) Ё ") << -1 << true;
    QTest::newRow("a byte that stands for itself") << QStringLiteral("\u0098") << -1 << true;
}

void ContactBookTest::phoneTaken_asTheListShowsPhones()
{
    QFETCH(QString, phone);
    QFETCH(int, exceptRow);
    QFETCH(bool, taken);
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), "[1]\r\nTelefon=+7 (900) \xa8\r\n\r\n[2]\r\nTelefon=\x98\r\n\r\n");
    ContactBook book(folder.base());
    book.startUp();
    // Adds row 2 with phone "2" after the load, so the check also covers rows never read from the
    // file.
    book.addContact(QStringLiteral("2"), QString());
    QCOMPARE(book.phoneTaken(phone, exceptRow), taken);
    // The standalone rule over the same contacts gives the same answer as the book.
    QCOMPARE(contactrules::phoneTaken(book.contacts(), phone, exceptRow), taken);
}

QTEST_GUILESS_MAIN(ContactBookTest)
#include "contactbook_test.moc"
