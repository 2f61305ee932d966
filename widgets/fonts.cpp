/*
 * Registers width-matched fallback families for the two layout fonts in Qt's substitution table,
 * tried in the order listed.
 */
#include "widgets/fonts.h"

#include <QFont>
#include <QStringList>

void installFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed")});
    QFont::insertSubstitutions(QStringLiteral("Georgia"),
                               {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif Condensed")});
}
