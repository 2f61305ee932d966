#pragma once

#include "app/fixeddialog.h"

class TForm1;

// Рассылка SMS сообщений
class TForm3 : public FixedDialog {
    Q_OBJECT
public:
    explicit TForm3(TForm1* main);

    // Run by the main window's command.
    void openMailing();

private:
    TForm1* m_main;
};
