// The export of a group to CSV without windows: the form of its lines, where it refuses to
// write, the import reading the ticks and the formula guard back, and the round trip.
#include "contacts/csvexport.h"
#include "base/codepage.h"
#include "contacts/contactbook.h"
#include "contacts/csvimport.h"
#include "tests/support/groupondisk.h"
#include "tests/support/programfolder.h"

#include <QFile>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The one group every test writes and shows; its file is Base/Клиенты.dat in the program folder,
// which two of the refused-target rows aim at.
const QString kGroup = QStringLiteral("Клиенты");
// The UTF-8 byte order mark that every exported file opens with, ahead of the head line.
const QByteArray kBom("\xEF\xBB\xBF");
// The start of every export, and all of it for an empty group: the mark, the three column names
// joined by the separator, and a CRLF, all as UTF-8.
const QByteArray kHead = kBom + QStringLiteral("Телефон;ФИО;Отмечен\r\n").toUtf8();

// Expected lines are built as UTF-8 bytes, because the export writes UTF-8 even for characters the
// group file keeps in Windows-1251.
QByteArray utf8(const QString& text) { return text.toUtf8(); }

// Returns empty bytes when the file can't be opened, so a missing export simply compares unequal
// to kHead and the test does not stop.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Contacts as "phone|fio|tick", readable in a failure message.
QStringList rendered(const ContactList& contacts)
{
    // The tick is rendered as 1 or 0 after the phone and the name, so a comparison of two lists
    // checks ticks and order along with the text.
    QStringList out;
    for (const Contact& c : contacts)
        out.append(c.phone + QLatin1Char('|') + c.fio + QLatin1Char('|') + (c.checked ? u'1' : u'0'));
    return out;
}

// A group written the plain way, then shown by its book.
struct Shown {
    // Declared before book, which is given folder.base() in its initializer: members are built in
    // declaration order, so the folder must come first.
    ProgramFolder folder;
    ContactBook book{folder.base()};

    // The order matters: the base folder and an empty group file must exist before
    // groupondisk::rewrite fills the group, and startUp runs last so the book loads the contacts
    // just written.
    explicit Shown(const ContactList& contacts)
    {
        folder.makeBase();
        folder.writeGroup(kGroup, {});
        groupondisk::rewrite(folder.base(), kGroup, contacts);
        book.startUp();
    }

    // The file imported into the shown group; every question answered so that nothing is
    // left out.
    csvimport::Result import(const QString& path)
    {
        // Every question gets an answer, so importFile never waits on a user.
        csvimport::Questions questions;
        // Lines that don't decode are kept, with their bad bytes replaced, rather than dropped.
        questions.badLines = [](const csvimport::Reading&) { return csvimport::BadLines::Replace; };
        // The unkept question is always answered yes, whatever counts and text it is given.
        questions.unkept = [](qsizetype, qsizetype, const QString&) { return true; };
        // Repeated and unusable numbers are imported too; the round trip relies on this for its
        // repeated and numberless contacts.
        questions.doubtful = [](const csvimport::DoubtfulLines&) { return csvimport::Doubtful::ImportAll; };
        return csvimport::importFile(book, path, {}, questions);
    }
};

// Unticked by default, since most rows only set a phone and a name.
Contact contact(const QString& phone, const QString& fio, bool ticked = false)
{
    Contact c;
    c.phone = phone;
    c.fio = fio;
    c.checked = ticked;
    return c;
}

}  // namespace

// QtTest runs each private slot as a test in declaration order; a slot ending in _data supplies
// the rows for the slot of the same name.
class CsvExportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void contactLine_data();
    void contactLine();
    void groupWritten_headThenRowsInFileOrder();
    void refusedTargets_leaveThemAsTheyWere_data();
    void refusedTargets_leaveThemAsTheyWere();
    void groupChangedOnDisk_exportsWhatTheFileHoldsNow();
    void importReadsTicksAndDropsGuard_data();
    void importReadsTicksAndDropsGuard();
    void roundTrip_givesTheSameContactsAndTicks();
};

