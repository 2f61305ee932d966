// Every control of every window has a name that a screen reader says and a test tool
// finds it by; a label that changes says its text; the tick column says its state on
// every row; the focused list and row carry a frame that shows; the list sorts from the
// keyboard.
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "contacts/gui/grouppane.h"
#include "tests/support/programfolder.h"
#include "tests/support/runrows.h"
#include "widgets/focusrow.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTreeView>
#include <QTreeWidget>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <QTextEdit>

namespace {

// The controls a user reaches. The parts Qt builds inside a control (a combo box's or a
// spin box's own field, a field's clear button, a view's header) speak through it, and a
// control kept hidden out of sight holds data only.
bool isControl(QWidget* w)
{
    if (w->objectName().startsWith(QLatin1String("qt_")))
        return false;
    QWidget* parent = w->parentWidget();
    if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QLineEdit*>(parent)
        || qobject_cast<QAbstractItemView*>(parent))
        return false;
    if (w->isHidden() && parent && !w->geometry().intersects(parent->rect()))
        return false;
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)
        || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w)
        || qobject_cast<QTextEdit*>(w);
}

}  // namespace

class AccessibleNamesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyControl_hasAnAccessibleName();
    void everyButton_namedForWhatItDoes();
    void everyLabel_exposesItsText();
    void tickColumn_checkableOnEveryRow();
    void focusedList_andRow_showAFrame();
    void contactList_sortsFromTheKeyboard();
};

void AccessibleNamesTest::everyControl_hasAnAccessibleName()
{
    ProgramFolder folder;
    ProgramWindows windows(folder.path());
    QStringList unnamed;
    QSet<QString> windowsSeen;
    for (QWidget* w : windows.main()->findChildren<QWidget*>()) {
        if (!isControl(w))
            continue;
        windowsSeen.insert(w->window()->objectName());
        // What a screen reader says: the name set, else a button's text or a field's
        // label (its buddy).
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(w->window()->objectName() + QLatin1Char('.') + w->objectName() + QLatin1Char(' ')
                           + QLatin1String(w->metaObject()->className()));
    }
    // Every window with controls was looked at (the about box has none).
    QCOMPARE(windowsSeen,
             (QSet<QString>{"TForm1", "TForm2", "TForm3", "TForm4", "TForm5", "TForm6", "TForm7", "TForm8",
                            "StopListDialog"}));
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1String(", "))));
}

void AccessibleNamesTest::everyButton_namedForWhatItDoes()
{
    ProgramFolder folder;
    ProgramWindows windows(folder.path());
    QStringList unclear;
    for (QAbstractButton* b : windows.main()->findChildren<QAbstractButton*>()) {
        if (!isControl(b))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(b);
        const QString name = face ? face->text(QAccessible::Name) : QString();
        // Words, not dots: «...» says nothing of what the button does.
        const auto letters = std::count_if(name.cbegin(), name.cend(), [](QChar c) { return c.isLetter(); });
        if (letters < 3)
            unclear.append(b->window()->objectName() + QLatin1Char('.') + b->objectName() + QStringLiteral(" «") + name
                           + QStringLiteral("»"));
    }
    QVERIFY2(unclear.isEmpty(), qPrintable(unclear.join(QLatin1String(", "))));
}

void AccessibleNamesTest::everyLabel_exposesItsText()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("Друзья"), runGroup({true, false, true}));
    ProgramWindows windows(folder.path());
    // The status line as the program fills it.
    auto* status = windows.main()->findChild<QLabel*>(QStringLiteral("status"));
    QVERIFY(status);
    QVERIFY2(status->text().contains(QStringLiteral("В группе контактов: 3")), qPrintable(status->text()));
    QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name), status->text());

    // Any label of any window, whatever text it comes to hold (counts, warnings, the
    // gateway line), says that text: no fixed name stands in its place.
    QStringList fixed;
    for (QLabel* label : windows.main()->findChildren<QLabel*>()) {
        const QString text = QStringLiteral("Проверка: ") + label->objectName();
        label->setText(text);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label);
        if (!face || face->text(QAccessible::Name) != text)
            fixed.append(label->window()->objectName() + QLatin1Char('.') + label->objectName() + QStringLiteral(" «")
                         + (face ? face->text(QAccessible::Name) : QString()) + QStringLiteral("»"));
    }
    QVERIFY2(fixed.isEmpty(), qPrintable(fixed.join(QLatin1String(", "))));
}

void AccessibleNamesTest::tickColumn_checkableOnEveryRow()
{
    ProgramFolder folder;
    const QList<bool> ticks{true, false, false, true};
    folder.writeGroup(QStringLiteral("Друзья"), runGroup(ticks));
    ProgramWindows windows(folder.path());
    // A screen reader asks a list on the screen.
    windows.main()->show();
    QVERIFY(QTest::qWaitForWindowExposed(windows.main()));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(windows.main()->contactPane()->Base);
    QVERIFY(list && list->tableInterface());
    QCOMPARE(list->tableInterface()->rowCount(), int(ticks.size()));
    for (int row = 0; row < ticks.size(); ++row) {
        QAccessibleInterface* cell = list->tableInterface()->cellAt(row, ContactListModel::PhoneColumn);
        QVERIFY(cell);
        const QAccessible::State state = cell->state();
        QVERIFY2(state.checkable, qPrintable(QString::number(row)));
        QCOMPARE(bool(state.checked), ticks[row]);
        // Said in words too, for the unticked rows as much as for the ticked.
        QCOMPARE(cell->text(QAccessible::Description),
                 ticks[row] ? QStringLiteral("отмечен") : QStringLiteral("не отмечен"));
    }
}

