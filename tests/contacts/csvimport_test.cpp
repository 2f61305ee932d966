// CSV import: line rules, column order and separator, and the import dialog end to end.
#include "contacts/csvimport.h"
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "contacts/codepage.h"
#include "contacts/contactbook.h"
#include "contacts/fileerrortext.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/csvimportdialog.h"
#include "tests/support/fakeui.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

namespace {

const QString kGroup = QStringLiteral("Клиенты");
QString done(qsizetype taken, qsizetype skipped = 0) { return CsvImportDialog::doneText(taken, skipped); }

QByteArray cp(const QString& text) { return codepage::fromUnicode(text); }

// Contacts as "phone|fio", readable in a failure message.
QStringList rendered(const ContactList& contacts)
{
    QStringList out;
    for (const Contact& c : contacts)
        out.append(c.phone + QLatin1Char('|') + c.fio);
    return out;
}

// The list as the group file gives it back: values are read without surrounding blanks.
ContactList asReadBack(ContactList contacts)
{
    const auto trimmed = [](const QString& s) {
        qsizetype b = 0;
        qsizetype e = s.size();
        while (b < e && s[b].unicode() <= 32)
            ++b;
        while (e > b && s[e - 1].unicode() <= 32)
            --e;
        return s.mid(b, e - b);
    };
    for (Contact& c : contacts) {
        c.phone = trimmed(c.phone);
        c.fio = trimmed(c.fio);
    }
    return contacts;
}

}  // namespace

class CsvImportTest : public QObject {
    Q_OBJECT

private:
    // Chooses the file through the "..." button, sets the choices and presses "Импортировать".
    static void importFile(CsvImportDialog* dialog, FakeUi& fake, const QString& path, int phoneColumn = 0,
                           int separator = 0)
    {
        fake.fileAnswers.enqueue(path);
        dialog->chClick();
        dialog->telefon->setCurrentIndex(phoneColumn);
        dialog->sep->setCurrentIndex(separator);
        dialog->StartClick();
    }

private Q_SLOTS:
    void fileContents_data();
    void fileContents();
    void importTwiceAddsAgain();
    void openingEmptiesPathKeepsChoices();
    void columnListsStayDifferent_data();
    void columnListsStayDifferent();
    void unreadableFileShowsErrorBox_data();
    void unreadableFileShowsErrorBox();
    void refusedWithoutFileOrGroup_data();
    void refusedWithoutFileOrGroup();
    void failedRewriteWarnsInsteadOfSuccess();
    void secondPressAndCloseDuringImport_data();
    void secondPressAndCloseDuringImport();
    void chosenFile_preselectsSeparator_data();
    void chosenFile_preselectsSeparator();
    void charactersOutsideCodePage_askedFirst_data();
    void charactersOutsideCodePage_askedFirst();
};

