#include "widgets/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installRussianTranslations()
{
    // Dates, numbers and the names of file types in the file chooser follow the default
    // locale, whatever the system's is.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The application keeps only a pointer: the translator lives as long as it does.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
