/*
 * Tests the group folder and single group files by writing raw bytes into a throwaway
 * ProgramFolder, running an operation and comparing the exact bytes left on disk. GroupFiles
 * covers the folder as a whole: listing groups, creating, renaming and checking whether a name is
 * taken. GroupFile holds one group's sections as rows and writes ticks, rewrites, appends and
 * edits back to that file. Each GroupFile is first filled by load or holdEmpty before anything is
 * saved through it. Written files come back with CRLF line ends and a blank line after each
 * section.
 */
#include "contacts/groupfiles.h"
#include "base/inidocument.h"
#include "contacts/contact.h"
#include "contacts/groupfile.h"
#include "tests/support/programfolder.h"

#include <QTest>

#include <sys/stat.h>

// Each slot is one Qt Test case; a slot ending in _data supplies the rows that the slot of the
// same name without the suffix fetches with QFETCH.
class GroupFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void discover();
    void discoverWithoutFolder();
    void capitalExtension();
    void load_data();
    void load();
    void saveTicks_data();
    void saveTicks();
    void rewrite();
    void append_data();
    void append();
    void update();
    void updatePastTheEnd();
    void createNeverEmptiesAFile();
    void renameNeverReplaces();
    void unreadableFileIsAnError();
    void outsideTheCodePage();
    void discover_onlyRegularFiles();
    void nonRegularGroupFile_neverOpened();
    void lineBreakInAContact_writesNothing_data();
    void lineBreakInAContact_writesNothing();
    void nameTaken_data();
    void nameTaken();
};

// The section defaults to -1 because the tests that build expected lists check sections on their
// own, through sectionsOf.
static Contact contact(const char* phone, const char* fio, bool checked, int section = -1)
{
    return Contact{QString::fromUtf8(phone), QString::fromUtf8(fio), checked, section};
}

// The contacts of the group as the program reads them.
static ContactList loaded(const GroupFiles& files, const QString& group)
{
    // A fresh GroupFile reads the file from disk again, so the result shows what was really
    // written and not what some other held GroupFile remembers.
    GroupFile file(files);
    file.load(group);
    ContactList contacts;
    for (qsizetype row = 0; row < file.count(); ++row)
        contacts.append(Contact{file.phone(row), file.fio(row), file.ticked(row), file.section(row)});
    return contacts;
}

// Pulls out the section index of each contact, in row order, so that sections can be compared
// apart from phone, name and tick.
static QList<int> sectionsOf(const ContactList& contacts)
{
    QList<int> sections;
    for (const Contact& c : contacts)
        sections.append(c.section);
    return sections;
}

// Of the seven entries set up here, only four are listed: notes.txt is skipped for its extension
// and folder.dat for being a directory.
void GroupFilesTest::discover()
{
    ProgramFolder folder;
    // writeGroup takes a group name, while write takes a path under the program folder, which is
    // how files with other extensions or capital letters are made.
    folder.writeGroup(QStringLiteral("b"), {});
    folder.write(QStringLiteral("Base/A.DAT"), {});
    folder.write(QStringLiteral("Base/a.dat"), {});  // the same group in other letters
    folder.writeGroup(QStringLiteral("Друзья"), {});
    // Only one .dat is taken off, so the file made for this group is still listed under the name
    // "g.dat".
    folder.writeGroup(QStringLiteral("g.dat"), {});  // a group whose name ends in .dat
    folder.write(QStringLiteral("Base/notes.txt"), {});
    QDir().mkpath(folder.base() + QStringLiteral("folder.dat"));
    const QStringList groups = GroupFiles(folder.base()).discover();
    QCOMPARE(groups.size(), 4);
    QVERIFY(groups.contains(QStringLiteral("b")));
    // The != passes only when exactly one of the two spellings is listed: two files that differ
    // only in letter case make one group.
    QVERIFY(groups.contains(QStringLiteral("A")) != groups.contains(QStringLiteral("a")));
    QVERIFY(groups.contains(QStringLiteral("Друзья")));
    QVERIFY(groups.contains(QStringLiteral("g.dat")));
}

