/*
 * Serves the main window's indexed icons and the program icon from embedded SVG resources, each
 * loaded once on first use.
 */
#include "widgets/imagelist.h"

#include <QList>

namespace imagelist {

QIcon icon(int index)
{
    static const QList<QIcon> icons = [] {
        QList<QIcon> list;
        for (int i = 0; i < kCount; ++i)
            list.append(QIcon(QStringLiteral(":/images/%1.svg").arg(i)));
        return list;
    }();
    // Out-of-range indexes give a null icon.
    if (index < 0 || index >= kCount)
        return {};
    return icons.at(index);
}

QIcon programIcon()
{
    static const QIcon icon(QStringLiteral(":/images/program.svg"));
    return icon;
}

}  // namespace imagelist