void CsvImportTest::fileContents_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("phoneColumn");  // index in telefon: 0 is "1", 1 is "2"
    QTest::addColumn<int>("separator");    // index in sep: 0 is ";", 1 is ","
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("skipped");

    const QString ivanov = QStringLiteral("Иванов Иван");
    const QByteArray bom("\xEF\xBB\xBF");
    QTest::newRow("phone first") << cp(QStringLiteral("123;Иванов Иван\r\n")) << 0 << 0
                                 << QStringList{QStringLiteral("123|") + ivanov} << 0;
    QTest::newRow("phone second") << cp(QStringLiteral("Иванов Иван;123\r\n")) << 1 << 0
                                  << QStringList{QStringLiteral("123|") + ivanov} << 0;
    QTest::newRow("comma, semicolon ordinary") << QByteArray("1;2,3\n") << 0 << 1 << QStringList{"1;2|3"} << 0;
    QTest::newRow("second separator stays in name")
        << cp(QStringLiteral("123;Иванов;Москва")) << 0 << 0 << QStringList{QStringLiteral("123|Иванов;Москва")} << 0;

    // Encodings: UTF-8 with or without its mark, otherwise Windows-1251.
    QTest::newRow("UTF-8 with BOM") << bom + QStringLiteral("123;Иван\r\n").toUtf8() << 0 << 0
                                    << QStringList{QStringLiteral("123|Иван")} << 0;
    QTest::newRow("UTF-8 without BOM") << QStringLiteral("123;Иван\n7;Ёж").toUtf8() << 0 << 0
                                       << QStringList{QStringLiteral("123|Иван"), QStringLiteral("7|Ёж")} << 0;
    // «РС» in Windows-1251 is D0 D1: a UTF-8 lead byte without its follower.
    QTest::newRow("Windows-1251 that starts like UTF-8")
        << cp(QStringLiteral("1;РС\n2;Ёлка")) << 0 << 0 << QStringList{QStringLiteral("1|РС"), QStringLiteral("2|Ёлка")}
        << 0;

    // A first line whose phone holds no digit names the columns.
    QTest::newRow("header skipped") << cp(QStringLiteral("Телефон;ФИО\n123;Иванов\n")) << 0 << 0
                                    << QStringList{QStringLiteral("123|Иванов")} << 1;
    QTest::newRow("header skipped, phone second, UTF-8 with BOM")
        << bom + QStringLiteral("\"ФИО\",\"Телефон\"\r\n\"Иванов\",\"+7 900\"\r\n").toUtf8() << 1 << 1
        << QStringList{QStringLiteral("+7 900|Иванов")} << 1;
    QTest::newRow("only the first line can be a header")
        << cp(QStringLiteral("1;a\nТелефон;ФИО")) << 0 << 0 << QStringList{"1|a", QStringLiteral("Телефон|ФИО")} << 0;
    QTest::newRow("no separator, phone first")
        << cp(QStringLiteral("1;a\n") + ivanov) << 0 << 0 << QStringList{"1|a", QLatin1Char('|') + ivanov} << 0;
    QTest::newRow("no separator, phone second")
        << cp(QStringLiteral("a;1\n") + ivanov) << 1 << 0 << QStringList{"1|a", ivanov + QLatin1Char('|')} << 0;
    QTest::newRow("only a break: an empty header") << QByteArray("\n") << 0 << 0 << QStringList{} << 1;

    // Quotes as spreadsheets write them.
    QTest::newRow("quoted name with separator and doubled quotes")
        << QStringLiteral("79001234567;\"Иванов; \"\"Ваня\"\" Иван\"\r\n").toUtf8() << 0 << 0
        << QStringList{QStringLiteral("79001234567|Иванов; \"Ваня\" Иван")} << 0;
    QTest::newRow("quoted fields, comma") << cp(QStringLiteral("\"79001234567\",\"Иванов, Иван\"\n")) << 0 << 1
                                          << QStringList{QStringLiteral("79001234567|Иванов, Иван")} << 0;
    QTest::newRow("quote inside a field is ordinary")
        << cp(QStringLiteral("1;ООО \"Ромашка\"")) << 0 << 0 << QStringList{QStringLiteral("1|ООО \"Ромашка\"")} << 0;
    QTest::newRow("blanks before a quote go, after it stay")
        << cp(QStringLiteral("\"123\" ; \"Иванов\" \n")) << 0 << 0 << QStringList{QStringLiteral("123 |Иванов ")} << 0;
    QTest::newRow("further quoted fields") << QByteArray("1;\"a;b\";\"c\"") << 0 << 0 << QStringList{"1|a;b;c"} << 0;
    // A group file keeps no line break in a value: the lines of the field are joined.
    QTest::newRow("line break inside quotes becomes a blank")
        << cp(QStringLiteral("1;\"Иванов\r\nИван\"\r\n2;b\r\n")) << 0 << 0
        << QStringList{QStringLiteral("1|Иванов Иван"), "2|b"} << 0;
    QTest::newRow("quote never closed is ordinary")
        << QByteArray("1;\"a\n2;b\n") << 0 << 0 << QStringList{"1|\"a", "2|b"} << 0;
    // The quote of the first line would close only 4107 characters on.
    QTest::newRow("quote closed past 4096 characters is ordinary")
        << QByteArray("1;\"a\n") + QByteArray(2000, 'b') + "\n" + QByteArray(2100, 'b') + "\"\n3;c" << 0 << 0
        << QStringList{"1|\"a", QStringLiteral("|") + QString(2000, QLatin1Char('b')),
                       QStringLiteral("|") + QString(2100, QLatin1Char('b')) + QLatin1Char('"'), "3|c"}
        << 0;

    // Lines.
    QTest::newRow("empty line in the middle")
        << QByteArray("1;a\n\n2;b") << 0 << 0 << QStringList{"1|a", "|", "2|b"} << 0;
    QTest::newRow("one final break") << QByteArray("1;a\n") << 0 << 0 << QStringList{"1|a"} << 0;
    QTest::newRow("two final breaks") << QByteArray("1;a\n\n") << 0 << 0 << QStringList{"1|a", "|"} << 0;
    QTest::newRow("lone CR") << QByteArray("1;a\r2;b\r") << 0 << 0 << QStringList{"1|a", "2|b"} << 0;
    QTest::newRow("CR LF, then an empty line")
        << QByteArray("1;a\r\n2;b\r\n\r\n") << 0 << 0 << QStringList{"1|a", "2|b", "|"} << 0;
    QTest::newRow("LF CR is two breaks") << QByteArray("1;a\n\r2;b") << 0 << 0 << QStringList{"1|a", "|", "2|b"} << 0;
    QTest::newRow("empty file") << QByteArray() << 0 << 0 << QStringList{} << 0;
    QTest::newRow("NUL ends the text") << QByteArray("1;a\n2;b\0zz\n3;c", 14) << 0 << 0 << QStringList{"1|a", "2|b"}
                                       << 0;
    QByteArray manyLines;
    for (int i = 0; i < 20000; ++i)
        manyLines += "1;a\n";
    QTest::newRow("NUL after the first blocks") << manyLines + QByteArray("2;b\0\n3;c\n", 8) << 0 << 0
                                                << QStringList(20000, QStringLiteral("1|a")) + QStringList{"2|b"} << 0;
    QTest::newRow("line cut at 4096") << (QByteArray("123;") + QByteArray(5000, 'a') + "\n9;z") << 0 << 0
                                      << QStringList{QStringLiteral("123|") + QString(4092, QLatin1Char('a')),
                                                     QStringLiteral("9|z")}
                                      << 0;
    QTest::newRow("separator beyond the cut")
        << (QByteArray("1;a\n") + QByteArray(4096, 'x') + ";5") << 0 << 0
        << QStringList{"1|a", QLatin1Char('|') + QString(4096, QLatin1Char('x'))} << 0;
    // The cut would halve the pair: it goes whole.
    QTest::newRow("UTF-8 line cut before a surrogate pair")
        << (QByteArray("1;") + QByteArray(4093, 'a') + QStringLiteral("😀").toUtf8()) << 0 << 0
        << QStringList{QStringLiteral("1|") + QString(4093, QLatin1Char('a'))} << 0;
}

