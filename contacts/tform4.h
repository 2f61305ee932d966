#pragma once

#include "contacts/groupdialog.h"

class QPushButton;
class TForm1;

// Добавить группу
class TForm4 : public GroupDialog {
    Q_OBJECT
public:
    explicit TForm4(TForm1* main);

    QPushButton* Add = nullptr;

    // Run by the main window's command: the field emptied and the dialog shown.
    void openAdd();

public Q_SLOTS:
    void AddClick();

protected:
    void runButton() override { AddClick(); }
};
