/*
 * Tests for the stop list of phone numbers. It covers reading the list file, splitting each line
 * into number, key and note, and matching the written forms of one number. It also covers adding
 * and removing entries without disturbing the rest of the file, the checks a run makes before
 * sending, search, and the Russian count text. Each case works in a freshly emptied temporary
 * folder, and `path()` names the list file inside it. Data-driven cases fill rows in a `_data`
 * slot, and the matching slot reads them with `QFETCH`.
 */
#include "settings/stoplist.h"

#include "mailing/runstoplist.h"

#include "tests/support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Writes the exact bytes, replacing any earlier content. Other cases rely on this: a rewrite of
// the same size still counts as a change.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A file that cannot be opened reads as an empty array, so comparing a missing file against an
// empty one passes.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the list's order, so a comparison checks order as well as content.
QStringList numbersOf(const QList<stoplist::Entry>& entries)
{
    QStringList numbers;
    for (const stoplist::Entry& e : entries)
        numbers.append(e.number);
    return numbers;
}

}  // namespace

// The `QTemporaryDir` member lives for the whole run; `init()` empties it before every case.
class StopListTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The list file sits directly in the temporary folder under the name the stop-list code itself
    // uses.
    QString path() const { return m_dir.filePath(stoplist::kFileName); }

private Q_SLOTS:
    // Qt's test mode points `QStandardPaths` at test locations, so nothing lands among the user's
    // real settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // A fresh folder for each case: a folder or FIFO of one case never meets the next.
        QDir(m_dir.path()).removeRecursively();
        // Recreates the folder that `removeRecursively` just deleted; without this, every write in
        // the next case would fail.
        QDir().mkpath(m_dir.path());
    }

    // Only the file name changes; the folder of the settings file is kept.
    void besideSettings() { QCOMPARE(stoplist::pathBeside("/a/b/Settings.ini"), QStringLiteral("/a/b/StopList.txt")); }

    void read_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("numbers");
        // Rows that should read successfully carry an empty failure, so the column alone decides
        // which branch of `read()` is expected.
        QTest::addColumn<QString>("failure");  // part of the reason; empty: read
        const QString none;
        // A missing file is not an error: it means nobody has opted out yet.
        QTest::newRow("missing file: empty list") << false << QByteArray() << QStringList() << none;
        QTest::newRow("empty file") << true << QByteArray() << QStringList() << none;
        // Comment lines, blank lines, lines of spaces and a line of dashes add no entry. A `#`
        // after a number starts a comment that is not part of the number.
        QTest::newRow("comments, blanks and separators")
            << true
            << QByteArray(
                   "# opted out by phone\n  8 916 111-22-33 # \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\n\n"
                   "+7 (900) 123-45-67\n   \n---\n")
            << QStringList{"8 916 111-22-33", "+7 (900) 123-45-67"} << none;
        // A CRLF pair counts as a single break, and the last line needs no break of its own.
        QTest::newRow("CRLF, no break at the end")
            << true << QByteArray("79161112233\r\n79001234567") << QStringList{"79161112233", "79001234567"} << none;
        // A CR on its own also ends a line, so both numbers come out separately.
        QTest::newRow("lone CR breaks") << true << QByteArray("79161112233\r79001234567\r")
                                        << QStringList{"79161112233", "79001234567"} << none;
        // The mark is dropped, so the first number does not start with three stray bytes.
        QTest::newRow("UTF-8 byte-order mark") << true
                                               << QByteArray(
                                                      "\xEF\xBB\xBF"
                                                      "89161112233\n")
                                               << QStringList{"89161112233"} << none;
        // The size 26 is the 2-byte mark plus 12 characters of 2 bytes each. It must be given
        // explicitly, because the literal is full of NUL bytes.
        QTest::newRow("UTF-16 LE with its mark") << true
                                                 << QByteArray(
                                                        "\xFF\xFE"
                                                        "8\0009\0001\0006\0001\0001\0001\0002\0002\0003\0003\000\n\000",
                                                        26)
                                                 << QStringList{"89161112233"} << none;
        // A Windows-1251 comment: no guess is made about what else the file holds.
        QTest::newRow("bytes that are not UTF-8")
            << true << QByteArray("89161112233\n# \xC8\xE2\xE0\xED\xEE\xE2\n79001234567\n") << QStringList()
            << QStringLiteral("Строка 2 не является текстом UTF-8");
        QTest::newRow("a NUL byte") << true << QByteArray("89161112233\n7900\0001234567\n", 25) << QStringList()
                                    << QStringLiteral("Строка 2 не является текстом UTF-8");
        // The 5 bytes are the mark plus three bytes, which cannot form whole UTF-16 units, so the
        // read fails with a reason naming UTF-16.
        QTest::newRow("UTF-16 mark, odd length") << true
                                                 << QByteArray(
                                                        "\xFF\xFE"
                                                        "8\0009",
                                                        5)
                                                 << QStringList() << QStringLiteral("UTF-16");
    }
    void read()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, numbers);
        QFETCH(QString, failure);
        // When the row says the file does not exist, nothing is written, because `init()` left the
        // folder empty.
        if (exists)
            writeFile(path(), bytes);
        try {
            const stoplist::List list = stoplist::read(path());
            // Reaching this line means the read succeeded, which is correct only for rows with an
            // empty failure.
            QVERIFY2(failure.isEmpty(), "read a file that should fail");
            QCOMPARE(numbersOf(list.entries()), numbers);
        } catch (const FileError& e) {
            // The reason is passed as the message, so an unexpected failure shows why it happened.
            QVERIFY2(!failure.isEmpty(), qPrintable(e.reason()));
            QVERIFY2(e.reason().contains(failure), qPrintable(e.reason()));
            QCOMPARE(e.path(), path());
            // The text shown to the user must name the file, so they know which file to fix.
            QVERIFY(stoplist::cannotReadText(e).contains(path()));
        }
    }

    // A path that holds no readable file fails, never blocks and never reads as empty.
    void notAFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("too large") << "large";
        QTest::newRow("link to nothing") << "dangling";
    }
    void notAFile()
    {
        QFETCH(QString, kind);
        // Each kind puts something at the list path that cannot be read as text, and the reader
        // must reject it without hanging on the FIFO.
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path()));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
        else if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(m_dir.filePath("unmounted/StopList.txt"), path()));
        else
            writeFile(path(), QByteArray(stoplist::kMaxBytes + 1, '1'));
        QVERIFY_THROWS_EXCEPTION(FileError, stoplist::read(path()));
        // A change fails too, and leaves what is there.
        QVERIFY_THROWS_EXCEPTION(FileError, stoplist::add(path(), {"89161112233"}));
        // A dangling link makes `exists()` false, because it follows the link. `isSymLink()` shows
        // the link itself is still there after the failed change.
        QVERIFY(QFileInfo(path()).exists() || QFileInfo(path()).isSymLink());
    }

    // What a run takes when it starts: the keys, or why the list can't be read.
    void whatARunTakes()
    {
        const QString settings = m_dir.filePath(QStringLiteral("Settings.ini"));
        // Settings.ini is never created: only its folder matters, because the list is looked up
        // beside it.
        StoppedNumbers stopped = stoppedNumbers(settings);
        QVERIFY(stopped.failure.isEmpty());
        // With no list file, there is no failure and no keys.
        QVERIFY(!stopped.keys.contains(u"79161112233"));

        writeFile(path(), "8 916 111-22-33\n");
        stopped = stoppedNumbers(settings);
        QVERIFY(stopped.failure.isEmpty());
        // The key is normalized: the written form "8 916 111-22-33" is found as "79161112233".
        QVERIFY(stopped.keys.contains(u"79161112233"));

        QFile::remove(path());
        // A folder at the list path makes the list unreadable. The run gets a failure text that
        // names the path instead of an exception.
        QVERIFY(QDir().mkdir(path()));
        stopped = stoppedNumbers(settings);
        QVERIFY2(stopped.failure.contains(path()), qPrintable(stopped.failure));
    }

    // A line that begins with a phone is that phone and a note; the date in a note never
    // joins the number, and a line with no phone in front is matched whole.
    void noteAfterANumber_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("note");
        // An 11-digit number starting with 8 gets the key 79164445566, and the digits of the date
        // stay in the note.
        QTest::newRow("a date in the note") << QStringLiteral("89164445566 2024-05-01 звонил") << "89164445566"
                                            << "79164445566" << QStringLiteral("2024-05-01 звонил");
        QTest::newRow("written with separators") << QStringLiteral("8 (916) 444-55-66 Иван") << "8 (916) 444-55-66"
                                                 << "79164445566" << QStringLiteral("Иван");
        QTest::newRow("no phone in front")
            << QStringLiteral("Иванов") << QStringLiteral("Иванов") << QStringLiteral("Иванов") << QString();
        // The note and the `#` comment are joined by one space into a single note.
        QTest::newRow("note and comment") << QStringLiteral("89164445566 просил не писать # с сайта") << "89164445566"
                                          << "79164445566" << QStringLiteral("просил не писать с сайта");
        QTest::newRow("tab before the note") << QStringLiteral("+7 916 444 55 66\tИван") << "+7 916 444 55 66"
                                             << "79164445566" << QStringLiteral("Иван");
        // Ten digits get a 7 in front, giving the same key as the 8 and +7 forms.
        QTest::newRow("ten digits") << QStringLiteral("9164445566 звонил") << "9164445566"
                                    << "79164445566" << QStringLiteral("звонил");
        QTest::newRow("another country's number") << QStringLiteral("+44 20 7946 0958 Лондон") << "+44 20 7946 0958"
                                                  << "442079460958" << QStringLiteral("Лондон");
        // Twelve digits are not a Russian mobile number, so the key keeps the digits as written.
        QTest::newRow("twelve digits stay whole") << QStringLiteral("891644455667 звонил") << "891644455667"
                                                  << "891644455667" << QStringLiteral("звонил");
    }
    void noteAfterANumber()
    {
        QFETCH(QString, line);
        QFETCH(QString, number);
        QFETCH(QString, key);
        QFETCH(QString, note);
        // A newline is appended so the line parses as a complete line of a file.
        const stoplist::List list = stoplist::List::parse(line + QLatin1Char('\n'));
        QCOMPARE(list.entries().size(), 1);
        QCOMPARE(list.entries()[0].number, number);
        QCOMPARE(list.entries()[0].key, key);
        QCOMPARE(list.entries()[0].comment, note);
        // The line stops the number however it is written, and is removed by it.
        QVERIFY(list.contains(number));
        stoplist::List changed = list;
        // Removing by the normalized key takes out the whole line, note and all. The list's text
        // becomes empty, with no leftover break.
        QCOMPARE(changed.removeKeys({key}), 1);
        QVERIFY(changed.text().isEmpty());
    }

    // Each send of a run finds the list as the file holds it then.
    void eachSendFindsTheListAsItIsNow()
    {
        RunStopList list(m_dir.filePath(QStringLiteral("Settings.ini")));
        const QString phone = QStringLiteral("+7 916 444-55-66");
        QVERIFY(!list.check(phone).stopped);
        // The checker has already run once while the file was missing; this check must see the new
        // file anyway.
        writeFile(path(), "89164445566 просил не писать\n");
        QVERIFY(list.check(phone).stopped);
        QVERIFY(!list.check(QStringLiteral("79001234567")).stopped);
        // Rewritten in place, with the same size: its stamp still differs.
        writeFile(path(), "89001234567 просил не писать\n");
        QVERIFY(!list.check(phone).stopped);
        QVERIFY(list.check(QStringLiteral("79001234567")).stopped);
        writeFile(path(), "89164445566\n\xC8\xE2\n");
        const StopCheck unreadable = list.check(phone);
        QVERIFY2(unreadable.failure.contains(path()), qPrintable(unreadable.failure));
        QVERIFY(!unreadable.stopped);
        // A second check reports the failure again rather than keeping an earlier good list.
        QVERIFY(!list.check(phone).failure.isEmpty());
        QFile::remove(path());
        // A deleted file means no list: no failure and nothing stopped.
        const StopCheck gone = list.check(phone);
        QVERIFY(gone.failure.isEmpty());
        QVERIFY(!gone.stopped);
    }

    void formsOfOneNumberMatch_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("+7 with separators") << "+7 (916) 111-22-33" << true;
        QTest::newRow("7, digits only") << "79161112233" << true;
        QTest::newRow("8, spaces") << "8 916 111 22 33" << true;
        QTest::newRow("ten digits") << "9161112233" << true;
        QTest::newRow("another number") << "79161112234" << false;
        // A leading 8 is only read as the Russian trunk prefix without a plus, so "+8 ..." gets a
        // different key.
        QTest::newRow("+8 is no Russian number") << "+8 916 111 22 33" << false;
        // A line that is not a phone number matches only text written exactly the same way.
        QTest::newRow("a non-number written so") << "Иванов" << true;
        QTest::newRow("a non-number written otherwise") << "Петров" << false;
    }
    void formsOfOneNumberMatch()
    {
        QFETCH(QString, phone);
        QFETCH(bool, stopped);
        writeFile(path(), "8(916)111-22-33 # asked on 2026-12-01\nИванов\n");
        const stoplist::List list = stoplist::read(path());
        QCOMPARE(list.contains(phone), stopped);
        // `contains` and a lookup of `phonekey::key` in `keys()` must agree for every row.
        QCOMPARE(list.keys().contains(phonekey::key(phone)), stopped);
    }

    // Lines of the file other than the changed ones stay byte for byte, its line breaks
    // and byte-order mark too.
    void changesKeepTheRestOfTheFile()
    {
        // The file has a byte-order mark, CRLF breaks, a blank line, a line without a number and
        // no final break, so every part that must survive is present.
        const QByteArray start =
            "\xEF\xBB\xBF# Отказались\r\n8 916 111-22-33 # звонил\r\n\r\nзаметка без номера # ?\r\n"
            "+7 900 123-45-67";
        writeFile(path(), start);

        // Worked result: "79161112233" is already in the file, and the trimmed "+7 (901)
        // 000-00-01" is new. "89010000001" has the same key as that new number, so it counts as
        // already present. The empty string, "12#3" and "a\nb" are unusable.
        const stoplist::Added added =
            stoplist::add(path(), {"79161112233", " +7 (901) 000-00-01 ", "89010000001", "", "12#3", "a\nb"});
        QCOMPARE(added.added, 1);
        QCOMPARE(added.already, 2);
        QCOMPARE(added.unusable, 3);
        // The missing final break is added before the new line. The new line uses the file's own
        // CRLF break.
        QCOMPARE(readFile(path()), start + "\r\n+7 (901) 000-00-01\r\n");

        // The two keys remove the "8 916 111-22-33" line and the line just added; the break added
        // before it stays.
        QCOMPARE(stoplist::removeKeys(path(), {phonekey::key(u"89161112233"), phonekey::key(u"+79010000001")}), 2);
        QCOMPARE(readFile(path()),
                 QByteArray("\xEF\xBB\xBF# Отказались\r\n\r\nзаметка без номера # ?\r\n+7 900 123-45-67\r\n"));
        // Nothing to change: nothing written.
        QCOMPARE(stoplist::removeKeys(path(), {"70000000000"}), 0);
        // The key 79001234567 matches the existing "+7 900 123-45-67", so nothing is added.
        QCOMPARE(stoplist::add(path(), {"89001234567"}).added, 0);
    }

    void addToMissingFile()
    {
        // Both forms have one key, so only the first is written. A new file gets LF breaks and no
        // byte-order mark.
        QCOMPARE(stoplist::add(path(), {"89161112233", "8 916 111 22 33"}).added, 1);
        QCOMPARE(readFile(path()), QByteArray("89161112233\n"));
    }

    // Each change starts from the file as it is now: a line written meanwhile by hand or
    // by another copy of the program survives.
    void changesReadTheFileAgain()
    {
        writeFile(path(), "79161112233\n");
        // This snapshot is never used for the changes below; each change reads the file again.
        const stoplist::List seen = stoplist::read(path());
        QCOMPARE(seen.size(), 1);
        writeFile(path(), "79161112233\n79001234567 # другой копией\n");
        QCOMPARE(stoplist::add(path(), {"79990000000"}).added, 1);
        QCOMPARE(stoplist::removeKeys(path(), {"79161112233"}), 1);
        // The line added by the other copy stays, and the new number goes after it.
        QCOMPARE(readFile(path()), QByteArray("79001234567 # другой копией\n79990000000\n"));
    }

    // A write that fails (a full disk) leaves the old file whole and says so.
    void failedWriteKeepsTheOldFile()
    {
        const QByteArray old = "79161112233\n";
        writeFile(path(), old);
        QStringList many;
        // Each number is "7900" followed by 7 zero-padded digits, for example 79000000005 when i
        // is 5. About 12,000 bytes in all, far past the 1000-byte limit.
        for (int i = 0; i < 1000; ++i)
            many.append(QStringLiteral("7900%1").arg(i, 7, 10, QLatin1Char('0')));
        {
            // The braces end the limit's lifetime before the file is read back below.
            FileSizeLimit limit(1000);
            QVERIFY(limit.ok());
            QVERIFY_THROWS_EXCEPTION(FileError, stoplist::add(path(), many));
        }
        QCOMPARE(readFile(path()), old);
        // Hidden files are listed too, so a temporary file left behind by the failed write would
        // show up here.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{stoplist::kFileName});
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        // An empty query returns every entry in file order.
        QTest::newRow("empty: all") << "" << QStringList{"+7 (916) 111-22-33", "8 900 123 45 67", "+44 20 7946 0000"};
        // The leading 8 of the query is read as 7, so it matches the +7 number's key prefix 7916.
        QTest::newRow("8 finds a +7 number") << "8916" << QStringList{"+7 (916) 111-22-33"};
        // Separators in the query are dropped, and "900" is matched inside the digits.
        QTest::newRow("9 finds both forms") << "9 00" << QStringList{"8 900 123 45 67"};
        QTest::newRow("digits inside") << "12345" << QStringList{"8 900 123 45 67"};
        QTest::newRow("written with separators") << "111-22" << QStringList{"+7 (916) 111-22-33"};
        QTest::newRow("foreign by digits") << "+44 20" << QStringList{"+44 20 7946 0000"};
        // Case is ignored, and "иВАН" is found in the comment "Иванов".
        QTest::newRow("comment, any case") << "иВАН" << QStringList{"8 900 123 45 67"};
        QTest::newRow("nothing") << "79990" << QStringList();
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        const stoplist::List list =
            stoplist::List::parse(QStringLiteral("+7 (916) 111-22-33\n8 900 123 45 67 # Иванов\n+44 20 7946 0000\n"));
        QCOMPARE(numbersOf(list.search(text)), found);
    }

    void numbersText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // Counts of 0, 11 and 14 take the same form. So do 11 and 14, even though they end in 1
        // and 4.
        QTest::newRow("0") << 0 << "0 номеров";
        QTest::newRow("1") << 1 << "1 номер";
        QTest::newRow("3") << 3 << "3 номера";
        QTest::newRow("11") << 11 << "11 номеров";
        QTest::newRow("14") << 14 << "14 номеров";
        // 21 takes the same form as 1, while 102 takes the same form as 3.
        QTest::newRow("21") << 21 << "21 номер";
        QTest::newRow("102") << 102 << "102 номера";
    }
    void numbersText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(stoplist::numbersText(count), text);
    }
};

// The cases run under a console application with no GUI. The `.moc` include is needed because the
// `Q_OBJECT` class is declared in this `.cpp` file.
QTEST_GUILESS_MAIN(StopListTest)
#include "stoplist_test.moc"
