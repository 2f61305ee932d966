/*
 * Shows the stop list read from the file beside Settings.ini, filtered through the search field.
 * Each add, removal and import writes to the file through the stoplist functions, then reload
 * reads the file again and showFound refills the list, so the list always shows the file rather
 * than memory. When the file can't be read, the list is emptied, the failure label says why, and
 * the count says the list was not read. Import works only once setNumbersReader has given a
 * reader.
 */
#include "settings/gui/stoplistdialog.h"

#include "base/fileerrortext.h"
#include "settings/programsettings.h"
#include "widgets/focusrow.h"
#include "widgets/uiseam.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// The dialog's size; the widths and right-hand positions below are derived from kWidth.
constexpr int kWidth = 420;
constexpr int kHeight = 430;

// The accessible name defaults to the visible text, and autoDefault is off, so no button becomes
// the default button when it takes focus.
QPushButton* addButton(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(text);
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

StopListDialog::StopListDialog(QWidget* parent, const ProgramSettings& settings)
    : FixedDialog(parent, QStringLiteral("Стоп-лист"), QSize(kWidth, kHeight))
    , m_settings(settings)
{
    setObjectName(QStringLiteral("StopListDialog"));
    buildLayout();
}

void StopListDialog::buildLayout()
{
    auto* title = new QLabel(QStringLiteral("Эти номера не получат ни одного сообщения, из любой группы."), this);
    title->setObjectName(QStringLiteral("StopTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setGeometry(8, 8, kWidth - 16, 32);

    search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("StopSearch"));
    search->setAccessibleName(QStringLiteral("Поиск в стоп-листе"));
    search->setPlaceholderText(QStringLiteral("Поиск: цифры номера или текст"));
    search->setClearButtonEnabled(true);
    search->setGeometry(8, 44, 260, 23);
    // Each keystroke refilters the list already read; the file is not read again.
    connect(search, &QLineEdit::textChanged, this, &StopListDialog::showFound);

    count = new QLabel(this);
    count->setObjectName(QStringLiteral("StopCount"));
    // Its text is what a screen reader says (and hears change); the purpose is described.
    count->setAccessibleDescription(QStringLiteral("Число номеров"));
    count->setTextFormat(Qt::PlainText);
    count->setGeometry(276, 44, kWidth - 284, 23);

    numbers = new QListWidget(this);
    numbers->setObjectName(QStringLiteral("StopNumbers"));
    numbers->setAccessibleName(QStringLiteral("Номера стоп-листа"));
    // Several rows can be highlighted, so removeClick can take many keys at once.
    numbers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    numbers->setUniformItemSizes(true);
    new FocusRowDelegate(numbers);
    numbers->setGeometry(8, 72, kWidth - 104, 280);

    remove = addButton(this, "StopRemove", QStringLiteral("Удалить"), QRect(kWidth - 88, 72, 80, 25));
    remove->setToolTip(QStringLiteral("Удалить выделенные номера из стоп-листа"));
    import = addButton(this, "StopImport", QStringLiteral("Из CSV…"), QRect(kWidth - 88, 102, 80, 25));
    import->setAccessibleName(QStringLiteral("Импорт номеров из CSV"));
    import->setToolTip(QStringLiteral("Добавить номера из файла CSV"));

    failure = new QLabel(this);
    failure->setObjectName(QStringLiteral("StopFailure"));
    failure->setAccessibleDescription(QStringLiteral("Ошибка стоп-листа"));
    failure->setTextFormat(Qt::PlainText);
    failure->setWordWrap(true);
    failure->setStyleSheet(QStringLiteral("color: #b00000;"));
    failure->setGeometry(8, 356, kWidth - 16, 34);
    failure->hide();

    number = new QLineEdit(this);
    number->setObjectName(QStringLiteral("StopNumber"));
    number->setAccessibleName(QStringLiteral("Номер для стоп-листа"));
    number->setPlaceholderText(QStringLiteral("Номер, например +7 916 111-22-33"));
    number->setGeometry(8, 398, 220, 25);
    add = addButton(this, "StopAdd", QStringLiteral("Добавить"), QRect(234, 398, 90, 25));
    add->setAccessibleName(QStringLiteral("Добавить номер в стоп-лист"));
    close = addButton(this, "StopClose", QStringLiteral("Закрыть"), QRect(kWidth - 88, 398, 80, 25));

    connect(number, &QLineEdit::returnPressed, this, &StopListDialog::addClick);
    connect(add, &QPushButton::clicked, this, &StopListDialog::addClick);
    connect(remove, &QPushButton::clicked, this, &StopListDialog::removeClick);
    connect(import, &QPushButton::clicked, this, &StopListDialog::importClick);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    setTabOrder(search, numbers);
    setTabOrder(numbers, remove);
    setTabOrder(remove, import);
    setTabOrder(import, number);
    setTabOrder(number, add);
    setTabOrder(add, close);
}

// The stop list's path follows the settings file, wherever that is.
QString StopListDialog::path() const { return stoplist::pathBeside(m_settings.path()); }

void StopListDialog::openStopList()
{
    // The search and the typed number are cleared, so each opening shows the whole list.
    search->clear();
    number->clear();
    reload();
    ui::exec(this);
}

void StopListDialog::reload()
{
    try {
        m_list = stoplist::read(path());
        failure->hide();
    } catch (const FileError& e) {
        // A failed read leaves an empty list, and the text warns that a mailing won't start until
        // the file is fixed.
        m_list = {};
        failure->setText(stoplist::cannotReadText(e) + QStringLiteral(" Пока его не исправить, рассылка не начнётся."));
        failure->show();
    }
    showFound();
}

void StopListDialog::showFound()
{
    // The list is rebuilt from nothing; each row keeps the entry's key under Qt::UserRole for
    // removeClick.
    const QList<stoplist::Entry> found = m_list.search(search->text());
    numbers->clear();
    for (const stoplist::Entry& entry : found) {
        auto* item = new QListWidgetItem(
            entry.comment.isEmpty() ? entry.number : QStringLiteral("%1  — %2").arg(entry.number, entry.comment));
        item->setData(Qt::UserRole, entry.key);
        numbers->addItem(item);
    }
    // The total always counts the whole list, not only the rows shown.
    const qsizetype all = m_list.size();
    // While the failure label shows, a count of the empty list would mislead, so the count says
    // "не прочитан" instead.
    if (!failure->isHidden()) {
        count->setText(QStringLiteral("не прочитан"));  // no empty list
    } else if (search->text().trimmed().isEmpty()) {
        count->setText(stoplist::numbersText(all));
    } else {
        // "из 1 номера", "из 3 номеров", "из 21 номера".
        const bool one = all % 10 == 1 && all % 100 != 11;
        count->setText(QStringLiteral("показано %1 из %2 %3")
                           .arg(found.size())
                           .arg(all)
                           .arg(one ? QStringLiteral("номера") : QStringLiteral("номеров")));
    }
}

void StopListDialog::addClick()
{
    // A blank field does nothing, and the file is left untouched.
    const QString typed = number->text().trimmed();
    if (typed.isEmpty())
        return;
    try {
        // A list of one number: at most one of the counts unusable and already is above zero.
        const stoplist::Added added = stoplist::add(path(), {typed});
        if (added.unusable > 0)
            ui::warning(this, QStringLiteral("«%1» не номер: строка стоп-листа не может его хранить.").arg(typed));
        else if (added.already > 0)
            ui::information(this, QStringLiteral("Номер %1 уже есть в стоп-листе.").arg(typed));
        else
            number->clear();
    } catch (const FileError& e) {
        ui::warning(this, stoplist::notChangedText(e));
    }
    // The list is read again after a failure too, so it shows what the file really holds.
    reload();
}

void StopListDialog::removeClick()
{
    QStringList keys;
    // Keys come from the rows' UserRole data, not from their display text, which may carry a
    // comment.
    for (const QListWidgetItem* item : numbers->selectedItems())
        keys.append(item->data(Qt::UserRole).toString());
    if (keys.isEmpty())
        return;
    // A single number is named by its row's text, comment included; several are given as a count.
    const QString question = keys.size() == 1
        ? QStringLiteral("Удалить номер %1 из стоп-листа? На него снова смогут уйти сообщения.")
              .arg(numbers->selectedItems().constFirst()->text())
        : QStringLiteral("Удалить из стоп-листа выделенные номера (%1)? На них снова смогут уйти сообщения.")
              .arg(keys.size());
    // Declined: nothing is removed and nothing is read again.
    if (!ui::askYesNo(this, question))
        return;
    try {
        stoplist::removeKeys(path(), keys);
    } catch (const FileError& e) {
        ui::warning(this, stoplist::notChangedText(e));
    }
    reload();
}

void StopListDialog::importClick()
{
    // Without a reader the import button does nothing.
    if (!m_reader)
        return;
    const QString file = ui::openFileName(this, QStringLiteral("Номера для стоп-листа"), QString());
    // An empty name means the file dialog was cancelled.
    if (file.isEmpty())
        return;
    FileNumbers read;
    try {
        read = m_reader(file);
    } catch (const FileError& e) {
        // The CSV could not be read, so the stop list file is left as it was.
        ui::warning(this, cannotOpenText(e));
        return;
    }
    try {
        const stoplist::Added added = stoplist::add(path(), read.numbers);
        QString text = stoplist::addedText(added);
        // Records that held no number are reported after the counts of the add.
        if (read.skipped > 0)
            text += QStringLiteral(" Строк без номера: %1.").arg(read.skipped);
        ui::information(this, text);
    } catch (const FileError& e) {
        ui::warning(this, stoplist::notChangedText(e));
    }
    reload();
}
