/*
 * Checks that every question guarding a delete answers No when Return, keypad Enter or Space is
 * pressed on it. Each data row provokes one question in a main window opened on a folder with
 * group "g" of two contacts. FakeUi, created just before the provoke, records the question and
 * answers No from its queue. The recorded icon, caption, text, buttons and default are then
 * rebuilt into real boxes that take the keys. Last, the group file and the contact count must be
 * as they were once loaded.
 */
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "contacts/contactbook.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "contacts/gui/grouppane.h"
#include "tests/support/fakeui.h"
#include "tests/support/groupfixture.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>

// Every question whose Yes deletes or sends: Enter or Space on the box just shown answers
// No. The stand-in for prompts records the buttons each question asks with; the same
// buttons on a real box then take the keys.
class QuestionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void enterAndSpaceNeverAgree_data();
    void enterAndSpaceNeverAgree();
};

using Provoke = std::function<void(MainWindow*)>;
// Registers the std::function type so a QTest data column can hold it and QFETCH can read it back.
Q_DECLARE_METATYPE(Provoke)

namespace {

// Builds a new box for each key, so a click left by one key can't be taken for the next key's
// answer.
void pressOnFreshBox(const FakeUi::Message& asked, int key, const QString& text, QMessageBox::StandardButton expected)
{
    const auto box = ui::makeMessageBox(nullptr, asked.icon, asked.caption, asked.text,
                                        {asked.buttons, asked.defaultButton, asked.buttonTexts});
    box->show();
    // The key goes where the keyboard would send it: the widget with the box's focus.
    QWidget* target = box->focusWidget() ? box->focusWidget() : box.get();
    // A press and a release together make a whole keystroke; a button that Space activates clicks
    // only on the release.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
    // Fails first when the key clicked nothing, so the comparison below never runs on a null
    // button.
    QVERIFY2(box->clickedButton(), qPrintable(QStringLiteral("key %1 pressed nothing").arg(key)));
    QCOMPARE(box->standardButton(box->clickedButton()), expected);
}

}  // namespace

void QuestionsTest::enterAndSpaceNeverAgree_data()
{
    QTest::addColumn<Provoke>("provoke");
    QTest::addColumn<QString>("question");
    // Row 0 is selected with the view focused, so the Delete key reaches the contact list itself.
    QTest::newRow("delete contacts, the Delete key") << Provoke([](MainWindow* w) {
        w->contactPane()->Base->setFocus();
        w->contactPane()->Base->selectionModel()->select(
            w->contactPane()->BaseModel->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::keyClick(w->contactPane()->Base, Qt::Key_Delete);
    }) << QStringLiteral("Вы уверены, что хотите удалить выделенные телефоны?");
    // No focus is set here because the action is triggered directly; only the selection of row 1
    // matters.
    QTest::newRow("delete contacts, the menu") << Provoke([](MainWindow* w) {
        w->contactPane()->Base->selectionModel()->select(
            w->contactPane()->BaseModel->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        w->findChild<QAction*>(QStringLiteral("N14"))->trigger();
    }) << QStringLiteral("Вы уверены, что хотите удалить выделенные телефоны?");
    // Focus on the group list is what routes the Delete key to the group pane.
    QTest::newRow("delete group, the Delete key") << Provoke([](MainWindow* w) {
        w->groupPane()->Groups->setFocus();
        QTest::keyClick(w->groupPane()->Groups, Qt::Key_Delete);
    }) << QStringLiteral("Вы уверены, что хотите удалить группу \"g\" ?");
    QTest::newRow("delete group, the menu")
        << Provoke([](MainWindow* w) { w->findChild<QAction*>(QStringLiteral("N11"))->trigger(); })
        << QStringLiteral("Вы уверены, что хотите удалить группу \"g\" ?");
}

// The provoke must leave one answer in the queue unused by anything but the question, or the
// comparison of texts fails.
void QuestionsTest::enterAndSpaceNeverAgree()
{
    QFETCH(Provoke, provoke);
    QFETCH(QString, question);
    ProgramFolder folder;
    const QByteArray file = groupFile({{"1", true}, {"2", false}});
    folder.writeGroup(QStringLiteral("g"), file);
    ProgramWindows windows(folder.path(), kMainWindowAlone);
    MainWindow* w = windows.main();
    w->show();
    // Read after the window has opened, so the comparison below is against the file as loaded, not
    // as first written.
    const QByteArray loaded = folder.readGroup(QStringLiteral("g"));
    FakeUi fake;
    fake.answers.enqueue(QMessageBox::No);
    provoke(w);

    // Exactly one question must have been asked, with this row's text.
    QCOMPARE(fake.texts(), QStringList{question});
    const FakeUi::Message asked = fake.messages.constFirst();
    QCOMPARE(asked.icon, QMessageBox::Question);
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    pressOnFreshBox(asked, Qt::Key_Return, QStringLiteral("\r"), QMessageBox::No);
    // Key_Enter is the keypad key; both it and Return carry a carriage return as their text.
    pressOnFreshBox(asked, Qt::Key_Enter, QStringLiteral("\r"), QMessageBox::No);
    pressOnFreshBox(asked, Qt::Key_Space, QStringLiteral(" "), QMessageBox::No);
    // The default button is No as well, so the key a box sends to its default also lands on No.
    QCOMPARE(asked.defaultButton, QMessageBox::No);
    // No deleted nothing.
    QCOMPARE(folder.readGroup(QStringLiteral("g")), loaded);
    // Both contacts from groupFile are still in the book.
    QCOMPARE(w->book().count(), 2);
}

QTEST_MAIN(QuestionsTest)
#include "questions_test.moc"