// Rows for one line of the export: fields joined by ';', ended by CRLF, with the tick as 1 or 0. A
// field holding the separator, a quote or a line break is quoted and its quotes are doubled. A
// field starting with +, -, =, @, a tab or a run of apostrophes before one of these gets one
// apostrophe in front.
void CsvExportTest::contactLine_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("fio");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("plain, ticked") << QStringLiteral("79001234567") << QStringLiteral("Иванов Иван") << true
                                   << utf8(QStringLiteral("79001234567;Иванов Иван;1\r\n"));
    // An empty name still takes its place between two separators, so the tick stays the third
    // field.
    QTest::newRow("unticked, empty name")
        << QStringLiteral("79001234567") << QString() << false << QByteArray("79001234567;;0\r\n");
    QTest::newRow("separator quoted") << QStringLiteral("79001234567") << QStringLiteral("ООО «Ромашка»; склад")
                                      << false << utf8(QStringLiteral("79001234567;\"ООО «Ромашка»; склад\";0\r\n"));
    QTest::newRow("quote doubled") << QStringLiteral("79001234567") << QStringLiteral("\"Ромашка\" ООО") << false
                                   << utf8(QStringLiteral("79001234567;\"\"\"Ромашка\"\" ООО\";0\r\n"));
    // CRLF, LF and CR alone each force the quotes and are written unchanged inside them.
    QTest::newRow("line breaks quoted") << QStringLiteral("1") << QStringLiteral("a\r\nb\nc\rd") << false
                                        << QByteArray("1;\"a\r\nb\nc\rd\";0\r\n");
    // The guard goes in front of the phone as well as the name; blanks and dashes later in the
    // phone are left as they are.
    QTest::newRow("phone with + guarded") << QStringLiteral("+7 900 123-45-67") << QStringLiteral("Пётр") << false
                                          << utf8(QStringLiteral("'+7 900 123-45-67;Пётр;0\r\n"));
    // The guard goes inside the quotes, before the first character, and the name's own quotes are
    // doubled: =HYPERLINK("x") is written "'=HYPERLINK(""x"")".
    QTest::newRow("formula name guarded") << QStringLiteral("1") << QStringLiteral("=HYPERLINK(\"x\")") << false
                                          << QByteArray("1;\"'=HYPERLINK(\"\"x\"\")\";0\r\n");
    QTest::newRow("- and @ guarded") << QStringLiteral("-1") << QStringLiteral("@SUM(A1)") << false
                                     << QByteArray("'-1;'@SUM(A1);0\r\n");
    // A leading tab gets the guard but no quotes: only the separator, quotes and line breaks force
    // quoting.
    QTest::newRow("tab guarded") << QStringLiteral("1") << QStringLiteral("\tx") << false << QByteArray("1;'\tx;0\r\n");
    // A run of apostrophes that ends in a formula sign gets one more in front. The import drops
    // exactly one, so '+1 is written ''+1 and reads back as '+1.
    QTest::newRow("guarded-looking text guarded again")
        << QStringLiteral("'+1") << QStringLiteral("''=x") << false << QByteArray("''+1;'''=x;0\r\n");
    // Apostrophes followed by anything else are left alone, because the import keeps them as well.
    QTest::newRow("apostrophe before other text kept")
        << QStringLiteral("'1") << QStringLiteral("'x") << false << QByteArray("'1;'x;0\r\n");
    // Only the first character is looked at; signs later in the text are written unchanged.
    QTest::newRow("guard only in front") << QStringLiteral("1") << QStringLiteral("a=b+c-d@e") << false
                                         << QByteArray("1;a=b+c-d@e;0\r\n");
    // Characters that Windows-1251 has, such as №, — and «», are written as UTF-8 bytes, not in
    // that code page.
    QTest::newRow("Windows-1251 signs as UTF-8")
        << QStringLiteral("1") << QStringLiteral("№ 5 — «Ёж»") << true << utf8(QStringLiteral("1;№ 5 — «Ёж»;1\r\n"));
}

void CsvExportTest::contactLine()
{
    QFETCH(QString, phone);
    QFETCH(QString, fio);
    QFETCH(bool, ticked);
    QFETCH(QByteArray, line);

    // The buffer starts with text, so the comparison shows that appendLine adds exactly one line
    // and leaves what is already there untouched.
    QByteArray out = "before";
    csvexport::appendLine(out, phone, fio, ticked);
    QCOMPARE(out, QByteArray("before") + line);
}

