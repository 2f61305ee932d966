#pragma once

#include "widgets/fixeddialog.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class ContactBook;

// What the two group dialogs share: the name field, Enter as the button's shortcut and
// the checks of the entered name.
class GroupNameDialog : public FixedDialog {
    Q_OBJECT
public:
    QLabel* Label1 = nullptr;
    QLineEdit* group = nullptr;

public Q_SLOTS:
    // Enter (either key) runs the dialog's button, whatever modifiers are held.
    void groupKeyDown(int key, Qt::KeyboardModifiers shift);

protected:
    GroupNameDialog(QWidget* parent, ContactBook& book, const QString& caption);

    // The bottom-right button with its bold caption.
    QPushButton* makeButton(const char* name, const QString& caption);

    // Trims the field and puts the text back; then the required-name check, the
    // group-name test against every group of the book and the file-name check.
    // False after a message; otherwise name holds the trimmed name.
    bool nameChecks(QString& name);

    // "Эта группа уже существует!"
    void warnExists();

    virtual void runButton() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

    ContactBook& m_book;
};
