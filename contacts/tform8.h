#pragma once

#include "app/fixeddialog.h"

class TForm1;

// Импорт из CSV
class TForm8 : public FixedDialog {
    Q_OBJECT
public:
    explicit TForm8(TForm1* main);

    // Run by the main window's command.
    void openImport();

private:
    TForm1* m_main;
};