void CsvExportTest::groupWritten_headThenRowsInFileOrder()
{
    // The phones are out of order, so the file shows rows in the group file's order rather than
    // sorted. The third phone starts with + and must come out guarded.
    Shown shown({contact(QStringLiteral("79000000002"), QStringLiteral("Второй"), true),
                 contact(QStringLiteral("79000000001"), QStringLiteral("Первый; и ещё")),
                 contact(QStringLiteral("+79000000003"), QStringLiteral("№3"), true)});
    const QString path = shown.folder.path() + QStringLiteral("out.csv");

    const csvexport::Result result = csvexport::exportShownGroup(shown.book, path);

    QCOMPARE(result.outcome, csvexport::Result::Outcome::Written);
    // The count is of contacts only; the head line is not counted.
    QCOMPARE(result.exported, 3);
    QCOMPARE(readFile(path),
             kHead
                 + utf8(QStringLiteral("79000000002;Второй;1\r\n"
                                       "79000000001;\"Первый; и ещё\";0\r\n"
                                       "'+79000000003;№3;1\r\n")));
    // An empty group: the head alone.
    Shown empty({});
    // The same path is written again. The export replaces an existing file rather than appending
    // to it, so the file now holds the head alone.
    QCOMPARE(csvexport::exportShownGroup(empty.book, path).outcome, csvexport::Result::Outcome::Written);
    QCOMPARE(readFile(path), kHead);
}

void CsvExportTest::refusedTargets_leaveThemAsTheyWere_data()
{
    QTest::addColumn<QString>("target");  // under the program folder
    QTest::addColumn<int>("outcome");

    // A target inside the contacts folder is refused before anything is written, both for a new
    // name and for the group's own file, and this outcome comes with no error.
    QTest::newRow("into the contacts folder")
        << QStringLiteral("Base/Клиенты.csv") << int(csvexport::Result::Outcome::InContactsFolder);
    QTest::newRow("over the group's own file")
        << QStringLiteral("Base/Клиенты.dat") << int(csvexport::Result::Outcome::InContactsFolder);
    // NotWritten covers targets that are no regular writable file or whose folder is missing; each
    // of these comes with an error.
    QTest::newRow("a FIFO") << QStringLiteral("fifo.csv") << int(csvexport::Result::Outcome::NotWritten);
    QTest::newRow("a folder") << QStringLiteral("folder.csv") << int(csvexport::Result::Outcome::NotWritten);
    QTest::newRow("a missing folder") << QStringLiteral("missing/out.csv")
                                      << int(csvexport::Result::Outcome::NotWritten);
    QTest::newRow("a read-only file") << QStringLiteral("readonly.csv") << int(csvexport::Result::Outcome::NotWritten);
}

void CsvExportTest::refusedTargets_leaveThemAsTheyWere()
{
    QFETCH(QString, target);
    QFETCH(int, outcome);
    // Root ignores the permission bits, so the read-only file could be written over; that row is
    // skipped instead of failing.
    if (target == QLatin1String("readonly.csv") && ::geteuid() == 0)
        QSKIP("root writes over a read-only file's modes");

    Shown shown({contact(QStringLiteral("79000000001"), QStringLiteral("Первый"), true)});
    const QString root = shown.folder.path();
    // Every row makes all the targets, whichever one it aims at, so the checks below show that the
    // refused export changed none of them.
    QVERIFY(::mkfifo(QFile::encodeName(root + QStringLiteral("fifo.csv")).constData(), 0600) == 0);
    QVERIFY(QDir(root).mkdir(QStringLiteral("folder.csv")));
    shown.folder.write(QStringLiteral("readonly.csv"), "old");
    // Read permission for the owner only, so opening the file for writing fails for any user but
    // root.
    QVERIFY(QFile::setPermissions(root + QStringLiteral("readonly.csv"), QFileDevice::ReadOwner));
    // The group file's bytes before the export, to show the refused export left it unchanged.
    const QByteArray group = shown.folder.readGroup(kGroup);

    const csvexport::Result result = csvexport::exportShownGroup(shown.book, root + target);

    QCOMPARE(int(result.outcome), outcome);
    // An error is given exactly when the outcome is NotWritten; a refusal inside the contacts
    // folder carries none.
    QCOMPARE(result.error.has_value(), outcome == int(csvexport::Result::Outcome::NotWritten));
    QCOMPARE(shown.folder.readGroup(kGroup), group);
    QVERIFY(!shown.folder.exists(QStringLiteral("Base/Клиенты.csv")));
    // The FIFO is still there and was not replaced by a regular file.
    QVERIFY(QFileInfo(root + QStringLiteral("fifo.csv")).isFile() == false);
    QVERIFY(QFileInfo(root + QStringLiteral("folder.csv")).isDir());
    QCOMPARE(shown.folder.read(QStringLiteral("readonly.csv")), QByteArray("old"));
    // The FIFO and the read-only file are the only plain entries, so the export left no file of
    // its own beside them, not even a partly written one.
    QCOMPARE(QDir(root).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2);  // fifo, readonly
}