// The group is listed without its extension, and appending writes into Old.DAT itself instead of
// making a second file in lower case.
void GroupFilesTest::capitalExtension()
{
    // A group file that came from Windows as "Name.DAT" is read and written in place.
    ProgramFolder folder;
    folder.write(QStringLiteral("Base/Old.DAT"), "[1]\r\nTelefon=1\r\n");
    const GroupFiles files(folder.base());
    QCOMPARE(files.discover(), QStringList{QStringLiteral("Old")});
    QCOMPARE(loaded(files, QStringLiteral("Old")).size(), 1);
    GroupFile(files).append(QStringLiteral("Old"), QStringLiteral("2"), QStringLiteral("b"));
    QCOMPARE(loaded(files, QStringLiteral("Old")).size(), 2);
    QVERIFY(!folder.exists(QStringLiteral("Base/Old.dat")));
    // create treats the capital-extension file as the same name and refuses it, so the existing
    // file is not emptied.
    QVERIFY_THROWS_EXCEPTION(FileError, files.create(QStringLiteral("Old")));
}

// The Base folder is never made here: a missing folder gives an empty list, not an exception.
void GroupFilesTest::discoverWithoutFolder()
{
    ProgramFolder folder;
    QVERIFY(GroupFiles(folder.base()).discover().isEmpty());
}

// Each row gives raw file bytes, the contacts the program should show and the section each row
// points at.
void GroupFilesTest::load_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<ContactList>("expected");
    QTest::addColumn<QList<int>>("sections");  // the section each contact shows, in file order

    // An empty file has no sections and so gives no rows, while a header alone gives one blank
    // contact.
    QTest::newRow("empty file") << QByteArray() << ContactList{} << QList<int>{};
    QTest::newRow("header only") << QByteArray("[1]\r\n") << ContactList{contact("", "", false)} << QList<int>{0};
    // Checked=1 and Checked=2 both tick, Checked=0 and Checked=yes do not, and missing keys read
    // as empty strings.
    QTest::newRow("ticks") << QByteArray(
        "[1]\nTelefon=1\nFio=a\nChecked=1\n[2]\nTelefon=2\nFio=b\nChecked=0\n"
        "[3]\nTelefon=3\nChecked=2\n[4]\nChecked=yes\n")
                           << ContactList{contact("1", "a", true), contact("2", "b", false), contact("3", "", true),
                                          contact("", "", false)}
                           << QList<int>{0, 1, 2, 3};
    // Both [1] sections make a row, but both rows show the values of the last [1], which is
    // section 1.
    QTest::newRow("repeated names show the last")
        << QByteArray("[1]\nTelefon=1\n[1]\nTelefon=2\nChecked=1\n")
        << ContactList{contact("2", "", true), contact("2", "", true)} << QList<int>{1, 1};
    // Keys match without regard to case, blanks around names and values are dropped, and a value
    // is split only at its first '='.
    QTest::newRow("lower case keys and blanks") << QByteArray("[ 1 ]\n telefon = 12 \nfio= x=y \n")
                                                << ContactList{contact("12", "x=y", false)} << QList<int>{0};
    // The bytes are read through the group file code page, not as UTF-8.
    QTest::newRow("code page") << QByteArray("[1]\nFio=\xC8\xE2\xE0\xED\n") << ContactList{contact("", "Иван", false)}
                               << QList<int>{0};
    // Section names need not be numbers or in order; a section named [x] still makes a row, in
    // file order.
    QTest::newRow("not numbered 1..N") << QByteArray("[7]\nTelefon=7\n[x]\n[5]\nTelefon=5\n")
                                       << ContactList{contact("7", "", false), contact("", "", false),
                                                      contact("5", "", false)}
                                       << QList<int>{0, 1, 2};
}

// Contacts and sections are compared separately, so a row that shows the wrong section fails even
// when its values match.
void GroupFilesTest::load()
{
    QFETCH(QByteArray, file);
    QFETCH(ContactList, expected);
    QFETCH(QList<int>, sections);
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), file);
    const ContactList contacts = loaded(GroupFiles(folder.base()), QStringLiteral("g"));
    QCOMPARE(contacts, expected);
    QCOMPARE(sectionsOf(contacts), sections);
}

