/*
 * A fixed-size dialog for the SMS mailing, shown modally by openMailing.
 */
#include "mailing/tform3.h"

#include "app/tform1.h"
#include "app/uiseam.h"

TForm3::TForm3(TForm1* main)
    : FixedDialog(main, QStringLiteral("Рассылка SMS сообщений"), QSize(362, 277))
    , m_main(main)
{
    setObjectName(QStringLiteral("TForm3"));
}

void TForm3::openMailing() { ui::exec(this); }
