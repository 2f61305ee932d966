/*
 * Tests IniDocument from end to end: parse reads bytes into sections, value and readBool look them
 * up, setValue changes them and serialize writes them back as CRLF text. inifile::read and
 * inifile::write do the same through files in a ProgramFolder, and fileio::saveStreamedAtomically
 * writes a file from pieces. Text that would change how the file reads back must be refused by
 * serialize and by write, leaving the old file in place. Reading refuses anything that is not a
 * regular file before opening it. Code page conversion is checked byte by byte.
 */
#include "base/inidocument.h"
#include "base/codepage.h"
#include "base/fileerror.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/programfolder.h"

#include <QTest>

#include <sys/stat.h>

using Value = std::optional<QByteArray>;
// Registers std::optional<QByteArray> so a test column can hold a present, empty or absent value.
Q_DECLARE_METATYPE(Value)

class IniDocumentTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookup_data();
    void lookup();
    void roundTrip_data();
    void roundTrip();
    void setValue_data();
    void setValue();
    void readBool_data();
    void readBool();
    void iniToInt_data();
    void iniToInt();
    void codePage();
    void unsafeText_refusedAndFileKept_data();
    void unsafeText_refusedAndFileKept();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void streamedWrite_piecesOrNothing_data();
    void streamedWrite_piecesOrNothing();
};

void IniDocumentTest::lookup_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<Value>("expected");

    QTest::newRow("plain") << QByteArray("[1]\r\nTelefon=123\r\n") << QByteArray("1") << QByteArray("Telefon")
                           << Value("123");
    // Section names and keys are trimmed and matched without regard to case; the value is trimmed
    // at both ends while its inner blank stays.
    QTest::newRow("case and blanks") << QByteArray("[ 1 ]\r\n  telefon  =  555 12  \r\n") << QByteArray("1")
                                     << QByteArray("TELEFON") << Value("555 12");
    // Names given in the code page's bytes are matched by their upper case too, so "ключ" finds
    // "Ключ".
    QTest::newRow("cyrillic names match by upper case")
        << codepage::fromUnicode(QStringLiteral("[Группа]\nКлюч=да\n"))
        << codepage::fromUnicode(QStringLiteral("ГРУППА")) << codepage::fromUnicode(QStringLiteral("ключ"))
        << Value(codepage::fromUnicode(QStringLiteral("да")));
    // Only the first '=' splits the key from its value; the rest stay in the value.
    QTest::newRow("first = divides") << QByteArray("[1]\nFio=a=b=c\n") << QByteArray("1") << QByteArray("Fio")
                                     << Value("a=b=c");
    // When a section name repeats, the last section of that name answers, whatever section stands
    // between.
    QTest::newRow("last section of a name wins") << QByteArray("[1]\nFio=first\n[2]\nFio=x\n[1]\nFio=second\n")
                                                 << QByteArray("1") << QByteArray("Fio") << Value("second");
    QTest::newRow("last entry of a name wins")
        << QByteArray("[1]\nFio=a\nFIO=b\n") << QByteArray("1") << QByteArray("fio") << Value("b");
    QTest::newRow("missing key") << QByteArray("[1]\nFio=a\n") << QByteArray("1") << QByteArray("Telefon") << Value();
    QTest::newRow("missing section") << QByteArray("[1]\nFio=a\n") << QByteArray("2") << QByteArray("Fio") << Value();
    QTest::newRow("empty value") << QByteArray("[1]\nFio=\n") << QByteArray("1") << QByteArray("Fio") << Value("");
    QTest::newRow("lone CR line ends") << QByteArray("[1]\rFio=a\rTelefon=b") << QByteArray("1")
                                       << QByteArray("Telefon") << Value("b");
    // The explicit length 21 keeps the NUL: "[1]\n" is 4 bytes, "Fio=a\n" 6, the NUL 1 and
    // "Telefon=b\n" 10, and nothing after the NUL is read.
    QTest::newRow("NUL ends the text") << QByteArray("[1]\nFio=a\n\0Telefon=b\n", 21) << QByteArray("1")
                                       << QByteArray("Telefon") << Value();
    // A line starting with ';' is a comment and no entry, so even a key spelled ";Fio" is not
    // found.
    QTest::newRow("comment skipped") << QByteArray("[1]\n;Fio=a\n") << QByteArray("1") << QByteArray(";Fio") << Value();
    QTest::newRow("lines before the first section dropped")
        << QByteArray("Fio=a\n[1]\n") << QByteArray("1") << QByteArray("Fio") << Value();
    // A tab and byte 0x01 are trimmed just as blanks are, on header lines and entry lines alike.
    QTest::newRow("tabs and control bytes trimmed")
        << QByteArray("\t[1]\x01\n\tFio\t=\tx\t\n") << QByteArray("1") << QByteArray("Fio") << Value("x");
}