// The row column names the row whose tick is flipped before saving.
void GroupFilesTest::saveTicks_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("row");  // ticked, or unticked when it was ticked
    QTest::addColumn<QByteArray>("saved");

    // Flipping row 0 adds Checked=1 after the keys already there, keeps the unknown key X, and
    // still writes a Checked value for section 2.
    QTest::newRow("every section gets its tick")
        << QByteArray("[1]\nTelefon=1\nX=keep\n[2]\nTelefon=2\nChecked=1\n") << 0
        << QByteArray(
               "[1]\r\nTelefon=1\r\nX=keep\r\nChecked=1\r\n\r\n"
               "[2]\r\nTelefon=2\r\nChecked=1\r\n\r\n");
    // Row 1 is the second section by place, [6]; it was ticked and is now unticked, and [5] gets
    // an explicit Checked=0.
    QTest::newRow("sections by place, not by number") << QByteArray("[5]\n[6]\nChecked=1\n") << 1
                                                      << QByteArray(
                                                             "[5]\r\nChecked=0\r\n\r\n"
                                                             "[6]\r\nChecked=0\r\n\r\n");
    // Row 0 is the section [2] even though its number is larger; the [1] after it keeps its tick.
    QTest::newRow("numbers in reverse") << QByteArray("[2]\nChecked=0\n[1]\nChecked=1\n") << 0
                                        << QByteArray("[2]\r\nChecked=1\r\n\r\n[1]\r\nChecked=1\r\n\r\n");
    // The first [1] is shown by no row: it keeps no tick.
    QTest::newRow("repeated name") << QByteArray("[1]\nTelefon=1\n[2]\n[1]\nTelefon=3\n") << 2
                                   << QByteArray(
                                          "[1]\r\nTelefon=1\r\n\r\n[2]\r\nChecked=0\r\n\r\n"
                                          "[1]\r\nTelefon=3\r\nChecked=1\r\n\r\n");
}

// saveTicks writes the tick of every row, not only the flipped one, as the expected bytes of each
// data row show.
void GroupFilesTest::saveTicks()
{
    QFETCH(QByteArray, file);
    QFETCH(int, row);
    QFETCH(QByteArray, saved);
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), file);
    const GroupFiles files(folder.base());
    GroupFile group(files);
    group.load(QStringLiteral("g"));
    // The tick is inverted, so the same test checks ticking an unticked row and unticking a ticked
    // one.
    group.putTick(row, !group.ticked(row));
    group.saveTicks();
    QCOMPARE(folder.readGroup(QStringLiteral("g")), saved);
    // After the save, the held stamp equals the stamp of the file on disk, so the group is held as
    // the file it has just written.
    QCOMPARE(group.stamp(), fileio::stampOf(folder.groupPath(QStringLiteral("g"))));
}

// rewrite writes only the held rows, numbers the sections 1..N again and keeps only Telefon, Fio
// and Checked.
void GroupFilesTest::rewrite()
{
    ProgramFolder folder;
    folder.writeGroup(
        QStringLiteral("g"),
        "[7]\nTelefon=1\nFio=a\nChecked=1\nExtra=x\n[x]\nTelefon=old\n[2]\nTelefon=3\nFio=\xE2\nChecked=1\n");
    const GroupFiles files(folder.base());
    GroupFile group(files);
    group.load(QStringLiteral("g"));
    // Row 1 is the [x] section; afterwards [7] becomes [1] and [2] stays [2], and the Extra key is
    // gone.
    group.removeRows({1});
    group.rewrite();
    QCOMPARE(folder.readGroup(QStringLiteral("g")),
             QByteArray("[1]\r\nTelefon=1\r\nFio=a\r\nChecked=1\r\n\r\n"
                        "[2]\r\nTelefon=3\r\nFio=\xE2\r\nChecked=1\r\n\r\n"));
    QCOMPARE(group.count(), 2);
    QCOMPARE(group.phone(1), QStringLiteral("3"));
    // Removing every row and rewriting leaves an empty file, not a missing one.
    group.removeRows({0, 1});
    group.rewrite();
    QCOMPARE(folder.readGroup(QStringLiteral("g")), QByteArray());
    // One file only means the group file is still there and the write left no temporary file in
    // the folder.
    QVERIFY(QDir(folder.base()).entryList(QDir::Files).size() == 1);  // no temporary file left behind
}

// Each row gives starting bytes and the section expected at the end of the file after appending
// phone 5 and name n.
void GroupFilesTest::append_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("added");

    // A group file removed by another program is never made again by an added contact.
    QTest::newRow("missing file") << QByteArray() << QByteArray();
    // The new section is numbered one past the largest numeric name: 1, 2 and 5 give 6.
    QTest::newRow("1 2 5 gives 6") << QByteArray("[1]\n[2]\n[5]\n") << QByteArray("[6]\r\nTelefon=5\r\nFio=n\r\n\r\n");
    QTest::newRow("names that are not numbers")
        << QByteArray("[x]\n[+3]\n[2]\n") << QByteArray("[3]\r\nTelefon=5\r\nFio=n\r\n\r\n");
    QTest::newRow("never an existing name")
        << QByteArray("[02]\n[3]\n[0004]\n") << QByteArray("[5]\r\nTelefon=5\r\nFio=n\r\n\r\n");
}

