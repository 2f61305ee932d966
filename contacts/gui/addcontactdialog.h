#pragma once

#include "contacts/gui/contactdialog.h"

class QPushButton;

// Добавить контакт
class AddContactDialog : public ContactDialog {
    Q_OBJECT
public:
    AddContactDialog(QWidget* parent, ContactBook& book);

    QPushButton* add = nullptr;

    // Run by the main window's command: nothing when the group list is empty;
    // otherwise both fields emptied and the dialog shown.
    void openAdd();

public Q_SLOTS:
    void addClick();

protected:
    void runButton() override { addClick(); }
};
