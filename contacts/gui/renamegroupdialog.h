#pragma once

#include "contacts/gui/groupnamedialog.h"

class QPushButton;

// Изменить группу
class RenameGroupDialog : public GroupNameDialog {
    Q_OBJECT
public:
    RenameGroupDialog(QWidget* parent, ContactBook& book);

    QPushButton* save = nullptr;

    // Run by the main window's command: nothing when the group list is empty or no
    // entry has the focus; otherwise the selected group's name put into the field and
    // the dialog shown.
    void openRename();

public Q_SLOTS:
    void saveClick();

protected:
    void runButton() override { saveClick(); }
};
