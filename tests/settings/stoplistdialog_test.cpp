/*
 * Tests the stop-list dialog and the contact list's add-to-stop-list action against a real program
 * folder on disk, with FakeUi standing in for message boxes, modal dialogs and the file chooser.
 * Each test builds its own ProgramFolder, writes StopList.txt or a group into it, and opens
 * ProgramWindows on that path. It then works the widgets and checks both what they show and the
 * exact bytes of the file. Dialog tests go through whileStopListShown, so their body runs inside
 * FakeUi::execDialog while the modal dialog counts as shown.
 */
#include "settings/gui/stoplistdialog.h"
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "tests/support/fakeui.h"
#include "tests/support/groupfixture.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <functional>

namespace {

// Relative to the program folder: folder.read and folder.exists take it as it is, while
// QFile::remove and mkpath join it straight onto folder.path().
const QString kFile = QStringLiteral("StopList.txt");

// A program folder with one group of three contacts.
void makeGroup(const ProgramFolder& folder)
{
    // The file order is row 0 "+7 (916)…", row 1 "89001234567", row 2 "+44…".
    // addHighlightedContacts picks rows by these indices.
    folder.writeGroup(QStringLiteral("Клиенты"),
                      groupFile({{"+7 (916) 111-22-33", true}, {"89001234567", true}, {"+44 20 7946 0000", false}}));
}

void selectRows(QTreeView* view, const QList<int>& rows)
{
    // Clearing first makes each call replace the highlight rather than extend it; Rows highlights
    // the whole row from its column-0 index.
    view->selectionModel()->clear();
    for (int row : rows)
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Opens «Стоп-лист» through the contact list's menu and runs body while it is shown.
void whileStopListShown(FakeUi& fake, MainWindow* w, const std::function<void(StopListDialog*)>& body)
{
    // whileShown installs the body as fake.onDialog and then triggers the "stopList" action. The
    // dialog it opens is looked up by object name while FakeUi holds it shown, and whether it
    // stayed open is ignored.
    whileShown(
        fake, [w] { w->findChild<QAction*>(QStringLiteral("stopList"))->trigger(); },
        [&] { body(dialogOf<StopListDialog>(w, "StopListDialog")); });
}

QStringList shown(const StopListDialog* d)
{
    QStringList items;
    // Reads every row the list widget holds, so the search checks below prove that filtering
    // leaves only the matching rows in the widget.
    for (int i = 0; i < d->numbers->count(); ++i)
        items.append(d->numbers->item(i)->text());
    return items;
}

// Pictures of the window for docs/, made only when asked for.
void savePicture(QWidget* w, const char* name)
{
    const QByteArray folder = qgetenv("LUNOPOCHTA_PICTURES");
    // With the variable unset or empty nothing is saved. Otherwise the grab goes to folder/name,
    // with the image format taken from the name's suffix.
    if (!folder.isEmpty())
        w->grab().save(QFile::decodeName(folder) + QLatin1Char('/') + QLatin1String(name));
}

}  // namespace

// Each slot makes its own folder and windows, so no test depends on another's files or selection.
class StopListDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyPartIsNamed()
    {
        ProgramFolder folder;
        ProgramWindows windows(folder.path());
        // The dialog is found as a child of the main window without being opened, so names are
        // checked on the widgets as built.
        auto* d = dialogOf<StopListDialog>(windows.main(), "StopListDialog");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Стоп-лист"));
        for (QWidget* part :
             QList<QWidget*>{d->search, d->numbers, d->number, d->add, d->remove, d->import, d->close}) {
            QVERIFY(!part->objectName().isEmpty());
            // QVERIFY2 names the part that failed by its objectName.
            QVERIFY2(!part->accessibleName().isEmpty(), qPrintable(part->objectName()));
        }
        // The count and the failure say their text, whatever it comes to be; what they are
        // is their description.
        for (QLabel* label : {d->count, d->failure}) {
            QVERIFY(!label->objectName().isEmpty());
            QVERIFY2(label->accessibleName().isEmpty(), qPrintable(label->objectName()));
            QVERIFY2(!label->accessibleDescription().isEmpty(), qPrintable(label->objectName()));
        }
    }