void CsvImportTest::fileContents()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, phoneColumn);
    QFETCH(int, separator);
    QFETCH(QStringList, expected);
    QFETCH(int, skipped);

    ProgramFolder folder;
    folder.writeGroup(kGroup, {});
    folder.write(QStringLiteral("in.csv"), bytes);
    ProgramWindows windows(folder.path());
    MainWindow* main = windows.main();
    FakeUi fake;
    QCOMPARE(main->book().shownGroup(), kGroup);

    importFile(dialogOf<CsvImportDialog>(main, "TForm8"), fake, folder.path() + QStringLiteral("in.csv"), phoneColumn,
               separator);

    QCOMPARE(fake.texts(), QStringList{done(expected.size(), skipped)});
    QCOMPARE(fake.messages.last().icon, QMessageBox::Information);
    const ContactListModel* model = main->BaseModel;
    QCOMPARE(rendered(main->book().contacts()), expected);
    QCOMPARE(main->book().tickedCount(), 0);
    for (qsizetype i = 0; i < main->book().count(); ++i) {
        QCOMPARE(model->statusText(i), QStringLiteral("Не обработано"));
        QCOMPARE(model->statusIcon(i), ContactListModel::kIconNotProcessed);
    }
    QCOMPARE(main->status->text(), QStringLiteral("В группе контактов: %1, выбрано: 0").arg(expected.size()));
    // The group file holds what the list shows.
    QCOMPARE(main->book().files().load(kGroup), asReadBack(main->book().contacts()));
}