void IniDocumentTest::lookup()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(Value, expected);
    QCOMPARE(IniDocument::parse(text).value(section, key), expected);
}

void IniDocumentTest::roundTrip_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("saved");

    // Serialize writes CRLF line ends and a blank line after each section; comments, blank lines
    // and lines before the first header are dropped.
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("only blanks and comments") << QByteArray("; note\r\n\r\n  \r\n") << QByteArray();
    // A header with no entries still gets its blank line after it.
    QTest::newRow("header only") << QByteArray("[1]") << QByteArray("[1]\r\n\r\n");
    QTest::newRow("comments, blanks and preamble dropped")
        << QByteArray("junk\n[1]\n; c\n\n Telefon = 1 \nFio=A\n[2]\nChecked=1")
        << QByteArray("[1]\r\nTelefon=1\r\nFio=A\r\n\r\n[2]\r\nChecked=1\r\n\r\n");
    // A line with no '=' is kept, trimmed, as it stands.
    QTest::newRow("line without = kept") << QByteArray("[1]\n  just text  \n")
                                         << QByteArray("[1]\r\njust text\r\n\r\n");
    QTest::newRow("repeated sections kept")
        << QByteArray("[1]\nA=1\n[1]\nA=2\n") << QByteArray("[1]\r\nA=1\r\n\r\n[1]\r\nA=2\r\n\r\n");
    QTest::newRow("section name trimmed inside brackets") << QByteArray("[  a b  ]\n") << QByteArray("[a b]\r\n\r\n");
    QTest::newRow("bytes outside ASCII unchanged")
        << QByteArray("[1]\nFio=\x98\xff\xc0\n") << QByteArray("[1]\r\nFio=\x98\xff\xc0\r\n\r\n");
    // A lone "[" is no header; standing before the first section, it is dropped.
    QTest::newRow("bracket alone is no header") << QByteArray("[\n[1]\nA=1\n") << QByteArray("[1]\r\nA=1\r\n\r\n");
    // Read as an entry whose name starts with "[": written back the same way.
    QTest::newRow("entry starting with a bracket")
        << QByteArray("[1]\n[a=1\n[b=c]d\n") << QByteArray("[1]\r\n[a=1\r\n[b=c]d\r\n\r\n");
}

void IniDocumentTest::roundTrip()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, saved);
    const QByteArray once = IniDocument::parse(text).serialize();
    QCOMPARE(once, saved);
    // Serialized output must read back and serialize to the same bytes, so saving twice changes
    // nothing.
    QCOMPARE(IniDocument::parse(once).serialize(), once);
}

