// One-line fields: a paste keeps its first line in every one-line field of the program.
#include "widgets/onelinefield.h"
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "tests/support/programfolder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

class OneLineFieldTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepFirstLine_data();
    void keepFirstLine();
    void everyField_pasteKeepsFirstLine();
    void readOnlyField_showsWhatTheProgramPutIn();
};

void OneLineFieldTest::keepFirstLine_data()
{
    // text and pos as a field has them just after a change: the inserted text ends at pos.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("posAfter");
    QTest::newRow("no break") << "abc" << 3 << "abc" << 3;
    QTest::newRow("LF, inserted at the end") << "Ivan\n[1]\nTelefon=666" << 20 << "Ivan" << 4;
    QTest::newRow("CR LF, inserted in the middle") << "a12\r\n34b" << 7 << "a12b" << 3;
    QTest::newRow("lone CR") << "7\r[1]" << 5 << "7" << 1;
    QTest::newRow("break first") << "a\nxyzb" << 5 << "ab" << 1;
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << 3 << "a" << 1;
    QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << 3 << "a" << 1;
    QTest::newRow("next line") << QStringLiteral("a\u0085b") << 3 << "a" << 1;
    QTest::newRow("tab, form feed, vertical tab are no breaks") << "a\tb\fc\vd" << 7 << "a\tb\fc\vd" << 7;
    QTest::newRow("break after the cursor") << "ab\ncd" << 1 << "ab" << 1;
}

void OneLineFieldTest::keepFirstLine()
{
    QFETCH(QString, text);
    QFETCH(int, pos);
    QFETCH(QString, kept);
    QFETCH(int, posAfter);
    onelinefield::keepFirstLine(text, pos);
    QCOMPARE(text, kept);
    QCOMPARE(pos, posAfter);
}

void OneLineFieldTest::everyField_pasteKeepsFirstLine()
{
    ProgramFolder folder;
    ProgramWindows windows(folder.path());
    QStringList covered;
    for (QLineEdit* field : windows.main()->findChildren<QLineEdit*>()) {
        if (field->isReadOnly())
            continue;
        const QString name = field->window()->objectName() + QLatin1Char('.') + field->objectName();
        field->setText(QStringLiteral("12"));
        field->setCursorPosition(1);
        QGuiApplication::clipboard()->setText(QStringLiteral("34\r\n[1]\nTelefon=666"));
        field->paste();
        QVERIFY2(field->text() == QStringLiteral("1342"), qPrintable(name + QLatin1String(": ") + field->text()));
        // The program's own text is held to one line too.
        field->setText(QStringLiteral("5\n6"));
        QVERIFY2(field->text() == QStringLiteral("5"), qPrintable(name));
        covered.append(name);
    }
    covered.sort();
    const QStringList expected{
        "TForm2.fio",      "TForm2.telefon", "TForm3.from",   "TForm4.group", "TForm5.key",     "TForm5.login",
        "TForm5.password", "TForm5.port",    "TForm5.server", "TForm6.fio",   "TForm6.telefon", "TForm7.group",
    };
    for (const QString& name : expected)
        QVERIFY2(covered.contains(name), qPrintable(name));
}

void OneLineFieldTest::readOnlyField_showsWhatTheProgramPutIn()
{
    // The import's path field shows the chosen file; a file name may hold a line break,
    // and a cut name would name another file.
    ProgramFolder folder;
    ProgramWindows windows(folder.path());
    auto* path = windows.main()->findChild<QLineEdit*>(QStringLiteral("Path"));
    QVERIFY(path && path->isReadOnly());
    path->setText(QStringLiteral("/tmp/a\nb.csv"));
    QCOMPARE(path->text(), QStringLiteral("/tmp/a\nb.csv"));
}

QTEST_MAIN(OneLineFieldTest)
#include "onelinefield_test.moc"