void CsvImportTest::importTwiceAddsAgain()
{
    ProgramFolder folder;
    folder.writeGroup(kGroup, cp(QStringLiteral("[1]\r\nTelefon=555\r\nFio=Старый\r\nChecked=1\r\n")));
    folder.write(QStringLiteral("in.csv"), cp(QStringLiteral("1;Первый\r\n2;Второй\r\n")));
    ProgramWindows windows(folder.path());
    MainWindow* main = windows.main();
    FakeUi fake;
    const QString path = folder.path() + QStringLiteral("in.csv");

    dialogOf<CsvImportDialog>(main, "TForm8")->Path->setText(path);
    dialogOf<CsvImportDialog>(main, "TForm8")->StartClick();
    dialogOf<CsvImportDialog>(main, "TForm8")->StartClick();

    QCOMPARE(fake.texts(), (QStringList{done(2), done(2)}));
    QCOMPARE(rendered(main->book().contacts()),
             (QStringList{QStringLiteral("555|Старый"), QStringLiteral("1|Первый"), QStringLiteral("2|Второй"),
                          QStringLiteral("1|Первый"), QStringLiteral("2|Второй")}));
    QCOMPARE(main->status->text(), QStringLiteral("В группе контактов: 5, выбрано: 1"));
    QCOMPARE(main->book().files().load(kGroup), main->book().contacts());
    QCOMPARE(dialogOf<CsvImportDialog>(main, "TForm8")->lines(),
             (QStringList{QStringLiteral("1;Первый"), QStringLiteral("2;Второй")}));
}

void CsvImportTest::openingEmptiesPathKeepsChoices()
{
    ProgramFolder folder;
    folder.writeGroup(kGroup, {});
    ProgramWindows windows(folder.path());
    MainWindow* main = windows.main();
    CsvImportDialog* dialog = dialogOf<CsvImportDialog>(main, "TForm8");
    FakeUi fake;
    const QString first = folder.path() + QStringLiteral("a.csv");

    fake.fileAnswers << first << QString();  // a choice, then a cancel
    QStringList seenPaths;
    fake.onDialog = [&](QDialog*) {
        seenPaths.append(dialog->Path->text());
        dialog->chClick();
        return 0;
    };
    main->importClick();
    QCOMPARE(dialog->Path->text(), QDir::toNativeSeparators(first));
    dialog->telefon->setCurrentIndex(1);
    dialog->sep->setCurrentIndex(1);

    main->importClick();  // the cancel keeps the path the opening left: empty
    QCOMPARE(seenPaths, (QStringList{QString(), QString()}));
    QCOMPARE(dialog->Path->text(), QString());
    QCOMPARE(fake.dialogs.size(), 2);
    QCOMPARE(fake.fileTitles, (QStringList{QStringLiteral("Выберите CSV файл"), QStringLiteral("Выберите CSV файл")}));
    // The chooser starts at the file chosen last.
    QCOMPARE(fake.fileStarts, (QStringList{QString(), first}));
    QCOMPARE(dialog->telefon->currentText(), QStringLiteral("2"));
    QCOMPARE(dialog->fio->currentText(), QStringLiteral("1"));
    QCOMPARE(dialog->sep->currentText(), QStringLiteral(","));

    // A cancel with a chosen file keeps it.
    fake.fileAnswers << first << QString();
    dialog->chClick();
    dialog->chClick();
    QCOMPARE(dialog->Path->text(), QDir::toNativeSeparators(first));
    QVERIFY(dialog->Path->isReadOnly());
}