namespace {

// Whether the frame's colour shows at this point of the widget as painted (over a
// selected row the style tints it a little).
bool framedAt(QWidget* w, QPoint at)
{
    const QColor shown = w->grab().toImage().pixelColor(at);
    const QColor frame = FocusRowDelegate::kColor;
    return std::abs(shown.red() - frame.red()) <= 32 && std::abs(shown.green() - frame.green()) <= 32
        && std::abs(shown.blue() - frame.blue()) <= 48;
}

}  // namespace

void AccessibleNamesTest::focusedList_andRow_showAFrame()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("Друзья"), runGroup({true, false, true}));
    ProgramWindows windows(folder.path());
    MainWindow* w = windows.main();
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));

    // The list with the focus is framed, the other not.
    w->groupPane()->Groups->setFocus();
    QTRY_VERIFY(w->groupPane()->Groups->hasFocus());
    QVERIFY(framedAt(w->groupPane()->Groups, QPoint(0, w->groupPane()->Groups->height() / 2)));
    QVERIFY(framedAt(w->groupPane()->Groups, QPoint(1, w->groupPane()->Groups->height() - 1 - 1)));
    QVERIFY(!framedAt(w->contactPane()->Base, QPoint(0, w->contactPane()->Base->height() / 2)));

    // The current row of the contact list: a band above and below it.
    w->contactPane()->Base->setFocus();
    QTRY_VERIFY(w->contactPane()->Base->hasFocus());
    w->contactPane()->Base->setCurrentIndex(w->contactPane()->BaseModel->index(1, ContactListModel::FioColumn));
    const QRect row =
        w->contactPane()->Base->visualRect(w->contactPane()->BaseModel->index(1, ContactListModel::FioColumn));
    const QPoint inView = w->contactPane()->Base->viewport()->mapTo(w->contactPane()->Base, row.topLeft());
    QVERIFY(framedAt(w->contactPane()->Base, QPoint(0, w->contactPane()->Base->height() / 2)));
    QVERIFY(framedAt(w->contactPane()->Base, inView + QPoint(row.width() / 2, 1)));
    QVERIFY(framedAt(w->contactPane()->Base, inView + QPoint(row.width() / 2, row.height() - 2)));

    // An empty list shows the frame too.
    ProgramFolder empty;
    ProgramWindows bare(empty.path());
    MainWindow* b = bare.main();
    b->show();
    QApplication::setActiveWindow(b);
    QVERIFY(QTest::qWaitForWindowActive(b));
    QCOMPARE(b->contactPane()->BaseModel->rowCount(), 0);
    b->contactPane()->Base->setFocus();
    QTRY_VERIFY(b->contactPane()->Base->hasFocus());
    QVERIFY(framedAt(b->contactPane()->Base, QPoint(0, b->contactPane()->Base->height() / 2)));
    QVERIFY(framedAt(b->contactPane()->Base, QPoint(b->contactPane()->Base->width() / 2, 1)));
}

void AccessibleNamesTest::contactList_sortsFromTheKeyboard()
{
    ProgramFolder folder;
    folder.writeGroup(QStringLiteral("Друзья"), runGroup({true, false, true}));
    ProgramWindows windows(folder.path());
    MainWindow* w = windows.main();
    const QList<std::pair<QString, int>> commands{{QStringLiteral("sortPhone"), ContactListModel::PhoneColumn},
                                                  {QStringLiteral("sortFio"), ContactListModel::FioColumn},
                                                  {QStringLiteral("sortStatus"), ContactListModel::StatusColumn}};
    for (const auto& [name, column] : commands) {
        auto* action = w->findChild<QAction*>(name);
        QVERIFY2(action, qPrintable(name));
        // In the list's menu, with a key of its own while the list has the focus.
        QVERIFY(w->contactPane()->Base->actions().contains(action));
        QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | (Qt::Key_1 + column)));
        QVERIFY(action->text().startsWith(QStringLiteral("Сортировать по ")));
        action->trigger();
        QCOMPARE(w->contactPane()->BaseModel->sortColumn(), column);
        QCOMPARE(w->contactPane()->BaseModel->sortOrder(), Qt::AscendingOrder);
        action->trigger();
        QCOMPARE(w->contactPane()->BaseModel->sortOrder(), Qt::DescendingOrder);
    }
    // The key itself, pressed in the list.
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->contactPane()->Base->setFocus();
    QTRY_VERIFY(w->contactPane()->Base->hasFocus());
    QTest::keyClick(w->contactPane()->Base, Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(w->contactPane()->BaseModel->sortColumn(), int(ContactListModel::FioColumn));
    QCOMPARE(w->contactPane()->BaseModel->sortOrder(), Qt::AscendingOrder);
}

QTEST_MAIN(AccessibleNamesTest)
#include "accessiblenames_test.moc"
