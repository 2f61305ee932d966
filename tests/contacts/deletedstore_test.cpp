#include "contacts/deletedstore.h"
#include "base/inidocument.h"
#include "contacts/contactbook.h"
#include "tests/support/bookfixture.h"
#include "tests/support/groupfixture.h"
#include "tests/support/groupondisk.h"
#include "tests/support/programfolder.h"

#include <QTest>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace {

QList<std::pair<QByteArray, bool>> numbered(int count)
{
    QList<std::pair<QByteArray, bool>> list;
    for (int i = 1; i <= count; ++i)
        list.append({QByteArray::number(i), i % 2 == 0});
    return list;
}

// The files the deletions keep, the index aside.
QStringList keptFiles(const ProgramFolder& folder)
{
    QStringList files = QDir(folder.path() + QStringLiteral("Deleted")).entryList(QDir::Files);
    files.removeAll(QStringLiteral("index"));
    return files;
}

// The book of a program folder keeping its deletions in a store whose clock the test moves.
struct Fixture : BookFixture {
    QDateTime now = QDateTime(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);
    DeletedStore store{folder.path() + QStringLiteral("Deleted/"), [this] { return now; }};

    Fixture() { book.keepDeletionsIn(&store); }
    ~Fixture() { book.keepDeletionsIn(nullptr); }
};

// Every phone the program holds for the user: those of the groups' files, and those of
// the deletions it would offer at the next start.
QStringList everyPhone(const ProgramFolder& folder, const DeletedStore& store)
{
    QStringList all;
    const QStringList files = QDir(folder.base()).entryList({QStringLiteral("*.dat")}, QDir::Files);
    for (const QString& file : files) {
        for (const Contact& c : groupondisk::read(folder.base(), file.chopped(4)))
            all.append(c.phone);
    }
    for (const DeletedStore::Entry& e : store.entries()) {
        if (e.kind == DeletedStore::Kind::Group) {
            const IniDocument doc = inifile::read(store.groupFile(e));
            for (qsizetype i = 0; i < doc.sectionCount(); ++i)
                all.append(QString::fromLatin1(doc.valueAt(i, "Telefon").value_or(QByteArray())));
            continue;
        }
        for (const DeletedStore::Run& run : store.contactsOf(e)) {
            for (const grouptext::Values& v : run.contacts)
                all.append(QString::fromLatin1(v.phone));
        }
    }
    all.sort();
    return all;
}

}  // namespace

class DeletedStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void group_restoredWithItsFile();
    void group_nameTakenMeanwhile_takesAFreeName();
    void group_keptFolderUnwritable_deletesNothing();
    void contacts_data();
    void contacts();
    void contacts_intoAGroupNotShown();
    void contacts_groupChangedByAnotherProgram_refusedAndKept();
    void contacts_groupCantBeWritten_keepsTheDeletion();
    void contacts_groupGone_keepsTheDeletion();
    void limits_lastTwentyWithinThirtyDays();
    void clear_removesEverything();
    void contacts_followTheirGroupThroughItsRestore();
    void crash_eachContactExactlyOnce_data();
    void crash_eachContactExactlyOnce();
};

void DeletedStoreTest::group_restoredWithItsFile()
{
    Fixture f;
    const QByteArray body = groupFile(numbered(3));
    f.folder.writeGroup(QStringLiteral("a"), body);
    f.folder.writeGroup(QStringLiteral("b"), groupFile(numbered(1)));
    f.start();
    f.show(QStringLiteral("a"));
    f.book.deleteSelectedGroup();
    QVERIFY(!f.folder.exists(QStringLiteral("Base/a.dat")));
    // The kept file is never listed as a group, not even after a fresh listing.
    f.book.startUp();
    QCOMPARE(f.book.groups(), QStringList{"b"});

    const ContactBook::Restored r = f.book.restoreLastDeletion();
    QCOMPARE(r.what, ContactBook::Restored::What::Group);
    QCOMPARE(r.group, QStringLiteral("a"));
    QCOMPARE(f.folder.readGroup(QStringLiteral("a")), body);
    QCOMPARE(f.book.selectedGroup(), QStringLiteral("a"));
    QCOMPARE(phones(f.book), QStringList({"1", "2", "3"}));
    QVERIFY(f.store.entries().isEmpty());
    QVERIFY(keptFiles(f.folder).isEmpty());
    QCOMPARE(f.book.restoreLastDeletion().what, ContactBook::Restored::What::Nothing);
}