void IniDocumentTest::setValue_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("saved");

    // Key "b" matches "B" without regard to case; the value changes in place and the stored key
    // keeps its spelling "B".
    QTest::newRow("replaced where it stands") << QByteArray("[1]\nA=1\nB=2\nC=3\n") << QByteArray("1")
                                              << QByteArray("b") << QByteArray("[1]\r\nA=1\r\nB=v\r\nC=3\r\n\r\n");
    // A new key goes at the end of its own section, ahead of the section that follows.
    QTest::newRow("missing key appended to its section")
        << QByteArray("[1]\nA=1\n[2]\nA=2\n") << QByteArray("1") << QByteArray("Z")
        << QByteArray("[1]\r\nA=1\r\nZ=v\r\n\r\n[2]\r\nA=2\r\n\r\n");
    // A section that is missing is added at the end of the file.
    QTest::newRow("missing section appended") << QByteArray("[1]\nA=1\n") << QByteArray("7") << QByteArray("Z")
                                              << QByteArray("[1]\r\nA=1\r\n\r\n[7]\r\nZ=v\r\n\r\n");
    // Of two sections named "1", only the last is changed, the one that lookup reads.
    QTest::newRow("last of repeated sections changed")
        << QByteArray("[1]\nA=1\n[1]\nA=2\n") << QByteArray("1") << QByteArray("A")
        << QByteArray("[1]\r\nA=1\r\n\r\n[1]\r\nA=v\r\n\r\n");
}

void IniDocumentTest::setValue()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, saved);
    IniDocument doc = IniDocument::parse(text);
    doc.setValue(section, key, "v");
    QCOMPARE(doc.serialize(), saved);
    // The new value reads back through the same lookup.
    QCOMPARE(doc.value(section, key), Value("v"));
}

void IniDocumentTest::readBool_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("expected");
    // Any integer other than 0 is true, -1 and hex "$1" included.
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("2") << QByteArray("2") << true;
    QTest::newRow("-1") << QByteArray("-1") << true;
    // Text that is not a number gives false, which is also the default passed below.
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("word") << QByteArray("yes") << false;
    QTest::newRow("hex") << QByteArray("$1") << true;
}

void IniDocumentTest::readBool()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, expected);
    const IniDocument doc = IniDocument::parse("[1]\nChecked=" + value + "\n");
    QCOMPARE(doc.readBool("1", "Checked", false), expected);
}

void IniDocumentTest::iniToInt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<std::optional<qint32>>("expected");
    using I = std::optional<qint32>;
    QTest::newRow("decimal") << QByteArray("8080") << I(8080);
    // 0x1F90 = 4096 + 15·256 + 9·16 = 8080; "$" is a second prefix for hex.
    QTest::newRow("0x") << QByteArray("0x1F90") << I(8080);
    QTest::newRow("$") << QByteArray("$1f90") << I(8080);
    QTest::newRow("plus") << QByteArray("+5") << I(5);
    QTest::newRow("minus") << QByteArray("-5") << I(-5);
    QTest::newRow("max") << QByteArray("2147483647") << I(2147483647);
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int, so negating
    // it would not give a qint32.
    QTest::newRow("min") << QByteArray("-2147483648") << I(-2147483647 - 1);
    // One past the qint32 maximum gives no value at all rather than a wrapped one.
    QTest::newRow("too big") << QByteArray("2147483648") << I();
    QTest::newRow("far too big") << QByteArray("99999999999999999999999") << I();
    QTest::newRow("empty") << QByteArray("") << I();
    QTest::newRow("sign alone") << QByteArray("-") << I();
    QTest::newRow("word") << QByteArray("abc") << I();
    QTest::newRow("trailing junk") << QByteArray("12a") << I();
    // A blank inside the digits makes the whole text invalid, just as trailing letters do.
    QTest::newRow("inner blank") << QByteArray("1 2") << I();
}

void IniDocumentTest::iniToInt()
{
    QFETCH(QByteArray, text);
    QFETCH(std::optional<qint32>, expected);
    QCOMPARE(::iniToInt(text), expected);
}

void IniDocumentTest::codePage()
{
    // Every one of the 256 bytes must survive a trip to Unicode and back unchanged.
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        QCOMPARE(codepage::fromUnicode(codepage::toUnicode(one)), one);
    }
    // A character the code page can't hold becomes '?'; the emoji, a surrogate pair, also gives a
    // single '?'.
    QCOMPARE(codepage::fromUnicode(QStringLiteral("Иван é 😀 ü")),
             codepage::fromUnicode(QStringLiteral("Иван")) + " ? ? ?");
    QCOMPARE(codepage::toUnicode(QByteArray("\xC0\xFF\xA8\xB8\xB9")), QStringLiteral("АяЁё№"));
}

