#pragma once

#include "contacts/contactbook.h"
#include "contacts/gui/contactdialog.h"

class QPushButton;

// Редактирование контакта
class EditContactDialog : public ContactDialog {
    Q_OBJECT
public:
    EditContactDialog(QWidget* parent, ContactBook& book);

    QPushButton* save = nullptr;

    // Run by the main window's command with the focused row: nothing when the contact
    // list is empty or no row has the focus (-1); otherwise that row's phone and full
    // name put into the fields and the dialog shown. A save writes to that contact (the
    // person the row showed, in the group shown then), wherever its row is by then.
    void openEdit(int row);

public Q_SLOTS:
    void saveClick();

protected:
    void runButton() override { saveClick(); }

private:
    QString m_group;
    ContactBook::Person m_person;
    bool m_open = false;
};