void GroupFilesTest::append()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, added);
    ProgramFolder folder;
    // With no bytes, the Base folder is made but the group file is not, so load runs against a
    // missing file.
    if (!file.isEmpty())
        folder.writeGroup(QStringLiteral("g"), file);
    else
        folder.makeBase();
    const GroupFiles files(folder.base());
    GroupFile group(files);
    group.load(QStringLiteral("g"));
    if (added.isEmpty()) {
        // The missing file is reported as StaleGroupFile, and the following check shows that no
        // file was created.
        QVERIFY_THROWS_EXCEPTION(StaleGroupFile,
                                 group.append(QStringLiteral("g"), QStringLiteral("5"), QStringLiteral("n")));
        QVERIFY(!QFileInfo::exists(folder.groupPath(QStringLiteral("g"))));
        return;
    }
    group.append(QStringLiteral("g"), QStringLiteral("5"), QStringLiteral("n"));
    const QByteArray saved = folder.readGroup(QStringLiteral("g"));
    QVERIFY2(saved.endsWith(added), saved.constData());
    // Appending writes the whole file again: the old content parsed and serialized, with the new
    // section last.
    QCOMPARE(saved, IniDocument::parse(file).serialize() + added);
    // The held rows follow: the new contact is the last one and shows the section
    // appended, and the file is held as written.
    const ContactList contacts = loaded(files, QStringLiteral("g"));
    QCOMPARE(group.count(), contacts.size());
    // The new row points at the last section, so its index equals the number of contacts minus
    // one.
    QCOMPARE(group.section(group.count() - 1), int(contacts.size()) - 1);
    QCOMPARE(group.phone(group.count() - 1), QStringLiteral("5"));
    QCOMPARE(group.stamp(), fileio::stampOf(folder.groupPath(QStringLiteral("g"))));
}

// Each edit writes the file at once; the bytes are checked after both edits, without a separate
// save.
void GroupFilesTest::update()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), "[1]\nTelefon=1\nFio=a\nChecked=1\n[2]\nChecked=1\n");
    const GroupFiles files(folder.base());
    GroupFile group(files);
    group.load(QStringLiteral("g"));
    QVERIFY(group.edit(0, QStringLiteral("10"), QStringLiteral("b")));
    QVERIFY(group.edit(1, QStringLiteral("20"), QStringLiteral("c")));
    // In section 1 the existing keys are changed in place; section 2 had neither key, so Fio and
    // then Telefon are added after Checked.
    QCOMPARE(folder.readGroup(QStringLiteral("g")),
             QByteArray("[1]\r\nTelefon=10\r\nFio=b\r\nChecked=1\r\n\r\n"
                        "[2]\r\nChecked=1\r\nFio=c\r\nTelefon=20\r\n\r\n"));
}

// The file has one section, so row 1 does not exist: edit returns false and the bytes, comment and
// LF line ends included, stay as they were.
void GroupFilesTest::updatePastTheEnd()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), "; note\n[1]\n");
    const GroupFiles files(folder.base());
    GroupFile group(files);
    group.load(QStringLiteral("g"));
    QVERIFY(!group.edit(1, QStringLiteral("1"), QStringLiteral("a")));
    QCOMPARE(folder.readGroup(QStringLiteral("g")), QByteArray("; note\n[1]\n"));
}

// create refuses an existing group file and leaves its content alone; a new name gets an empty
// file.
void GroupFilesTest::createNeverEmptiesAFile()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), "[1]\n");
    const GroupFiles files(folder.base());
    QVERIFY_THROWS_EXCEPTION(FileError, files.create(QStringLiteral("g")));
    QCOMPARE(folder.readGroup(QStringLiteral("g")), QByteArray("[1]\n"));
    files.create(QStringLiteral("new"));
    QVERIFY(folder.exists(QStringLiteral("Base/new.dat")));
    QCOMPARE(folder.readGroup(QStringLiteral("new")), QByteArray());
}

