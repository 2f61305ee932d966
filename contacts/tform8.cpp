/*
 * Builds the fixed-size CSV import dialog; openImport shows it through ui::exec.
 */
#include "contacts/tform8.h"

#include "app/tform1.h"
#include "app/uiseam.h"

TForm8::TForm8(TForm1* main)
    : FixedDialog(main, QStringLiteral("Импорт из CSV"), QSize(216, 207))
    , m_main(main)
{
    setObjectName(QStringLiteral("TForm8"));
}

void TForm8::openImport() { ui::exec(this); }