void CsvImportTest::columnListsStayDifferent_data()
{
    QTest::addColumn<bool>("pickInTelefon");
    QTest::addColumn<int>("picked");
    QTest::addColumn<int>("otherExpected");
    QTest::newRow("telefon 2") << true << 1 << 0;
    QTest::newRow("telefon 1") << true << 0 << 1;
    QTest::newRow("fio 1") << false << 0 << 1;
    QTest::newRow("fio 2") << false << 1 << 0;
}

void CsvImportTest::columnListsStayDifferent()
{
    QFETCH(bool, pickInTelefon);
    QFETCH(int, picked);
    QFETCH(int, otherExpected);

    ProgramFolder folder;
    ProgramWindows windows(folder.path());
    CsvImportDialog* dialog = dialogOf<CsvImportDialog>(windows.main(), "TForm8");
    QCOMPARE(dialog->telefon->currentText(), QStringLiteral("1"));
    QCOMPARE(dialog->fio->currentText(), QStringLiteral("2"));
    QCOMPARE(dialog->sep->currentText(), QStringLiteral(";"));
    QCOMPARE(dialog->sep->count(), 2);
    QVERIFY(!dialog->telefon->isEditable() && !dialog->fio->isEditable() && !dialog->sep->isEditable());

    // Start from the opposite state so that every pick is a change.
    dialog->telefon->setCurrentIndex(pickInTelefon ? 1 - picked : otherExpected == 0 ? 1 : 0);
    QComboBox* list = pickInTelefon ? dialog->telefon : dialog->fio;
    QComboBox* other = pickInTelefon ? dialog->fio : dialog->telefon;
    QSignalSpy otherChanged(other, &QComboBox::currentIndexChanged);
    list->setCurrentIndex(picked);
    QCOMPARE(other->currentIndex(), otherExpected);
    QCOMPARE(otherChanged.count(), 0);  // the other list's handler did not run
}

void CsvImportTest::unreadableFileShowsErrorBox_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");  // a part of the text after the file's name
    QTest::newRow("missing") << QStringLiteral("missing.csv") << QString();
    QTest::newRow("folder") << QStringLiteral("Base") << QString();
    // Never opened: a FIFO would block the window until someone writes to it, and
    // /dev/zero would read until memory runs out.
    QTest::newRow("FIFO") << QStringLiteral("fifo.csv") << QStringLiteral("FIFO");
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero.csv") << QStringLiteral("устройство");
    QTest::newRow("over the size limit") << QStringLiteral("huge.csv") << QStringLiteral("512 МБ");
}

void CsvImportTest::unreadableFileShowsErrorBox()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    ProgramFolder folder;
    const QByteArray before = cp(QStringLiteral("[1]\r\nTelefon=1\r\nFio=А\r\nChecked=0\r\n"));
    folder.writeGroup(kGroup, before);
    ProgramWindows windows(folder.path());
    MainWindow* main = windows.main();
    CsvImportDialog* dialog = dialogOf<CsvImportDialog>(main, "TForm8");
    FakeUi fake;
    const QString path = folder.path() + name;
    if (name == QLatin1String("fifo.csv")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (name == QLatin1String("zero.csv")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (name == QLatin1String("huge.csv")) {
        // One byte over the limit, sparse: it takes no room on the disk.
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(csvimport::kMaxFileBytes + 1));
    }

    bool stayedOpen = false;
    fake.onDialog = [&](QDialog*) {
        fake.fileAnswers.enqueue(path);
        dialog->chClick();
        dialog->StartClick();
        stayedOpen = dialog->isVisible();
        return 0;
    };
    main->importClick();

    QVERIFY(stayedOpen);
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].icon, QMessageBox::Critical);
    QCOMPARE(fake.messages[0].caption, QStringLiteral("Лунопочта"));
    QVERIFY2(fake.messages[0].text.startsWith(
                 QStringLiteral("Не удаётся открыть файл \"%1\". ").arg(QDir::toNativeSeparators(path))),
             qPrintable(fake.messages[0].text));
    QVERIFY(!fake.messages[0].text.endsWith(QStringLiteral("\". ")));  // the system's reason follows
    QVERIFY2(fake.messages[0].text.contains(reason), qPrintable(fake.messages[0].text));
    QVERIFY(dialog->lines().isEmpty());
    QCOMPARE(main->book().count(), 1);
    QCOMPARE(folder.readGroup(kGroup), before);
}