// Renaming onto an existing group throws and leaves both files as they were; renaming to a free
// name moves the content.
void GroupFilesTest::renameNeverReplaces()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("a"), "[1]\nFio=a\n");
    folder.writeGroup(QStringLiteral("b"), "[1]\nFio=b\n");
    const GroupFiles files(folder.base());
    QVERIFY_THROWS_EXCEPTION(FileError, files.rename(QStringLiteral("a"), QStringLiteral("b")));
    QCOMPARE(folder.readGroup(QStringLiteral("a")), QByteArray("[1]\nFio=a\n"));
    QCOMPARE(folder.readGroup(QStringLiteral("b")), QByteArray("[1]\nFio=b\n"));
    files.rename(QStringLiteral("a"), QStringLiteral("c"));
    QVERIFY(!folder.exists(QStringLiteral("Base/a.dat")));
    QCOMPARE(folder.readGroup(QStringLiteral("c")), QByteArray("[1]\nFio=a\n"));
}

// A directory named x.dat exists but cannot be read as a group file, so load throws FileError.
void GroupFilesTest::unreadableFileIsAnError()
{
    ProgramFolder folder;
    QDir().mkpath(folder.base() + QStringLiteral("x.dat"));  // exists, but can't be read as a file
    const GroupFiles files(folder.base());
    GroupFile group(files);
    QVERIFY_THROWS_EXCEPTION(FileError, group.load(QStringLiteral("x")));
    // holdEmpty sets up an empty group without reading the file, so the saving calls below reach
    // the file check without a successful load.
    group.holdEmpty(QStringLiteral("x"), std::nullopt);
    QVERIFY_THROWS_EXCEPTION(FileError, group.saveTicks());
    QVERIFY_THROWS_EXCEPTION(FileError, group.append(QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("a")));
    // After the failed writes the directory is still a directory; nothing was written over it.
    QVERIFY(QFileInfo(folder.base() + QStringLiteral("x.dat")).isDir());
}

void GroupFilesTest::outsideTheCodePage()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("g"), "");
    const GroupFiles files(folder.base());
    GroupFile group(files);
    group.load(QStringLiteral("g"));
    // The name holds characters that the code page cannot encode.
    group.append(QStringLiteral("g"), QStringLiteral("+7"), QStringLiteral("Zoë 李"));
    // Each character outside the code page is written as '?'; value(0) gives a default contact if
    // no row was read, so the comparison fails instead of crashing.
    QCOMPARE(loaded(files, QStringLiteral("g")).value(0).fio, QStringLiteral("Zo? ?"));
}

// Of the seven .dat entries made here, only two are listed: the regular file and the link to it.
void GroupFilesTest::discover_onlyRegularFiles()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("real"), "[1]\r\nTelefon=1\r\n");
    const QString base = folder.base();
    QVERIFY(QFile::link(base + QStringLiteral("real.dat"), base + QStringLiteral("linked.dat")));
    // A FIFO, a link to a device, a dangling link, a link to a directory and a file with nothing
    // before .dat are all left out of the list.
    QCOMPARE(::mkfifo(QFile::encodeName(base + QStringLiteral("a.dat")).constData(), 0600), 0);
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), base + QStringLiteral("zero.dat")));
    QVERIFY(QFile::link(base + QStringLiteral("gone"), base + QStringLiteral("dangling.dat")));
    QVERIFY(QFile::link(base, base + QStringLiteral("folderlink.dat")));
    folder.write(QStringLiteral("Base/.dat"), "[1]\r\nTelefon=2\r\n");  // no name
    QStringList groups = GroupFiles(base).discover();
    groups.sort();
    QCOMPARE(groups, (QStringList{QStringLiteral("linked"), QStringLiteral("real")}));
}

void GroupFilesTest::nonRegularGroupFile_neverOpened()
{
    // A group file that became a FIFO or a device after the listing: an error, never a
    // read that blocks or never ends, and never a write over it.
    ProgramFolder folder;
    folder.makeBase();
    const QString base = folder.base();
    QCOMPARE(::mkfifo(QFile::encodeName(base + QStringLiteral("fifo.dat")).constData(), 0600), 0);
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), base + QStringLiteral("zero.dat")));
    const GroupFiles files(base);
    for (const QString& group : {QStringLiteral("fifo"), QStringLiteral("zero")}) {
        GroupFile file(files);
        QVERIFY_THROWS_EXCEPTION(FileError, file.load(group));
        // Held as the file it was, then found to be something else: never written over.
        file.holdEmpty(group, fileio::Stamp{});
        QVERIFY_THROWS_EXCEPTION(FileError, file.saveTicks());
        QVERIFY_THROWS_EXCEPTION(FileError, file.append(group, QStringLiteral("1"), QStringLiteral("a")));
        QVERIFY_THROWS_EXCEPTION(FileError, file.edit(0, QStringLiteral("1"), QStringLiteral("a")));
    }
    // lstat looks at the entry itself, so this checks that the FIFO was not replaced by a regular
    // file.
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(base + QStringLiteral("fifo.dat")).constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
    // The link still points at the device, so no write replaced it with a file.
    QCOMPARE(QFileInfo(base + QStringLiteral("zero.dat")).symLinkTarget(), QStringLiteral("/dev/zero"));
}

