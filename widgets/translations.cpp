#include "widgets/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Texts of Qt's that its Russian translation lacks: the kinds of entry that the file
// chooser's «Тип» column shows for anything that has no file type («Folder» above all).
class MissingQtTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 && qstrcmp(context, "QFileIconProvider") != 0)
            return {};
        static const struct {
            const char* source;
            const char* russian;
        } kTexts[] = {
            {"Folder", "Папка"},    {"File Folder", "Папка"}, {"Drive", "Диск"},      {"File", "Файл"},
            {"%1 File", "Файл %1"}, {"Shortcut", "Ярлык"},    {"Alias", "Псевдоним"}, {"Unknown", "Неизвестно"},
        };
        for (const auto& text : kTexts) {
            if (qstrcmp(sourceText, text.source) == 0)
                return QString::fromUtf8(text.russian);
        }
        return {};
    }

    bool isEmpty() const override { return false; }
};

}  // namespace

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
    if (!QCoreApplication::installTranslator(translator))
        return false;
    // Installed last, asked first: it answers only for the texts Qt's translation lacks.
    return QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
}
