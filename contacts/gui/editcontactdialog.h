#pragma once

#include "contacts/gui/contactdialog.h"

class QPushButton;
class MainWindow;

// Редактирование контакта
class EditContactDialog : public ContactDialog {
    Q_OBJECT
public:
    explicit EditContactDialog(MainWindow* main);

    QPushButton* save = nullptr;

    // Run by the main window's command: nothing when the contact list is empty or no
    // row has the focus; otherwise the focused row's phone and full name put into the
    // fields and the dialog shown.
    void openEdit();

public Q_SLOTS:
    void saveClick();

protected:
    void runButton() override { saveClick(); }
};