    // «Добавить в стоп-лист» takes every highlighted contact, as the file numbers them
    // even when the list shows its rows sorted.
    void addHighlightedContacts()
    {
        ProgramFolder folder;
        makeGroup(folder);
        ProgramWindows windows(folder.path());
        MainWindow* w = windows.main();
        FakeUi fake;
        QAction* add = w->findChild<QAction*>(QStringLiteral("addToStopList"));
        QVERIFY(add);
        QCOMPARE(add->text(), QStringLiteral("Добавить в стоп-лист"));

        // Rows 0 and 2 give the first and third phones, written in file order with row 1 skipped.
        selectRows(w->contactPane()->Base, {0, 2});
        add->trigger();
        QCOMPARE(folder.read(kFile), QByteArray("+7 (916) 111-22-33\n+44 20 7946 0000\n"));
        QCOMPARE(fake.lastText(), QStringLiteral("Добавлено в стоп-лист: 2."));

        // The same once more, with one new: only the new one is written.
        selectRows(w->contactPane()->Base, {0, 1, 2});
        // Rows 0 and 2 are already in the file, so only row 1's number is appended at the end, and
        // the message counts 1 added and 2 already there.
        add->trigger();
        QCOMPARE(folder.read(kFile), QByteArray("+7 (916) 111-22-33\n+44 20 7946 0000\n89001234567\n"));
        QCOMPARE(fake.lastText(), QStringLiteral("Добавлено в стоп-лист: 1. Уже были в нём: 2."));

        // Nothing highlighted: nothing written, and the user is told what to do.
        QFile::remove(folder.path() + kFile);
        w->contactPane()->Base->selectionModel()->clear();
        add->trigger();
        // The file was removed beforehand, so its absence proves the action wrote nothing at all.
        QVERIFY(!folder.exists(kFile));
        QVERIFY(fake.lastText().startsWith(QStringLiteral("Выделите")));

        // Sorted by phone: the list's first row is the file's last ("+44..." by its key).
        w->contactPane()->sortClick(0);
        selectRows(w->contactPane()->Base, {0});
        add->trigger();
        QCOMPARE(folder.read(kFile), QByteArray("+44 20 7946 0000\n"));
    }

    void countAndSearch()
    {
        ProgramFolder folder;
        // The first line is a comment and the second number carries an inline comment; only the
        // three numbers are counted.
        folder.write(kFile, "# отказались\n+7 (916) 111-22-33\n8 900 123 45 67 # Иванов\n+44 20 7946 0000\n");
        ProgramWindows windows(folder.path());
        FakeUi fake;
        whileStopListShown(fake, windows.main(), [](StopListDialog* d) {
            // The count follows Russian plural forms: 1 gives "номер", 3 "номера", 0 "номеров",
            // and "из 3" takes "номеров".
            QCOMPARE(d->count->text(), QStringLiteral("3 номера"));
            QCOMPARE(d->numbers->count(), 3);
            QVERIFY(d->failure->isHidden());
            // Highlighting a row first makes the picture show a selection.
            d->numbers->item(1)->setSelected(true);
            savePicture(d, "stoplist.png");
            // "8916" is not in the raw text "+7 (916) 111-22-33", yet only that row stays, so the
            // search does not match on raw text alone.
            d->search->setText(QStringLiteral("8916"));
            QCOMPARE(shown(d), QStringList{"+7 (916) 111-22-33"});
            QCOMPARE(d->count->text(), QStringLiteral("показано 1 из 3 номеров"));
            // Lower-case "иванов" finds the inline comment "Иванов". The row shows the number, two
            // spaces, a dash and the comment.
            d->search->setText(QStringLiteral("иванов"));
            QCOMPARE(shown(d), QStringList{"8 900 123 45 67  — Иванов"});
            d->search->clear();
            QCOMPARE(d->count->text(), QStringLiteral("3 номера"));
        });
    }