void CsvExportTest::groupChangedOnDisk_exportsWhatTheFileHoldsNow()
{
    Shown shown({contact(QStringLiteral("79000000001"), QStringLiteral("Первый"))});
    // Another program rewrites the group, then deletes it.
    groupondisk::rewrite(shown.folder.base(), kGroup,
                         {contact(QStringLiteral("79000000009"), QStringLiteral("Новый"), true)});
    const QString path = shown.folder.path() + QStringLiteral("out.csv");

    // The group is rewritten on disk after startUp. The export reads the file as it is at that
    // moment, not the list the book loaded.
    QCOMPARE(csvexport::exportShownGroup(shown.book, path).outcome, csvexport::Result::Outcome::Written);
    QCOMPARE(readFile(path), kHead + utf8(QStringLiteral("79000000009;Новый;1\r\n")));
    // The export also brings the book's list up to the file's contents.
    QCOMPARE(shown.book.phone(0), QStringLiteral("79000000009"));  // the list shows it too

    QVERIFY(QFile::remove(shown.folder.groupPath(kGroup)));
    const csvexport::Result gone = csvexport::exportShownGroup(shown.book, path);
    // With the group file removed, the export reports GroupGone and gives an error.
    QCOMPARE(gone.outcome, csvexport::Result::Outcome::GroupGone);
    QVERIFY(gone.error.has_value());
    // The earlier export is still intact: a group that is gone writes nothing over the target.
    QCOMPARE(readFile(path), kHead + utf8(QStringLiteral("79000000009;Новый;1\r\n")));
}

void CsvExportTest::importReadsTicksAndDropsGuard_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("contacts");  // phone|fio|tick

    // The tick column is found by its header name. Only the text 1 ticks, so 0, an empty field,
    // another word such as да, and a line too short to reach the column all read as unticked.
    QTest::newRow("ticks by the header's column")
        << utf8(QStringLiteral("Телефон;ФИО;Отмечен\r\n79000000001;Один;1\r\n79000000002;Два;0\r\n"
                               "79000000003;Три;\r\n79000000004;Четыре;да\r\n79000000005;Пять\r\n"))
        << QStringList{QStringLiteral("79000000001|Один|1"), QStringLiteral("79000000002|Два|0"),
                       QStringLiteral("79000000003|Три|0"), QStringLiteral("79000000004|Четыре|0"),
                       QStringLiteral("79000000005|Пять|0")};
    // The column name is matched ignoring case and blanks around it, even when it is quoted and
    // placed first; the value " 1 ", blanks included, still ticks.
    QTest::newRow("column named in other letters, quoted, first")
        << utf8(QStringLiteral("\" отмечен \";Телефон;ФИО\r\n 1 ;79000000001;Один\r\n"))
        << QStringList{QStringLiteral("79000000001|Один|1")};
    // A third column is no part of the name: the import takes the phone's and the name's.
    QTest::newRow("no such column: unticked") << utf8(QStringLiteral("Телефон;ФИО;Метка\r\n79000000001;Один;1\r\n"))
                                              << QStringList{QStringLiteral("79000000001|Один|0")};
    // Without a header no column is known to hold the tick, so the 1 in the third field is not
    // read as one.
    QTest::newRow("no header: nothing read as a tick")
        << utf8(QStringLiteral("79000000001;Один;1\r\n")) << QStringList{QStringLiteral("79000000001|Один|0")};
    // A line too short for the name and the tick still gives a contact, with an empty name and no
    // tick.
    QTest::newRow("a line lacking the column") << utf8(QStringLiteral("Телефон;Отмечен;ФИО\r\n79000000001\r\n"))
                                               << QStringList{QStringLiteral("79000000001||0")};
    // One leading apostrophe is dropped before +, -, = or @, which undoes the export's guard in
    // the phone and the name alike.
    QTest::newRow("guard dropped before + - = @")
        << utf8(QStringLiteral("'+79000000001;'=Один\r\n'-79000000002;'@Два\r\n"))
        << QStringList{QStringLiteral("+79000000001|=Один|0"), QStringLiteral("-79000000002|@Два|0")};
    // Inside quotes the guard is dropped too, and the quoted separator stays part of the name; the
    // third field '+c is not read at all.
    QTest::newRow("guard inside quotes") << utf8(QStringLiteral("79000000001;\"'=a;b\";'+c\r\n"))
                                         << QStringList{QStringLiteral("79000000001|=a;b|0")};
    // An apostrophe on its own, before a letter or digit, or inside a word is kept: only one
    // directly before a formula sign is a guard.
    QTest::newRow("any other apostrophe stays")
        << utf8(QStringLiteral("79000000001;'Один\r\n79000000002;O'Brien\r\n79000000003;'\r\n79000000004;'1=x\r\n"))
        << QStringList{QStringLiteral("79000000001|'Один|0"), QStringLiteral("79000000002|O'Brien|0"),
                       QStringLiteral("79000000003|'|0"), QStringLiteral("79000000004|'1=x|0")};
    // From a run only one apostrophe is dropped, matching the one the export adds: ''=x reads as
    // '=x and '''+y as ''+y.
    QTest::newRow("one apostrophe of a run before a formula's sign")
        << utf8(QStringLiteral("79000000001;''=x\r\n79000000002;'''+y\r\n"))
        << QStringList{QStringLiteral("79000000001|'=x|0"), QStringLiteral("79000000002|''+y|0")};
    QTest::newRow("guard with ticks") << utf8(QStringLiteral("Телефон;ФИО;Отмечен\r\n'+79000000001;'-Один;1\r\n"))
                                      << QStringList{QStringLiteral("+79000000001|-Один|1")};
}

