/*
 * Table test of filenames::fitted, which joins a stem and a suffix within a limit of UTF-8 bytes
 * by cutting the stem only, and only at whole characters. Where the suffix alone fits, the result
 * must also pass filenames::fits.
 */
#include "base/filenames.h"

#include <QTest>

class FileNamesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fitted_data();
    void fitted();
};

void FileNamesTest::fitted_data()
{
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short name kept") << QStringLiteral("Клиенты") << QStringLiteral(".dat") << 255
                                     << QStringLiteral("Клиенты.dat");
    // 124 letters Ж at 2 bytes each make 248 bytes, plus 4 for ".dat" gives exactly 252, so
    // nothing is cut.
    QTest::newRow("exactly the limit") << QString(124, QChar(u'Ж')) << QStringLiteral(".dat") << 252
                                       << QString(124, QChar(u'Ж')) + QStringLiteral(".dat");
    // 2 bytes a letter: 251 bytes of room hold 125 letters, never half of the 126th.
    QTest::newRow("Cyrillic cut by whole letters") << QString(200, QChar(u'Д')) << QStringLiteral(".csv") << 255
                                                   << QString(125, QChar(u'Д')) + QStringLiteral(".csv");
    // An emoji is a surrogate pair of 4 bytes: one that doesn't fit whole goes whole.
    QTest::newRow("surrogate pair not split")
        << QStringLiteral("ab\U0001F600") << QStringLiteral(".x") << 7 << QStringLiteral("ab.x");
    // ".journal" is 8 bytes against a limit of 5: the stem goes and the suffix is returned whole
    // all the same.
    QTest::newRow("suffix alone too long")
        << QStringLiteral("abc") << QStringLiteral(".journal") << 5 << QStringLiteral(".journal");
}

void FileNamesTest::fitted()
{
    QFETCH(QString, stem);
    QFETCH(QString, suffix);
    QFETCH(int, maxBytes);
    QFETCH(QString, expected);
    const QString name = filenames::fitted(stem, suffix, maxBytes);
    QCOMPARE(name, expected);
    // Skipped when the suffix alone is over the limit, since then no result can fit.
    if (suffix.toUtf8().size() <= maxBytes)
        QVERIFY(filenames::fits(name, maxBytes));
}

QTEST_GUILESS_MAIN(FileNamesTest)
#include "filenames_test.moc"
