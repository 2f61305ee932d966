#pragma once

#include "contacts/contactdialog.h"

class QPushButton;
class TForm1;

// Добавить контакт
class TForm2 : public ContactDialog {
    Q_OBJECT
public:
    explicit TForm2(TForm1* main);

    QPushButton* add = nullptr;

    // Run by the main window's command: nothing when the group list is empty;
    // otherwise both fields emptied and the dialog shown.
    void openAdd();

public Q_SLOTS:
    void addClick();

protected:
    void runButton() override { addClick(); }
};
