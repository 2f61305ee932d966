// The user's guide (docs/guide.md) names windows, menu items, buttons and fields in «…»:
// every such name is one the program shows, so a reader finds what the guide says.
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "tests/support/programfolder.h"
#include "widgets/translations.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// What the guide quotes that is no control: the statuses of a contact and the buttons of
// the program's questions, which appear only in a run or an import. Each must still be
// a text of the program's sources. Update this list when the guide quotes another one.
const QStringList kSaidByTheProgram{
    "Отправлено",   "Ошибка", "Без ответа", "Не отправлено", "Не обработано",     "Повтор номера",
    "В стоп-листе", "Начать", "Отмена",     "Позже",         "Импортировать все", "Пропустить",
};
// Qt's own buttons of every question, in Russian through Qt's translation.
const QList<QMessageBox::StandardButton> kStockButtons{QMessageBox::Yes, QMessageBox::No};

QString readSource(const QString& relative)
{
    QFile f(QStringLiteral(LUNOPOCHTA_SOURCE_DIR "/") + relative);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The «…» of the guide, its notes for writers (<!-- -->) aside.
QSet<QString> guideQuotes()
{
    QString text = readSource(QStringLiteral("docs/guide.md"));
    text.remove(QRegularExpression(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption));
    QSet<QString> quotes;
    const QRegularExpression quoted(QStringLiteral("«([^«»]+)»"));
    for (auto it = quoted.globalMatch(text); it.hasNext();)
        quotes.insert(it.next().captured(1));
    return quotes;
}

void addText(QSet<QString>& names, QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    if (text.isEmpty())
        return;
    names.insert(text);
    // A field's label with its colon, as «Пробный номер:», is also named without it.
    if (text.endsWith(QLatin1Char(':')))
        names.insert(text.chopped(1));
}

// Every name the program's windows show or give a screen reader: titles, texts of
// buttons, labels and group boxes, accessible names, menu items, the lists' column titles
// and the choices of drop-down lists.
QSet<QString> windowNames(MainWindow* main)
{
    QSet<QString> names;
    QList<QWidget*> widgets = main->findChildren<QWidget*>();
    widgets.append(main);
    for (QWidget* w : widgets) {
        if (w->isWindow())
            addText(names, w->windowTitle());
        addText(names, w->accessibleName());
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            addText(names, button->text());
        if (auto* label = qobject_cast<QLabel*>(w))
            addText(names, label->text());
        if (auto* box = qobject_cast<QGroupBox*>(w))
            addText(names, box->title());
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                addText(names, combo->itemText(i));
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            for (int c = 0; c < view->model()->columnCount(); ++c)
                addText(names, view->model()->headerData(c, Qt::Horizontal).toString());
        }
    }
    for (const QAction* action : main->findChildren<QAction*>())
        addText(names, action->text());
    return names;
}

// Whether the program's sources hold the text as a string of their own.
bool inSources(const QString& text)
{
    const QString literal = QLatin1Char('"') + text + QLatin1Char('"');
    for (const char* folder : {"app", "contacts", "mailing", "settings", "widgets", "about"}) {
        QDirIterator it(QStringLiteral(LUNOPOCHTA_SOURCE_DIR "/") + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(literal))
                return true;
        }
    }
    return false;
}

}  // namespace

class GuideNamesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyQuotedName_isTheProgramsOwn();
    void saidByTheProgram_isInItsTexts();
};

void GuideNamesTest::everyQuotedName_isTheProgramsOwn()
{
    installRussianTranslations();
    ProgramFolder folder;
    ProgramWindows windows(folder.path());
    QSet<QString> known = windowNames(windows.main());
    for (const QString& said : kSaidByTheProgram)
        known.insert(said);
    QMessageBox box;
    for (const QMessageBox::StandardButton stock : kStockButtons)
        addText(known, box.addButton(stock)->text());

    const QSet<QString> quotes = guideQuotes();
    QVERIFY(quotes.contains(QStringLiteral("Создать рассылку")));
    QStringList unknown;
    for (const QString& quote : quotes) {
        if (!known.contains(quote))
            unknown.append(QStringLiteral("«%1»").arg(quote));
    }
    unknown.sort();
    QVERIFY2(unknown.isEmpty(),
             qPrintable(QStringLiteral("not in the program: ") + unknown.join(QStringLiteral(", "))));
}

// The texts that only a run or an import shows are checked against the sources, so a
// renamed status or button shows here as well.
void GuideNamesTest::saidByTheProgram_isInItsTexts()
{
    QStringList missing;
    for (const QString& said : kSaidByTheProgram) {
        if (!inSources(said))
            missing.append(said);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

QTEST_MAIN(GuideNamesTest)
#include "guidenames_test.moc"
