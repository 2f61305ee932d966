#pragma once

#include "contacts/groupdialog.h"

class QPushButton;
class TForm1;

// Изменить группу
class TForm7 : public GroupDialog {
    Q_OBJECT
public:
    explicit TForm7(TForm1* main);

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