void DeletedStoreTest::group_nameTakenMeanwhile_takesAFreeName()
{
    Fixture f;
    const QByteArray body = groupFile(numbered(2));
    f.folder.writeGroup(QStringLiteral("Клиенты"), body);
    f.start();
    f.book.deleteSelectedGroup();
    // Made anew in other letters, and "(2)" taken by another program.
    QVERIFY(f.book.addGroup(QStringLiteral("КЛИЕНТЫ")));
    f.folder.writeGroup(QStringLiteral("Клиенты (2)"), "x");
    const ContactBook::Restored r = f.book.restoreLastDeletion();
    QCOMPARE(r.group, QStringLiteral("Клиенты (3)"));
    QCOMPARE(r.deletedAs, QStringLiteral("Клиенты"));
    QCOMPARE(f.folder.readGroup(QStringLiteral("Клиенты (3)")), body);
    QCOMPARE(f.folder.readGroup(QStringLiteral("КЛИЕНТЫ")), QByteArray());
    QCOMPARE(f.folder.readGroup(QStringLiteral("Клиенты (2)")), QByteArray("x"));
    QCOMPARE(f.book.selectedGroup(), QStringLiteral("Клиенты (3)"));
}

void DeletedStoreTest::group_keptFolderUnwritable_deletesNothing()
{
    // Nothing is deleted without its record: a file in the way of the folder.
    Fixture f;
    f.folder.writeGroup(QStringLiteral("a"), groupFile(numbered(1)));
    f.folder.write(QStringLiteral("Deleted"), "not a folder");
    f.start();
    QVERIFY_THROWS_EXCEPTION(FileError, f.book.deleteSelectedGroup());
    QCOMPARE(f.folder.readGroup(QStringLiteral("a")), groupFile(numbered(1)));
    QCOMPARE(f.book.groups(), QStringList{"a"});
    QCOMPARE(phones(f.book), QStringList{"1"});
}

void DeletedStoreTest::contacts_data()
{
    QTest::addColumn<QList<int>>("deleted");
    QTest::addColumn<QString>("editedAfter");  // a phone another edit changes meanwhile
    QTest::addColumn<QStringList>("restored");
    QTest::addColumn<int>("atEnd");

    const QStringList all{"1", "2", "3", "4", "5", "6"};
    QTest::newRow("a run in the middle") << QList<int>{2, 3} << QString() << all << 0;
    QTest::newRow("first, middle and last") << QList<int>{5, 0, 2} << QString() << all << 0;
    QTest::newRow("every contact") << QList<int>{0, 1, 2, 3, 4, 5} << QString() << all << 0;
    // Runs one row apart: the row between is the neighbour of both.
    QTest::newRow("every second contact") << QList<int>{4, 0, 2} << QString() << all << 0;
    QTest::newRow("the neighbour before changed")
        << QList<int>{2, 3} << QStringLiteral("2") << QStringList{"1", "22", "5", "6", "3", "4"} << 2;
    QTest::newRow("the first contact changed, the run began the group")
        << QList<int>{0} << QStringLiteral("2") << QStringList{"22", "3", "4", "5", "6", "1"} << 1;
    QTest::newRow("one run in place, one at the end")
        << QList<int>{0, 4} << QStringLiteral("6") << QStringList{"1", "2", "3", "4", "66", "5"} << 1;
}

void DeletedStoreTest::contacts()
{
    QFETCH(QList<int>, deleted);
    QFETCH(QString, editedAfter);
    QFETCH(QStringList, restored);
    QFETCH(int, atEnd);
    Fixture f;
    f.folder.writeGroup(QStringLiteral("g"), groupFile(numbered(6)));
    f.start();
    f.book.removeRows(deleted);
    QCOMPARE(f.book.count(), 6 - deleted.size());
    if (!editedAfter.isEmpty()) {
        const qsizetype row = phones(f.book).indexOf(editedAfter);
        QVERIFY(f.book.editContact(row, editedAfter + editedAfter, editedAfter + editedAfter));
        f.book.loadSelected();
    }

    const ContactBook::Restored r = f.book.restoreLastDeletion();
    QCOMPARE(r.what, ContactBook::Restored::What::Contacts);
    QCOMPARE(r.contacts, deleted.size());
    QCOMPARE(r.atEnd, atEnd);
    QCOMPARE(phones(f.book), restored);
    // The file holds what the list shows, ticks included, numbered 1..N.
    ContactBook again(f.folder.base());
    again.startUp();
    QCOMPARE(again.contacts(), f.book.contacts());
    for (const Contact& c : f.book.contacts()) {
        if (c.phone.size() == 1)
            QCOMPARE(c.checked, c.phone.toInt() % 2 == 0);
    }
    QVERIFY(f.store.entries().isEmpty());
    QVERIFY(keptFiles(f.folder).isEmpty());
}

