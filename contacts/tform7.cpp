/*
 * Builds the fixed-size group-rename dialog; openRename shows it through ui::exec.
 */
#include "contacts/tform7.h"

#include "app/tform1.h"
#include "app/uiseam.h"

TForm7::TForm7(TForm1* main)
    : FixedDialog(main, QStringLiteral("Изменить группу"), QSize(245, 87))
    , m_main(main)
{
    setObjectName(QStringLiteral("TForm7"));
}

void TForm7::openRename() { ui::exec(this); }
