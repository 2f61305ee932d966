/*
 * Builds the program settings dialog, 343 by 286, under the main window; openSettings runs it
 * through ui::exec.
 */
#include "settings/tform5.h"

#include "app/tform1.h"
#include "app/uiseam.h"

TForm5::TForm5(TForm1* main)
    : FixedDialog(main, QStringLiteral("Настройки программы"), QSize(343, 286))
    , m_main(main)
{
    setObjectName(QStringLiteral("TForm5"));
}

void TForm5::openSettings() { ui::exec(this); }