void DeletedStoreTest::contacts_intoAGroupNotShown()
{
    Fixture f;
    f.folder.writeGroup(QStringLiteral("a"), groupFile(numbered(3)));
    f.folder.writeGroup(QStringLiteral("b"), groupFile({{"9", false}}));
    f.start();
    f.show(QStringLiteral("a"));
    f.book.removeRows({1});
    f.show(QStringLiteral("b"));
    QCOMPARE(f.book.restoreLastDeletion().what, ContactBook::Restored::What::Contacts);
    QCOMPARE(f.book.selectedGroup(), QStringLiteral("a"));
    QCOMPARE(phones(f.book), QStringList({"1", "2", "3"}));
    QCOMPARE(f.folder.readGroup(QStringLiteral("a")), groupFile(numbered(3)));
}

void DeletedStoreTest::contacts_groupChangedByAnotherProgram_refusedAndKept()
{
    Fixture f;
    f.folder.writeGroup(QStringLiteral("g"), groupFile(numbered(4)));
    f.start();
    f.book.removeRows({1});
    const QByteArray theirs = groupFile({{"1", false}, {"7", false}, {"3", false}, {"4", false}});
    f.folder.writeGroup(QStringLiteral("g"), theirs);
    QVERIFY_THROWS_EXCEPTION(GroupChanged, f.book.restoreLastDeletion());
    QCOMPARE(f.folder.readGroup(QStringLiteral("g")), theirs);
    QCOMPARE(phones(f.book), QStringList({"1", "7", "3", "4"}));
    QCOMPARE(f.store.entries().size(), 1);

    // Repeated, it goes to the end: "1" and "3" no longer stand side by side.
    const ContactBook::Restored r = f.book.restoreLastDeletion();
    QCOMPARE(r.atEnd, 1);
    QCOMPARE(phones(f.book), QStringList({"1", "7", "3", "4", "2"}));
}

void DeletedStoreTest::contacts_groupCantBeWritten_keepsTheDeletion()
{
    Fixture f;
    f.folder.writeGroup(QStringLiteral("g"), groupFile(numbered(3)));
    f.start();
    f.book.removeRows({0});
    // Its folder can't take the new file: a folder stands where the temporary file goes.
    QFile::remove(f.folder.groupPath(QStringLiteral("g")));
    QDir().mkpath(f.folder.groupPath(QStringLiteral("g")));
    QVERIFY_THROWS_EXCEPTION(FileError, f.book.restoreLastDeletion());
    QCOMPARE(f.store.entries().size(), 1);
    QCOMPARE(keptFiles(f.folder).size(), 1);
}

void DeletedStoreTest::contacts_groupGone_keepsTheDeletion()
{
    Fixture f;
    f.folder.writeGroup(QStringLiteral("g"), groupFile(numbered(2)));
    f.folder.writeGroup(QStringLiteral("h"), groupFile(numbered(1)));
    f.start();
    f.show(QStringLiteral("g"));
    f.book.removeRows({0});
    QFile::remove(f.folder.groupPath(QStringLiteral("g")));
    QCOMPARE(f.book.restoreLastDeletion().what, ContactBook::Restored::What::GroupMissing);
    QVERIFY(!f.folder.exists(QStringLiteral("Base/g.dat")));
    QCOMPARE(f.store.entries().size(), 1);
    // Made again by the user, it takes them back.
    QVERIFY(f.book.addGroup(QStringLiteral("g")));
    QCOMPARE(f.book.restoreLastDeletion().what, ContactBook::Restored::What::Contacts);
    QCOMPARE(phones(f.book), QStringList{"1"});
}

