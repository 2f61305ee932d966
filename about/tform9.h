/*
 * Declares the About dialog, which keeps a pointer to its TForm1.
 */
#pragma once

#include "app/fixeddialog.h"

class TForm1;

// О программе
class TForm9 : public FixedDialog {
    Q_OBJECT
public:
    explicit TForm9(TForm1* main);

private:
    TForm1* m_main;
};
