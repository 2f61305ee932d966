#pragma once

#include "contacts/contactdialog.h"

class QPushButton;
class TForm1;

// Редактирование контакта
class TForm6 : public ContactDialog {
    Q_OBJECT
public:
    explicit TForm6(TForm1* main);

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