void CsvExportTest::importReadsTicksAndDropsGuard()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, contacts);

    // Each row imports into an empty group, so the list holds only the file's contacts.
    Shown shown({});
    shown.folder.write(QStringLiteral("in.csv"), csv);
    const csvimport::Result result = shown.import(shown.folder.path() + QStringLiteral("in.csv"));

    QCOMPARE(result.outcome, csvimport::Result::Outcome::Imported);
    // Both the book's list and the group file on disk are checked, so the import saved exactly
    // what it shows.
    QCOMPARE(rendered(shown.book.contacts()), contacts);
    QCOMPARE(rendered(groupondisk::read(shown.folder.base(), kGroup)), contacts);
    // The ticked count must equal the rows ending in |1, for example one in the "guard with ticks"
    // row.
    QCOMPARE(shown.book.tickedCount(), contacts.filter(QStringLiteral("|1")).size());
}

// An exported group imported into an empty group gives the same contacts, ticks and
// order: names with the separator, quotes, a formula's first character, Windows-1251's
// own signs, repeated and unusable numbers (imported all, as answered).
void CsvExportTest::roundTrip_givesTheSameContactsAndTicks()
{
    // Each contact exercises one export rule. Phones starting with + or - and names starting with
    // =, @, + or an apostrophe run get the guard, and all of them must come back unchanged.
    const ContactList contacts{
        contact(QStringLiteral("+7 (900) 123-45-67"), QStringLiteral("Иванов; Иван"), true),
        contact(QStringLiteral("89001234568"), QStringLiteral("\"Ромашка\" ООО")),
        contact(QStringLiteral("-79001234569"), QStringLiteral("=СУММ(A1:A9)"), true),
        contact(QStringLiteral("79001234570"), QStringLiteral("@Ёлкин №5 — «вип» € ‰")),
        contact(QStringLiteral("79001234570"), QStringLiteral("+повтор номера"), true),
        contact(QString(), QStringLiteral("без номера")),
        contact(QStringLiteral("79001234571"), QString(), true),
        contact(QStringLiteral("79001234572"), QStringLiteral("O'Brien 'цитата'")),
        contact(QStringLiteral("'+79001234573"), QStringLiteral("'=уже со знаком")),
        contact(QStringLiteral("79001234574"), QStringLiteral("''@два знака")),
    };
    Shown from(contacts);
    const QString path = from.folder.path() + QStringLiteral("out.csv");
    // The export writes UTF-8 with the head line, which is what the import reads below.
    QCOMPARE(csvexport::exportShownGroup(from.book, path).outcome, csvexport::Result::Outcome::Written);

    // A fresh, empty group, so the comparison is with the ten exported contacts alone.
    Shown into({});
    const csvimport::Result result = into.import(path);

    QCOMPARE(result.outcome, csvimport::Result::Outcome::Imported);
    // All ten are taken, the repeated number and the numberless contact included, because the
    // import answers ImportAll.
    QCOMPARE(result.imported, contacts.size());
    QCOMPARE(result.skipped, 1);  // the header
    // The same list from the book and from the group file, in the same order and with the same
    // ticks.
    QCOMPARE(rendered(into.book.contacts()), rendered(contacts));
    QCOMPARE(rendered(groupondisk::read(into.folder.base(), kGroup)), rendered(contacts));
}

// Runs without windows: nothing in these tests makes a widget, so a core application is enough.
QTEST_GUILESS_MAIN(CsvExportTest)
#include "csvexport_test.moc"
