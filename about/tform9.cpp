/*
 * Builds an About dialog for TForm1, titled and sized but otherwise empty.
 */
#include "about/tform9.h"

#include "app/tform1.h"

TForm9::TForm9(TForm1* main)
    : FixedDialog(main, QStringLiteral("О программе"), QSize(238, 141))
    , m_main(main)
{
    setObjectName(QStringLiteral("TForm9"));
}
