#pragma once

#include "app/fixeddialog.h"

class TForm1;

// Редактирование контакта
class TForm6 : public FixedDialog {
    Q_OBJECT
public:
    explicit TForm6(TForm1* main);

    // Run by the main window's command.
    void openEdit();

private:
    TForm1* m_main;
};