void CsvImportTest::refusedWithoutFileOrGroup_data()
{
    QTest::addColumn<bool>("withGroup");
    QTest::addColumn<bool>("listStandsForFile");
    QTest::addColumn<bool>("withPath");
    QTest::addColumn<QString>("warning");
    const QString chooseFile = QStringLiteral("Внимание! Выберите файл для импорта!");
    QTest::newRow("no file chosen") << true << true << false << chooseFile;
    QTest::newRow("no file and no group") << false << false << false << chooseFile;
    QTest::newRow("no group") << false << false << true << CsvImportDialog::chooseGroupText();
    QTest::newRow("list stands for no file") << true << false << true << CsvImportDialog::chooseGroupText();
}

void CsvImportTest::refusedWithoutFileOrGroup()
{
    QFETCH(bool, withGroup);
    QFETCH(bool, listStandsForFile);
    QFETCH(bool, withPath);
    QFETCH(QString, warning);

    ProgramFolder folder;
    folder.makeBase();
    const QByteArray before = cp(QStringLiteral("[1]\r\nTelefon=1\r\nFio=А\r\nChecked=0\r\n"));
    if (withGroup)
        folder.writeGroup(kGroup, before);
    folder.write(QStringLiteral("in.csv"), "7;Новый\n");
    ProgramWindows windows(folder.path());
    MainWindow* main = windows.main();
    if (withGroup && !listStandsForFile) {
        // The file can't be read for a moment: the list stands for no file.
        QVERIFY(QFile::remove(folder.groupPath(kGroup)));
        QVERIFY(QDir().mkpath(folder.groupPath(kGroup)));
        main->buttonClick();
        QVERIFY(main->book().shownGroup().isEmpty());
        QVERIFY(QDir().rmdir(folder.groupPath(kGroup)));
        folder.writeGroup(kGroup, before);
    }
    const int rowsBefore = int(main->book().count());
    FakeUi fake;

    if (withPath)
        dialogOf<CsvImportDialog>(main, "TForm8")->Path->setText(folder.path() + QStringLiteral("in.csv"));
    dialogOf<CsvImportDialog>(main, "TForm8")->StartClick();

    QCOMPARE(fake.texts(), QStringList{warning});
    QCOMPARE(fake.messages[0].icon, QMessageBox::Warning);
    QCOMPARE(fake.messages[0].caption, QStringLiteral("Лунопочта"));
    QCOMPARE(main->book().count(), rowsBefore);
    QCOMPARE(QDir(folder.base()).entryList(QDir::Files), withGroup ? QStringList{kGroup + ".dat"} : QStringList{});
    if (withGroup)
        QCOMPARE(folder.readGroup(kGroup), before);
}

void CsvImportTest::failedRewriteWarnsInsteadOfSuccess()
{
    ProgramFolder folder;
    folder.writeGroup(kGroup, {});
    folder.write(QStringLiteral("in.csv"), "7;Новый\n");
    ProgramWindows windows(folder.path());
    MainWindow* main = windows.main();
    FakeUi fake;
    // The contacts folder gives way to a plain file: no group file can be written there.
    QVERIFY(QDir(folder.base()).removeRecursively());
    folder.write(QStringLiteral("Base"), "not a folder");

    dialogOf<CsvImportDialog>(main, "TForm8")->Path->setText(folder.path() + QStringLiteral("in.csv"));
    dialogOf<CsvImportDialog>(main, "TForm8")->StartClick();

    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].icon, QMessageBox::Warning);
    const QString file = QDir::toNativeSeparators(main->book().files().pathOf(kGroup));
    QVERIFY2(fake.messages[0].text.contains(QStringLiteral("\"%1\"").arg(file)), qPrintable(fake.messages[0].text));
    QVERIFY(fake.messages[0].text.startsWith(QStringLiteral("Изменения не сохранены")));
    QVERIFY(!fake.texts().contains(done(1)));
    // The list shows what the file holds: the group file is gone with its folder.
    QCOMPARE(main->book().count(), 0);
    QCOMPARE(main->status->text(), QStringLiteral("В группе контактов: 0, выбрано: 0"));
}