// Each row would turn one entry into text that reads back differently: line breaks or a NUL start
// new lines, '=' moves the split of key and value, and a leading '[' or ';' turns the line into a
// header or a comment.
void IniDocumentTest::unsafeText_refusedAndFileKept_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    // A pasted name "Ivan", LF, "[1]", LF, "Telefon=666" would add a section [1] that
    // masks the real contact 1.
    QTest::newRow("LF in a value") << QByteArray("2") << QByteArray("Fio") << QByteArray("Ivan\n[1]\nTelefon=666");
    QTest::newRow("CR in a value") << QByteArray("2") << QByteArray("Telefon") << QByteArray("7\r[1]");
    QTest::newRow("NUL in a value") << QByteArray("2") << QByteArray("Fio") << QByteArray("a\0b", 3);
    QTest::newRow("LF in a section name") << QByteArray("2]\n[1") << QByteArray("Fio") << QByteArray("x");
    QTest::newRow("CR LF in a key") << QByteArray("2") << QByteArray("A\r\nTelefon") << QByteArray("x");
    QTest::newRow("= in a key") << QByteArray("2") << QByteArray("Telefon=666") << QByteArray("x");
    // Written, the line would be " [1=]"; trimmed on reading, that becomes "[1=]", which reads as
    // a section header.
    QTest::newRow("key that opens a section") << QByteArray("2") << QByteArray(" [1") << QByteArray("]");
    QTest::newRow("key that is a comment") << QByteArray("2") << QByteArray(";Fio") << QByteArray("x");
}

void IniDocumentTest::unsafeText_refusedAndFileKept()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    ProgramFolder folder;
    const QByteArray before("[1]\r\nTelefon=111\r\nFio=A\r\n\r\n");
    folder.write(QStringLiteral("g.ini"), before);
    const QString path = folder.path() + QStringLiteral("g.ini");

    // setValue accepts the unsafe text; the refusal comes only when the document is serialized or
    // written.
    IniDocument doc = inifile::read(path);
    doc.setValue(section, key, value);
    QVERIFY_THROWS_EXCEPTION(IniDocument::UnsafeText, doc.serialize());
    QVERIFY_THROWS_EXCEPTION(FileError, inifile::write(path, doc));
    // After the refused write the file keeps its old bytes exactly.
    QCOMPARE(folder.read(QStringLiteral("g.ini")), before);
    // And no temporary file is left in the folder beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("g.ini")});  // no leftovers
}

void IniDocumentTest::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("readable");  // false: FileError
    QTest::addColumn<int>("sections");   // when readable
    QTest::newRow("regular file") << "file" << true << 1;
    QTest::newRow("link to a regular file") << "link to file" << true << 1;
    // Read up to its first NUL byte, a block or so: never the whole 100 GiB.
    QTest::newRow("sparse 100 GiB file, text then NUL") << "sparse" << true << 1;
    // A missing file, and a link pointing nowhere, read as an empty document with no sections
    // rather than as an error.
    QTest::newRow("missing") << "missing" << true << 0;
    QTest::newRow("dangling link") << "dangling link" << true << 0;
    QTest::newRow("FIFO") << "fifo" << false << 0;
    QTest::newRow("link to /dev/zero") << "link to /dev/zero" << false << 0;
    QTest::newRow("folder") << "folder" << false << 0;
}

