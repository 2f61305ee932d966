#pragma once

#include "app/fixeddialog.h"

class TForm1;

// Изменить группу
class TForm7 : public FixedDialog {
    Q_OBJECT
public:
    explicit TForm7(TForm1* main);

    // Run by the main window's command.
    void openRename();

private:
    TForm1* m_main;
};