void CsvImportTest::secondPressAndCloseDuringImport_data()
{
    QTest::addColumn<int>("lineCount");
    // The import handles pending events once after the first line, so even the shortest
    // one takes the press and the close, however fast the machine reads.
    QTest::newRow("one line") << 1;
    QTest::newRow("100,000 lines") << 100000;
}

void CsvImportTest::secondPressAndCloseDuringImport()
{
    QFETCH(int, lineCount);
    QByteArray csv;
    for (int i = 0; i < lineCount; ++i)
        csv += QByteArray::number(79000000000LL + i) + ";Абонент " + QByteArray::number(i) + "\r\n";
    ProgramFolder folder;
    folder.writeGroup(kGroup, {});
    folder.write(QStringLiteral("big.csv"), cp(QString::fromUtf8(csv)));
    ProgramWindows windows(folder.path());
    MainWindow* main = windows.main();
    CsvImportDialog* dialog = dialogOf<CsvImportDialog>(main, "TForm8");
    FakeUi fake;

    bool ranDuringImport = false;
    bool buttonDisabled = false;
    bool stayedOpen = false;
    QTimer::singleShot(0, dialog, [&] {
        ranDuringImport = dialog->importRunning();
        buttonDisabled = !dialog->Start->isEnabled();
        dialog->sep->setCurrentIndex(1);  // read once: no effect on this import
        dialog->StartClick();
        dialog->close();
        stayedOpen = dialog->isVisible();
    });
    dialog->show();
    dialog->Path->setText(folder.path() + QStringLiteral("big.csv"));
    dialog->StartClick();

    QVERIFY(ranDuringImport);
    QVERIFY(buttonDisabled);
    QVERIFY(stayedOpen);
    QVERIFY(!dialog->isVisible());  // closed once the import ended
    QVERIFY(dialog->Start->isEnabled());
    QCOMPARE(fake.texts(), QStringList{done(lineCount)});
    QCOMPARE(main->book().count(), lineCount);
    QCOMPARE(main->book().contact(lineCount - 1).fio, QStringLiteral("Абонент %1").arg(lineCount - 1));
    QCOMPARE(main->book().files().load(kGroup), main->book().contacts());
}

void CsvImportTest::chosenFile_preselectsSeparator_data()
{
    QTest::addColumn<QByteArray>("bytes");  // empty: a FIFO
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("semicolon file") << QByteArray("1;a\n2;b") << ","
                                    << ";";
    QTest::newRow("comma file, its header too") << cp(QStringLiteral("Телефон,ФИО\n1,a\n")) << ";"
                                                << ",";
    QTest::newRow("quoted fields hold the other separator") << QByteArray("\"1\",\"a;b\"\n\"2\",\"c;d\"\n") << ";"
                                                            << ",";
    QTest::newRow("quoted field over two lines") << QByteArray("1,\"a\nb\"\n2,c\n") << ";"
                                                 << ",";
    // Either splits every line in two: the choice stays, the user knows the file.
    QTest::newRow("both fit: the choice stays") << cp(QStringLiteral("1;Иванов, Иван\n2;Петров, Пётр")) << ","
                                                << ",";
    QTest::newRow("uneven lines: the choice stays") << QByteArray("1;a\n2;b;c\n") << ","
                                                    << ",";
    QTest::newRow("one field: the choice stays") << QByteArray("123\n") << ","
                                                 << ",";
    // Never opened: the choice waits for no writer.
    QTest::newRow("FIFO: the choice stays") << QByteArray() << ","
                                            << ",";
}

