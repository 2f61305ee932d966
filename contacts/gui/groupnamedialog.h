#pragma once

#include "widgets/fixeddialog.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class MainWindow;

// What the two group dialogs share: the name field, Enter as the button's shortcut and
// the checks of the entered name.
class GroupNameDialog : public FixedDialog {
    Q_OBJECT
public:
    // The group-name test: same length and characters, Latin A-Z matching a-z;
    // every other character, Cyrillic letters included, must match exactly.
    static bool sameGroupName(const QString& a, const QString& b);

    // Whether a group name can be the base name of a group file on every system the
    // files travel between: no path separators, no NUL or other control character, none
    // of < > : " | ? *, and not "." or "..".
    static bool usableFileName(const QString& name);

    QLabel* Label1 = nullptr;
    QLineEdit* group = nullptr;

public Q_SLOTS:
    // Enter (either key) runs the dialog's button, whatever modifiers are held.
    void groupKeyDown(int key, Qt::KeyboardModifiers shift);

protected:
    GroupNameDialog(MainWindow* main, const QString& caption);

    // The bottom-right button with its bold caption.
    QPushButton* makeButton(const char* name, const QString& caption);

    // Trims the field and puts the text back; then the required-name check, the
    // group-name test against every entry of the group list and the file-name check.
    // False after a message; otherwise name holds the trimmed name.
    bool nameChecks(QString& name);

    // Whether anything, even a dangling link, bears that path.
    static bool pathTaken(const QString& path);
    // "Эта группа уже существует!"
    void warnExists();

    virtual void runButton() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

    MainWindow* m_main;
};