void DeletedStoreTest::limits_lastTwentyWithinThirtyDays()
{
    Fixture f;
    for (int i = 1; i <= DeletedStore::kMaxKept + 2; ++i)
        f.folder.writeGroup(QStringLiteral("g%1").arg(i), groupFile(numbered(1)));
    f.start();
    // The oldest deletion a day earlier than the rest.
    f.now = f.now.addDays(-1);
    for (int i = 1; i <= DeletedStore::kMaxKept + 2; ++i) {
        f.show(QStringLiteral("g%1").arg(i));
        f.book.deleteSelectedGroup();
        if (i == 1)
            f.now = f.now.addDays(1);
    }
    QList<DeletedStore::Entry> kept = f.store.entries();
    QCOMPARE(kept.size(), DeletedStore::kMaxKept);
    QCOMPARE(kept.constFirst().group, QStringLiteral("g3"));
    QCOMPARE(keptFiles(f.folder).size(), DeletedStore::kMaxKept);

    // Thirty days to the millisecond are kept; a moment more is too old.
    f.now = f.now.addDays(DeletedStore::kMaxAgeDays);
    QCOMPARE(f.store.entries().size(), DeletedStore::kMaxKept);
    f.now = f.now.addMSecs(1);
    QVERIFY(f.store.entries().isEmpty());
    QVERIFY(keptFiles(f.folder).isEmpty());
    QCOMPARE(f.book.restoreLastDeletion().what, ContactBook::Restored::What::Nothing);

    // A date far ahead of the clock (a clock set back) can't be judged: it goes too.
    f.folder.writeGroup(QStringLiteral("late"), groupFile(numbered(1)));
    f.book.startUp();
    f.book.deleteSelectedGroup();
    f.now = f.now.addDays(-DeletedStore::kMaxAgeDays - 1);
    QVERIFY(f.store.entries().isEmpty());
}

void DeletedStoreTest::clear_removesEverything()
{
    Fixture f;
    f.folder.writeGroup(QStringLiteral("a"), groupFile(numbered(3)));
    f.folder.writeGroup(QStringLiteral("b"), groupFile(numbered(3)));
    f.start();
    f.show(QStringLiteral("a"));
    f.book.removeRows({0});
    f.book.deleteSelectedGroup();
    QCOMPARE(f.store.entries().size(), 2);
    f.book.clearDeletions();
    QVERIFY(f.store.entries().isEmpty());
    QCOMPARE(QDir(f.folder.path() + QStringLiteral("Deleted")).entryList(QDir::Files), QStringList());
    QCOMPARE(f.book.restoreLastDeletion().what, ContactBook::Restored::What::Nothing);
    QCOMPARE(f.book.groups(), QStringList{"b"});
}

// Delete c-3, c-4 from G, delete G, add a new empty G: G comes back as «G (2)», and the
// contacts go back to it, not to the new G.
void DeletedStoreTest::contacts_followTheirGroupThroughItsRestore()
{
    Fixture f;
    f.folder.writeGroup(QStringLiteral("G"),
                        groupFile({{"c-1", false}, {"c-2", false}, {"c-3", false}, {"c-4", false}, {"c-5", false}}));
    f.start();
    f.book.removeRows({2, 3});
    f.book.deleteSelectedGroup();
    QVERIFY(f.book.addGroup(QStringLiteral("G")));

    ContactBook::Restored group = f.book.restoreLastDeletion();
    QCOMPARE(group.what, ContactBook::Restored::What::Group);
    QCOMPARE(group.group, QStringLiteral("G (2)"));
    ContactBook::Restored contacts = f.book.restoreLastDeletion();
    QCOMPARE(contacts.what, ContactBook::Restored::What::Contacts);
    QCOMPARE(contacts.group, QStringLiteral("G (2)"));
    QVERIFY(!contacts.laterGroup);
    QCOMPARE(phones(f.book),
             (QStringList{QStringLiteral("c-1"), QStringLiteral("c-2"), QStringLiteral("c-3"), QStringLiteral("c-4"),
                          QStringLiteral("c-5")}));
    QVERIFY(groupondisk::read(f.folder.base(), QStringLiteral("G")).isEmpty());

    // Once their own group is gone for good, a group of its name made later takes them,
    // and says so.
    f.book.removeRows({0});
    f.book.select(int(f.book.groups().indexOf(QStringLiteral("G (2)"))));
    f.book.deleteSelectedGroup();
    const QList<DeletedStore::Entry> kept = f.store.entries();
    QCOMPARE(kept.size(), 2);
    f.store.forget(kept.constLast().id);  // the group's deletion, as the limits drop it
    f.folder.writeGroup(QStringLiteral("G (2)"), groupFile({{"x", false}}));
    f.start();
    contacts = f.book.restoreLastDeletion();
    QCOMPARE(contacts.what, ContactBook::Restored::What::Contacts);
    QCOMPARE(contacts.group, QStringLiteral("G (2)"));
    QVERIFY(contacts.laterGroup);
}

