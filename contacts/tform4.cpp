#include "contacts/tform4.h"

#include "app/tform1.h"
#include "app/uiseam.h"

TForm4::TForm4(TForm1* main)
    : FixedDialog(main, QStringLiteral("Добавить группу"), QSize(245, 87))
    , m_main(main)
{
    setObjectName(QStringLiteral("TForm4"));
}

void TForm4::openAdd() { ui::exec(this); }
