/*
 * Builds the fixed-size edit-contact dialog; openEdit shows it through ui::exec.
 */
#include "contacts/tform6.h"

#include "app/tform1.h"
#include "app/uiseam.h"

TForm6::TForm6(TForm1* main)
    : FixedDialog(main, QStringLiteral("Редактирование контакта"), QSize(317, 91))
    , m_main(main)
{
    setObjectName(QStringLiteral("TForm6"));
}

void TForm6::openEdit() { ui::exec(this); }
