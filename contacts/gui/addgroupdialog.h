#pragma once

#include "contacts/gui/groupnamedialog.h"

class QPushButton;

// Добавить группу
class AddGroupDialog : public GroupNameDialog {
    Q_OBJECT
public:
    AddGroupDialog(QWidget* parent, ContactBook& book);

    QPushButton* Add = nullptr;

    // Run by the main window's command: the field emptied and the dialog shown.
    void openAdd();

public Q_SLOTS:
    void AddClick();

protected:
    void runButton() override { AddClick(); }
};