void CsvImportTest::chosenFile_preselectsSeparator()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, before);
    QFETCH(QString, after);
    ProgramFolder folder;
    const QString path = folder.path() + QStringLiteral("in.csv");
    if (bytes.isEmpty())
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        folder.write(QStringLiteral("in.csv"), bytes);
    ProgramWindows windows(folder.path());
    CsvImportDialog* dialog = dialogOf<CsvImportDialog>(windows.main(), "TForm8");
    FakeUi fake;
    dialog->sep->setCurrentText(before);

    fake.fileAnswers.enqueue(path);
    dialog->chClick();

    QCOMPARE(dialog->sep->currentText(), after);
    QVERIFY(fake.messages.isEmpty());
}

void CsvImportTest::charactersOutsideCodePage_askedFirst_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("imported");  // with a yes
    QTest::addColumn<int>("skipped");

    const QByteArray file = QStringLiteral("Телефон;ФИО\n1;Анна 😀\n2;Борис\n3;Ωмега 😀\n4 ☎;Вера\n").toUtf8();
    const QString question = QStringLiteral(
        "Контактов с символами, которых нет в кодировке Windows-1251: 3 из 4 («😀», «Ω», «☎»). В файле группы каждый "
        "такой символ станет знаком «?». Продолжить импорт?");
    const QStringList imported{QStringLiteral("1|Анна ?"), QStringLiteral("2|Борис"), QStringLiteral("3|?мега ?"),
                               QStringLiteral("4 ?|Вера")};
    QTest::newRow("yes: they become ?") << file << true << question << imported << 1;
    QTest::newRow("no: nothing changes") << file << false << question << QStringList{} << 1;
    // After the mark the text is UTF-8: a byte that isn't is no character of the name.
    QTest::newRow("byte outside UTF-8 after the mark")
        << QByteArray(
               "\xEF\xBB\xBF"
               "1;a\xFF\n")
        << true
        << QStringLiteral(
               "Контактов с символами, которых нет в кодировке Windows-1251: 1 из 1 («\uFFFD»). В файле "
               "группы каждый такой символ станет знаком «?». Продолжить импорт?")
        << QStringList{"1|a?"} << 0;
}

void CsvImportTest::charactersOutsideCodePage_askedFirst()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QStringList, imported);
    QFETCH(int, skipped);

    ProgramFolder folder;
    const QByteArray before = cp(QStringLiteral("[1]\r\nTelefon=555\r\nFio=Старый\r\nChecked=1\r\n"));
    folder.writeGroup(kGroup, before);
    folder.write(QStringLiteral("in.csv"), bytes);
    ProgramWindows windows(folder.path());
    MainWindow* main = windows.main();
    const QByteArray loaded = folder.readGroup(kGroup);  // the load writes the ticks back
    FakeUi fake;
    fake.answers.enqueue(yes ? QMessageBox::Yes : QMessageBox::No);

    importFile(dialogOf<CsvImportDialog>(main, "TForm8"), fake, folder.path() + QStringLiteral("in.csv"));

    QVERIFY(!fake.messages.isEmpty());
    QCOMPARE(fake.messages[0].text, question);
    QCOMPARE(fake.messages[0].icon, QMessageBox::Question);
    QCOMPARE(fake.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    if (!yes) {
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(rendered(main->book().contacts()), QStringList{QStringLiteral("555|Старый")});
        QCOMPARE(folder.readGroup(kGroup), loaded);
        return;
    }
    QCOMPARE(fake.texts().mid(1), QStringList{done(imported.size(), skipped)});
    QCOMPARE(rendered(main->book().contacts()), QStringList{QStringLiteral("555|Старый")} + imported);
    // The list shows what the file holds.
    QCOMPARE(main->book().files().load(kGroup), main->book().contacts());
}

QTEST_MAIN(CsvImportTest)
#include "csvimport_test.moc"