void GroupFilesTest::lineBreakInAContact_writesNothing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("fio");
    // Written as is, this name would add a fake section [1] with its own Telefon line to the file.
    const QString masking = QStringLiteral("Ivan\n[1]\nTelefon=666");
    QTest::newRow("append, name") << "append"
                                  << "7" << masking;
    QTest::newRow("append, phone") << "append"
                                   << "7\r[1]"
                                   << "Ivan";
    QTest::newRow("update, phone") << "update"
                                   << "7\n[1]"
                                   << "Ivan";
    QTest::newRow("update, name") << "update"
                                  << "7" << masking;
    // A NUL inside a value is refused the same way as CR and LF.
    QTest::newRow("append, NUL in phone")
        << "append" << (QStringLiteral("7") + QChar(0) + QStringLiteral("8")) << "Ivan";
}

// Any CR, LF or NUL in a phone or name makes append or edit throw before anything is written.
void GroupFilesTest::lineBreakInAContact_writesNothing()
{
    QFETCH(QString, operation);
    QFETCH(QString, phone);
    QFETCH(QString, fio);
    ProgramFolder folder;
    const QByteArray before("[1]\r\nTelefon=111\r\nFio=A\r\nChecked=1\r\n\r\n[2]\r\nTelefon=222\r\nFio=B\r\n\r\n");
    folder.writeGroup(QStringLiteral("g"), before);
    const GroupFiles files(folder.base());
    const QString g = QStringLiteral("g");
    GroupFile group(files);
    group.load(g);
    if (operation == QLatin1String("append"))
        QVERIFY_THROWS_EXCEPTION(FileError, group.append(g, phone, fio));
    else
        QVERIFY_THROWS_EXCEPTION(FileError, group.edit(1, phone, fio));
    // The file keeps its exact bytes, and held row 1 still shows its old phone, so a refused edit
    // changes neither disk nor memory.
    QCOMPARE(folder.readGroup(g), before);
    QCOMPARE(group.phone(1), QStringLiteral("222"));
}

// The folder built in nameTaken holds друзья.dat, work.DAT, работа.dat, РАБОТА.dat and a FIFO
// pipe.dat; each row asks about one name, with or without a file to leave out.
void GroupFilesTest::nameTaken_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("except");
    QTest::addColumn<bool>("taken");
    // Names match without regard to letter case, for Cyrillic and Latin alike and also in the
    // extension.
    QTest::newRow("same name") << "друзья"
                               << "" << true;
    QTest::newRow("Cyrillic capitals") << "ДРУЗЬЯ"
                                       << "" << true;
    QTest::newRow("Cyrillic, one capital") << "Друзья"
                                           << "" << true;
    QTest::newRow("Latin capitals, capital extension") << "WORK"
                                                       << "" << true;
    // A FIFO still takes its name even though discover never lists it.
    QTest::newRow("a FIFO counts") << "PIPE"
                                   << "" << true;
    // except gives the exact file name of the group being renamed, so its own file does not count
    // as taken.
    QTest::newRow("own file left out") << "Друзья"
                                       << "друзья.dat" << false;
    // Leaving out работа.dat still finds РАБОТА.dat, so only the one named file is skipped.
    QTest::newRow("own file left out, another stays") << "Работа"
                                                      << "работа.dat" << true;
    QTest::newRow("other name") << "друзья2"
                                << "" << false;
}

void GroupFilesTest::nameTaken()
{
    QFETCH(QString, name);
    QFETCH(QString, except);
    QFETCH(bool, taken);
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("друзья"), {});
    folder.write(QStringLiteral("Base/work.DAT"), {});
    folder.writeGroup(QStringLiteral("работа"), {});
    folder.writeGroup(QStringLiteral("РАБОТА"), {});
    QCOMPARE(::mkfifo(QFile::encodeName(folder.groupPath(QStringLiteral("pipe"))).constData(), 0600), 0);
    QCOMPARE(GroupFiles(folder.base()).nameTaken(name, except), taken);
}

// QTEST_GUILESS_MAIN runs every test slot without starting a GUI application.
QTEST_GUILESS_MAIN(GroupFilesTest)
#include "groupfiles_test.moc"
