/*
 * Tests that csvnumbers::read finds the phone numbers in a CSV file and counts the lines it skips.
 * Each data row gives raw file bytes, the numbers expected in file order, and the expected skip
 * count. numbers() writes those bytes to a temporary file and compares both results.
 * missingFileFails expects FileError both for a path with no file and for a folder path.
 */
#include "contacts/csvnumbers.h"

#include "base/fileerror.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class CsvNumbersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void numbers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<int>("skipped");
        // Three lines give two numbers and one skip. The phone sits first on one line and second
        // on the next, so the column holding it is not fixed.
        QTest::newRow("header, the phone in either column")
            << QByteArray("Телефон;ФИО\n+7 (916) 111-22-33;Иванов\nПетров;8 900 123 45 67\n")
            << QStringList{"+7 (916) 111-22-33", "8 900 123 45 67"} << 1;
        QTest::newRow("quoted name holding the separator")
            << QByteArray("\"Иванов, Иван\",89161112233\n\"Петров, Пётр\",\"+44 20 7946 0000\"\n")
            << QStringList{"89161112233", "+44 20 7946 0000"} << 0;
        QTest::newRow("a date beside the phone, two phones, a foreign one without +")
            << QByteArray("Иванов;15.01.2024;89161112233;+7 900 000-00-01\nПетров;;442079460000\n")
            << QStringList{"89161112233", "+7 900 000-00-01", "442079460000"} << 0;
        // The row name calls 112 a short number, and it is not among those read. Only the last
        // line yields a number.
        QTest::newRow("no number, a short one, blank lines")
            << QByteArray("Иванов;\n\n112;Служба\n;\n9161112233\n") << QStringList{"9161112233"} << 3;
        // The length 32 is passed explicitly because the bytes hold NULs. Built from the literal
        // alone, the array would end at the first NUL.
        QTest::newRow("UTF-16 with its mark") << QByteArray(
            "\xFF\xFE"
            "8\0009\0001\0006\0001\0001\0001\0002\0002\0003\0003\000;\000A\000\r\000\n\000",
            32) << QStringList{"89161112233"} << 0;
        QTest::newRow("tabs, Windows-1251 names")
            << QByteArray("\xC8\xE2\xE0\xED\xEE\xE2\t89161112233\n\xCF\xE5\xF2\xF0\xEE\xE2\t89001234567\n")
            << QStringList{"89161112233", "89001234567"} << 0;
    }
    void numbers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, numbers);
        QFETCH(int, skipped);
        // The folder and the file written into it go away when the test ends.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const csvnumbers::Numbers read = csvnumbers::read(path);
        QCOMPARE(read.numbers, numbers);
        QCOMPARE(read.skipped, skipped);
    }

    void missingFileFails()
    {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(FileError, csvnumbers::read(dir.filePath(QStringLiteral("none.csv"))));
        // A path to an existing folder must fail the same way as a missing file.
        QVERIFY_THROWS_EXCEPTION(FileError, csvnumbers::read(dir.path()));
    }
};

QTEST_GUILESS_MAIN(CsvNumbersTest)
#include "csvnumbers_test.moc"
