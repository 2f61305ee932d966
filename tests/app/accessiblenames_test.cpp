// Every control of every window has a name that a screen reader says and a test tool
// finds it by.
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "tests/support/programfolder.h"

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

QTEST_MAIN(AccessibleNamesTest)
#include "accessiblenames_test.moc"
