#pragma once

#include "app/fixeddialog.h"

class TForm1;

// Настройки программы
class TForm5 : public FixedDialog {
    Q_OBJECT
public:
    explicit TForm5(TForm1* main);

    // Run by the main window's command.
    void openSettings();

private:
    TForm1* m_main;
};