    // Removing lets messages go to someone who opted out: it asks, and Enter says no.
    void removeAsksFirst()
    {
        ProgramFolder folder;
        const QByteArray start = "# отказались\n+7 (916) 111-22-33\n8 900 123 45 67 # Иванов\n+44 20 7946 0000\n";
        folder.write(kFile, start);
        ProgramWindows windows(folder.path());
        FakeUi fake;
        whileStopListShown(fake, windows.main(), [&](StopListDialog* d) {
            d->numbers->item(0)->setSelected(true);
            d->numbers->item(2)->setSelected(true);
            // The queued No is what the question returns; FakeUi also fails the test if the box's
            // default button would agree.
            fake.answers.enqueue(QMessageBox::No);
            d->remove->click();
            QCOMPARE(fake.messages.size(), 1);
            QCOMPARE(fake.messages.last().defaultButton, QMessageBox::No);
            // The question carries the number of highlighted rows, here 2.
            QVERIFY(fake.lastText().contains(QStringLiteral("(2)")));
            QCOMPARE(folder.read(kFile), start);
            QCOMPARE(d->numbers->count(), 3);

            // Meanwhile another copy adds a number; the removal keeps it.
            folder.write(kFile, start + "79990000000\n");
            fake.answers.enqueue(QMessageBox::Yes);
            d->remove->click();
            QCOMPARE(folder.read(kFile), QByteArray("# отказались\n8 900 123 45 67 # Иванов\n79990000000\n"));
            // The list and the count are rebuilt from the file after the removal.
            QCOMPARE(shown(d), (QStringList{"8 900 123 45 67  — Иванов", "79990000000"}));
            QCOMPARE(d->count->text(), QStringLiteral("2 номера"));
        });
    }

    void addByHandAndFromCsv()
    {
        ProgramFolder folder;
        // Worked through the six lines: the header has no number, Иванов's quoted phone is added,
        // Петров's phone is found in the second column and added, "Без номера" and "112" count as
        // without a number, and 79161112233 repeats the first import. That gives 2 added, 1
        // already there and 3 without a number.
        folder.write(QStringLiteral("list.csv"),
                     "Телефон;ФИО\n\"+7 (916) 111-22-33\";Иванов\nПетров;8 900 123 45 67\n;Без номера\n"
                     "112;Короткий\n79161112233;Повтор\n");
        ProgramWindows windows(folder.path());
        FakeUi fake;
        whileStopListShown(fake, windows.main(), [&](StopListDialog* d) {
            QCOMPARE(d->count->text(), QStringLiteral("0 номеров"));
            // Surrounding spaces are dropped before writing, the field is cleared on success, and
            // no box is shown.
            d->number->setText(QStringLiteral(" 8 (999) 000-00-01 "));
            d->add->click();
            QCOMPARE(folder.read(kFile), QByteArray("8 (999) 000-00-01\n"));
            QVERIFY(d->number->text().isEmpty());
            QCOMPARE(d->count->text(), QStringLiteral("1 номер"));
            QVERIFY(fake.messages.isEmpty());

            // "+7 999 000 00 01" counts as the same number as "8 (999) 000-00-01", so nothing is
            // written and the user is told.
            d->number->setText(QStringLiteral("+7 999 000 00 01"));
            d->add->click();
            QCOMPARE(fake.lastText(), QStringLiteral("Номер +7 999 000 00 01 уже есть в стоп-листе."));

            // The chooser returns this path. Imported numbers are appended in CSV order as
            // written, without their quotes.
            fake.fileAnswers.enqueue(folder.path() + QStringLiteral("list.csv"));
            d->import->click();
            QCOMPARE(folder.read(kFile), QByteArray("8 (999) 000-00-01\n+7 (916) 111-22-33\n8 900 123 45 67\n"));
            QCOMPARE(fake.lastText(),
                     QStringLiteral("Добавлено в стоп-лист: 2. Уже были в нём: 1. Строк без номера: 3."));
            QCOMPARE(d->count->text(), QStringLiteral("3 номера"));
        });
    }

    // A stop-list that can't be read is said in the window, never shown as empty.
    void unreadableFileIsSaid()
    {
        ProgramFolder folder;
        // A directory where the file should be makes the stop-list unreadable.
        QVERIFY(QDir().mkpath(folder.path() + kFile));
        ProgramWindows windows(folder.path());
        FakeUi fake;
        whileStopListShown(fake, windows.main(), [&](StopListDialog* d) {
            QVERIFY(!d->failure->isHidden());
            QVERIFY(d->failure->text().contains(folder.path() + kFile));
            // The count says the list was not read instead of showing a number.
            QCOMPARE(d->count->text(), QStringLiteral("не прочитан"));
            d->number->setText(QStringLiteral("89161112233"));
            // Adding is refused while the file can't be read, so the unreadable path is left
            // untouched.
            d->add->click();
            QVERIFY(fake.lastText().startsWith(QStringLiteral("Стоп-лист не изменён")));
        });
    }
};

// QTEST_MAIN makes the application and runs each private slot; the moc include is needed because
// the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(StopListDialogTest)
#include "stoplistdialog_test.moc"