void DeletedStoreTest::crash_eachContactExactlyOnce_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("killAt");  // before the n-th file put in place; 0: never
    // The last: contacts deleted from g, then g, then a new g made: g comes back as
    // «g (2)», and the contacts must follow it there.
    for (const char* action :
         {"delete", "restore", "delete group", "restore group", "restore group with its contacts"}) {
        for (int killAt = 0; killAt <= 4; ++killAt)
            QTest::addRow("%s, kill at save %d", action, killAt) << QString::fromLatin1(action) << killAt;
    }
}

// A delete or a restore stopped by SIGKILL before each of its saves (and one let run):
// at the next start every contact is in the group or among the deletions, exactly once.
void DeletedStoreTest::crash_eachContactExactlyOnce()
{
    QFETCH(QString, action);
    QFETCH(int, killAt);
    ProgramFolder folder;
    const QString group = QStringLiteral("g");
    QList<std::pair<QByteArray, bool>> contacts;
    QStringList all;
    for (int i = 0; i < 40; ++i) {
        contacts.append({"c-" + QByteArray::number(i), false});
        all.append(QStringLiteral("c-%1").arg(i));
    }
    all.sort();
    folder.writeGroup(group, groupFile(contacts));
    const QString storeFolder = folder.path() + QStringLiteral("Deleted/");
    {
        // What the restores undo was deleted before.
        DeletedStore store(storeFolder);
        ContactBook book(folder.base());
        book.keepDeletionsIn(&store);
        book.startUp();
        if (action == QLatin1String("restore"))
            book.removeRows({0, 5, 6, 7, 39});
        else if (action == QLatin1String("restore group"))
            book.deleteSelectedGroup();
        if (action == QLatin1String("restore group with its contacts")) {
            book.removeRows({3, 4});
            book.deleteSelectedGroup();
            QVERIFY(book.addGroup(group));
        }
        book.keepDeletionsIn(nullptr);
    }

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        int saves = 0;
        fileio::setReplaceSeam([&](const QByteArray&) {
            if (++saves == killAt)
                ::raise(SIGKILL);
        });
        DeletedStore store(storeFolder);
        ContactBook book(folder.base());
        book.keepDeletionsIn(&store);
        book.startUp();
        if (action == QLatin1String("delete"))
            book.removeRows({0, 1, 10, 38, 39});
        else if (action == QLatin1String("delete group"))
            book.deleteSelectedGroup();
        else
            book.restoreLastDeletion();
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);

    // The next start.
    DeletedStore store(storeFolder);
    ContactBook book(folder.base());
    book.keepDeletionsIn(&store);
    book.startUp();
    QVERIFY(book.takeNotes().isEmpty());
    QCOMPARE(everyPhone(folder, store), all);
    // Nothing is left under way, and no file half made is taken for a group. Contacts
    // go back with their kept group, or to where it came back.
    const bool withContacts = action == QLatin1String("restore group with its contacts");
    for (const DeletedStore::Entry& e : store.entries()) {
        QCOMPARE(e.state, DeletedStore::State::Kept);
        if (e.kind == DeletedStore::Kind::Contacts && withContacts && !store.holds(e.follows))
            QCOMPARE(e.group, QStringLiteral("g (2)"));
    }
    QVERIFY(book.groups().size() <= (withContacts ? 2 : 1));
    book.keepDeletionsIn(nullptr);
}

QTEST_GUILESS_MAIN(DeletedStoreTest)
#include "deletedstore_test.moc"