void IniDocumentTest::onlyRegularFilesAreRead()
{
    QFETCH(QString, kind);
    QFETCH(bool, readable);
    QFETCH(int, sections);
    ProgramFolder folder;
    // real.ini is the target for the "link to file" row; the other rows ignore it.
    folder.write(QStringLiteral("real.ini"), "[Settings]\r\nKey=k\r\n");
    const QString path = folder.path() + QStringLiteral("Settings.ini");
    if (kind == QLatin1String("file"))
        folder.write(QStringLiteral("Settings.ini"), "[Settings]\r\nKey=k\r\n");
    else if (kind == QLatin1String("link to file"))
        QVERIFY(QFile::link(folder.path() + QStringLiteral("real.ini"), path));
    else if (kind == QLatin1String("dangling link"))
        QVERIFY(QFile::link(folder.path() + QStringLiteral("gone.ini"), path));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("link to /dev/zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("sparse")) {
        folder.write(QStringLiteral("Settings.ini"), "[Settings]\r\nKey=k\r\n");
        QFile sparse(path);
        QVERIFY(sparse.open(QIODevice::ReadWrite));
        // qint64(100) << 30 is 100 GiB; resize extends the file past its text with zero bytes, and
        // the test is skipped where the file system refuses.
        if (!sparse.resize(qint64(100) << 30))
            QSKIP("the file system holds no sparse file of 100 GiB");
    }

    // Never opened when it is no regular file: a FIFO would block here for good and
    // /dev/zero would read until memory runs out.
    if (!readable) {
        QVERIFY_THROWS_EXCEPTION(FileError, inifile::read(path));
        return;
    }
    // Only the [Settings] section is counted, for the file, the link to it and the sparse file
    // alike.
    QCOMPARE(inifile::read(path).sectionCount(), sections);
}

void IniDocumentTest::streamedWrite_piecesOrNothing_data()
{
    QTest::addColumn<QString>("failure");  // "", "full disk" or "throw"
    QTest::newRow("written whole") << QString();
    QTest::newRow("disk full after the first piece") << QStringLiteral("full disk");
    QTest::newRow("producer throws after the first piece") << QStringLiteral("throw");
}

// The pieces end up one after another in the file; a piece that can't be written stops
// the producer and a throw passes on, and either way the old file stays whole, with no
// temporary file left beside it.
void IniDocumentTest::streamedWrite_piecesOrNothing()
{
    QFETCH(QString, failure);
    ProgramFolder folder;
    folder.write(QStringLiteral("out.csv"), "old");
    const QString path = folder.path() + QStringLiteral("out.csv");
    const QByteArray piece(4096, 'x');
    QList<bool> taken;
    // The producer offers up to three pieces, records whether the sink took each one and stops at
    // the first refusal; in "throw" mode it throws after the first piece is taken.
    const auto produce = [&](const fileio::Sink& sink) {
        for (int i = 0; i < 3; ++i) {
            taken.append(sink(piece));
            if (!taken.last())
                return;
            if (failure == QLatin1String("throw"))
                throw std::runtime_error("producer failed");
        }
    };

    if (failure.isEmpty()) {
        // With nothing failing, all three pieces go in, one after another.
        fileio::saveStreamedAtomically(path, produce);
        QCOMPARE(folder.read(QStringLiteral("out.csv")), piece + piece + piece);
        QCOMPARE(taken, (QList<bool>{true, true, true}));
        return;
    }
    if (failure == QLatin1String("full disk")) {
        // The limit is 4096 + 10 bytes: the first piece fits, and the second would take the file
        // to 8192 bytes, so the sink refuses it.
        const FileSizeLimit limit(piece.size() + 10);
        QVERIFY(limit.ok());
        // The refused piece ends in a FileError from the save, after the producer has returned.
        QVERIFY_THROWS_EXCEPTION(FileError, fileio::saveStreamedAtomically(path, produce));
        QCOMPARE(taken, (QList<bool>{true, false}));
    } else {
        // The producer's own exception reaches the caller as it was thrown.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, fileio::saveStreamedAtomically(path, produce));
        QCOMPARE(taken, QList<bool>{true});
    }
    // Either way the file still holds "old".
    QCOMPARE(folder.read(QStringLiteral("out.csv")), QByteArray("old"));
    // And only out.csv is in the folder, with no temporary file left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.csv")});
}

QTEST_GUILESS_MAIN(IniDocumentTest)
#include "inidocument_test.moc"
