/*
 * Builds the fixed-size add-contact dialog; openAdd shows it through ui::exec.
 */
#include "contacts/tform2.h"

#include "app/tform1.h"
#include "app/uiseam.h"

TForm2::TForm2(TForm1* main)
    : FixedDialog(main, QStringLiteral("Добавить контакт"), QSize(317, 91))
    , m_main(main)
{
    setObjectName(QStringLiteral("TForm2"));
}

void TForm2::openAdd() { ui::exec(this); }
