#pragma once

#include "app/fixeddialog.h"

class TForm1;

// Добавить контакт
class TForm2 : public FixedDialog {
    Q_OBJECT
public:
    explicit TForm2(TForm1* main);

    // Run by the main window's command.
    void openAdd();

private:
    TForm1* m_main;
};
