#include "contacts/gui/csvimportdialog.h"

#include "base/fileerrortext.h"
#include "contacts/contactbook.h"
#include "contacts/csvimport.h"
#include "contacts/importpreview.h"
#include "contacts/sheetfile.h"
#include "widgets/uiseam.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>

namespace {

QComboBox* makeList(QWidget* parent, const char* name, const QString& accessible, const QStringList& items = {})
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setEditable(false);  // only the items, no typing
    list->setAccessibleName(accessible);
    list->addItems(items);
    return list;
}

QLabel* makeLabel(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

CsvImportDialog::CsvImportDialog(QWidget* parent, ContactBook& book)
    : FixedDialog(parent, QStringLiteral("Импорт из CSV"), QSize(640, 460))
    , m_book(book)
{
    setObjectName(QStringLiteral("TForm8"));

    Path = new QLineEdit(this);
    Path->setObjectName(QStringLiteral("Path"));
    Path->setAccessibleName(QStringLiteral("Путь к файлу"));
    Path->setReadOnly(true);
    ch = new QPushButton(QStringLiteral("Выбрать файл…"), this);
    ch->setObjectName(QStringLiteral("ch"));
    ch->setAccessibleName(QStringLiteral("Выбрать файл для импорта"));
    ch->setAutoDefault(false);
    ch->setAccessibleName(QStringLiteral("Выбрать файл"));
    ch->setToolTip(QStringLiteral("Выбрать файл для импорта"));

    sheet = makeList(this, "sheet", QStringLiteral("Лист таблицы"));
    sheet->setEnabled(false);
    sep = makeList(this, "sep", QStringLiteral("Разделитель"),
                   {QStringLiteral(";"), QStringLiteral(","), QStringLiteral("Табуляция")});
    sep->setItemData(0, QVariant(QChar(csvimport::kSemicolon)));
    sep->setItemData(1, QVariant(QChar(csvimport::kComma)));
    sep->setItemData(2, QVariant(QChar(csvimport::kTab)));

    const QStringList two{QStringLiteral("1"), QStringLiteral("2")};
    telefon = makeList(this, "telefon", QStringLiteral("Колонка телефона"), two);
    fio = makeList(this, "fio", QStringLiteral("Колонка ФИО"), two);
    fio->setCurrentIndex(1);
    fio2 = makeList(this, "fio2", QStringLiteral("Вторая колонка ФИО"));
    fio3 = makeList(this, "fio3", QStringLiteral("Третья колонка ФИО"));
    fillColumns({});

    preview = new QTableWidget(this);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setAccessibleName(QStringLiteral("Первые строки файла"));
    preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview->setSelectionMode(QAbstractItemView::NoSelection);
    previewNote = new QLabel(this);
    previewNote->setObjectName(QStringLiteral("previewNote"));
    previewNote->setTextFormat(Qt::PlainText);
    previewNote->setWordWrap(true);

    Start = new QPushButton(QStringLiteral("Импортировать"), this);
    Start->setObjectName(QStringLiteral("Start"));
    Start->setAccessibleName(QStringLiteral("Импортировать"));
    QFont bold = Start->font();
    bold.setBold(true);
    Start->setFont(bold);
    Start->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(makeLabel(QStringLiteral("Путь к файлу"), Path), 0, 0);
    layout->addWidget(Path, 0, 1, 1, 5);
    layout->addWidget(ch, 0, 6);
    layout->addWidget(makeLabel(QStringLiteral("Разделитель"), sep), 1, 0);
    layout->addWidget(sep, 1, 1);
    layout->addWidget(makeLabel(QStringLiteral("Лист"), sheet), 1, 2);
    layout->addWidget(sheet, 1, 3, 1, 4);
    layout->addWidget(makeLabel(QStringLiteral("Телефон"), telefon), 2, 0);
    layout->addWidget(telefon, 2, 1);
    layout->addWidget(makeLabel(QStringLiteral("ФИО"), fio), 2, 2);
    layout->addWidget(fio, 2, 3);
    layout->addWidget(fio2, 2, 4);
    layout->addWidget(fio3, 2, 5);
    layout->addWidget(preview, 3, 0, 1, 7);
    layout->addWidget(previewNote, 4, 0, 1, 6);
    layout->addWidget(Start, 4, 6);
    layout->setRowStretch(3, 1);

    connect(ch, &QPushButton::clicked, this, &CsvImportDialog::chClick);
    connect(telefon, &QComboBox::currentIndexChanged, this, &CsvImportDialog::telefonChange);
    connect(fio, &QComboBox::currentIndexChanged, this, &CsvImportDialog::fioChange);
    connect(sep, &QComboBox::currentIndexChanged, this, &CsvImportDialog::showPreview);
    connect(sheet, &QComboBox::currentIndexChanged, this, &CsvImportDialog::showPreview);
    connect(Start, &QPushButton::clicked, this, &CsvImportDialog::StartClick);
}

QString CsvImportDialog::chooseGroupText() { return QStringLiteral("Внимание! Сначала выберите группу контактов!"); }

void CsvImportDialog::openImport()
{
    Path->clear();
    ui::exec(this);
}

void CsvImportDialog::openImportOf(const QString& path)
{
    Path->clear();
    takeFile(path);
    ui::exec(this);
}

void CsvImportDialog::chClick()
{
    const QString file = ui::openFileName(
        this, QStringLiteral("Выберите CSV файл"), m_lastFile,
        {QStringLiteral("Файлы CSV и таблицы (*.csv *.txt *.xlsx *.ods)"), QStringLiteral("Все файлы (*)")});
    if (file.isEmpty())
        return;  // cancelled: the path stays
    takeFile(file);
}

void CsvImportDialog::takeFile(const QString& file)
{
    m_lastFile = file;
    Path->setText(QDir::toNativeSeparators(file));
    const bool spreadsheet = sheetfile::isSheet(file);
    {
        const QSignalBlocker blockSheet(sheet);
        const QSignalBlocker blockSep(sep);
        sheet->clear();
        sep->setEnabled(!spreadsheet);
        if (!spreadsheet) {
            // The separator that the file's first lines show; the user may still pick another.
            const QChar guessed = csvimport::guessSeparator(csvimport::readFirstLines(file), separator());
            sep->setCurrentIndex(sep->findData(QVariant(guessed)));
        }
    }
    showPreview();
}

void CsvImportDialog::showPreview()
{
    const QString file = m_lastFile;
    if (file.isEmpty() || Path->text().isEmpty())
        return;
    const importpreview::Preview shown = importpreview::read(file, separator(), std::max(0, sheet->currentIndex()));
    if (sheetfile::isSheet(file) && sheet->count() == 0) {
        const QSignalBlocker blocker(sheet);
        sheet->addItems(shown.sheets);
        sheet->setCurrentIndex(0);
        sheet->setEnabled(shown.sheets.size() > 1);
    }
    preview->clear();
    preview->setColumnCount(int(shown.width));
    preview->setRowCount(int(shown.rows.size()));
    QStringList titles;
    for (qsizetype c = 0; c < shown.width; ++c)
        titles.append(c < shown.names.size() ? QStringLiteral("%1: %2").arg(c + 1).arg(shown.names.at(c))
                                             : QString::number(c + 1));
    preview->setHorizontalHeaderLabels(titles);
    for (qsizetype r = 0; r < shown.rows.size(); ++r) {
        const QStringList& row = shown.rows.at(r);
        for (qsizetype c = 0; c < row.size(); ++c)
            preview->setItem(int(r), int(c), new QTableWidgetItem(row.at(c)));
    }
    if (shown.width == 0) {
        previewNote->setText(QStringLiteral("Файл пуст или не читается."));
        return;
    }
    previewNote->setText(
        shown.names.isEmpty()
            ? QStringLiteral("Колонок: %1. Заголовка нет: импортируется каждая строка.").arg(shown.width)
            : QStringLiteral("Колонок: %1. Первая строка — заголовок, она не импортируется.").arg(shown.width));
    fillColumns(titles);
    const QSignalBlocker blockPhone(telefon);
    const QSignalBlocker blockFio(fio);
    telefon->setCurrentIndex(int(shown.columns.phone));
    fio->setCurrentIndex(shown.columns.name.isEmpty() ? 0 : int(shown.columns.name.at(0)));
    fio2->setCurrentIndex(shown.columns.name.size() > 1 ? int(shown.columns.name.at(1)) + 1 : 0);
    fio3->setCurrentIndex(shown.columns.name.size() > 2 ? int(shown.columns.name.at(2)) + 1 : 0);
    m_phone = telefon->currentIndex();
    m_fio = fio->currentIndex();
}

void CsvImportDialog::fillColumns(const QStringList& names)
{
    QStringList columns = names;
    for (qsizetype c = columns.size(); c < 2; ++c)
        columns.append(QString::number(c + 1));
    const QSignalBlocker blockPhone(telefon);
    const QSignalBlocker blockFio(fio);
    const int phone = telefon->currentIndex();
    const int name = fio->currentIndex();
    for (QComboBox* list : {telefon, fio}) {
        list->clear();
        list->addItems(columns);
    }
    for (QComboBox* list : {fio2, fio3}) {
        list->clear();
        list->addItem(noColumnText());
        list->addItems(columns);
    }
    telefon->setCurrentIndex(std::clamp(phone, 0, int(columns.size()) - 1));
    fio->setCurrentIndex(std::clamp(name, 0, int(columns.size()) - 1));
}

QList<qsizetype> CsvImportDialog::nameColumns() const
{
    QList<qsizetype> columns{fio->currentIndex()};
    for (const QComboBox* more : {fio2, fio3}) {
        const qsizetype column = more->currentIndex() - 1;
        if (column >= 0 && !columns.contains(column))
            columns.append(column);
    }
    columns.removeAll(qsizetype(telefon->currentIndex()));
    return columns;
}

QChar CsvImportDialog::separator() const { return sep->currentData().toChar(); }

void CsvImportDialog::telefonChange()
{
    // The phone and the name never share a column: picking the name's column for the
    // phone gives the name the phone's former column.
    const QSignalBlocker blocker(fio);
    if (fio->currentIndex() == telefon->currentIndex())
        fio->setCurrentIndex(m_phone);
    m_phone = telefon->currentIndex();
    m_fio = fio->currentIndex();
}

void CsvImportDialog::fioChange()
{
    const QSignalBlocker blocker(telefon);
    if (telefon->currentIndex() == fio->currentIndex())
        telefon->setCurrentIndex(m_fio);
    m_phone = telefon->currentIndex();
    m_fio = fio->currentIndex();
}

void CsvImportDialog::StartClick()
{
    // Events are handled during an import, so the button can be pressed again; that
    // press is not taken, or the list and the group file would part.
    if (m_running)
        return;
    if (Path->text().isEmpty()) {
        ui::warning(this, QStringLiteral("Внимание! Выберите файл для импорта!"));
        return;
    }
    struct Running {
        CsvImportDialog* form;
        explicit Running(CsvImportDialog* f)
            : form(f)
        {
            form->m_running = true;
            form->Start->setEnabled(false);
        }
        ~Running()
        {
            form->m_running = false;
            form->Start->setEnabled(true);
        }
    };
    {
        const Running running(this);
        runImport();
    }
    if (m_closeRequested) {
        m_closeRequested = false;
        QDialog::done(m_closeResult);
    }
}

void CsvImportDialog::runImport()
{
    // Read once: changing them during the import does not affect it.
    csvimport::Choices choices;
    choices.phoneField = telefon->currentIndex();
    choices.nameFields = nameColumns();
    choices.separator = separator();
    choices.sheet = std::max(0, sheet->currentIndex());

    csvimport::Questions questions;
    questions.encoding = [this](const csvimport::Reading& reading) -> std::optional<csvimport::Encoding> {
        // Cancel by Enter: a wrong guess would store every name garbled.
        const UiBackend::Buttons buttons{QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                         QMessageBox::Cancel,
                                         {{QMessageBox::Yes, utf8Text()}, {QMessageBox::No, cp1251Text()}}};
        switch (ui::ask(this, csvimport::encodingQuestion(reading), buttons)) {
        case QMessageBox::Yes: return csvimport::Encoding::Utf8;
        case QMessageBox::No: return csvimport::Encoding::Windows1251;
        default: return std::nullopt;
        }
    };
    questions.badLines = [this](const csvimport::Reading& reading) -> std::optional<csvimport::BadLines> {
        // Cancel by Enter: neither way of going on is the user's choice by default.
        const UiBackend::Buttons buttons{QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                         QMessageBox::Cancel,
                                         {{QMessageBox::Yes, skipLinesText()}, {QMessageBox::No, replaceBytesText()}}};
        switch (ui::ask(this, csvimport::badLinesQuestion(reading), buttons)) {
        case QMessageBox::Yes: return csvimport::BadLines::Skip;
        case QMessageBox::No: return csvimport::BadLines::Replace;
        default: return std::nullopt;
        }
    };
    questions.unkept = [this](qsizetype holding, qsizetype total, const QString& named) {
        // A group file holds Windows-1251: the user hears of the characters it lacks, and
        // they turn into "?" only when the user says so.
        return ui::askYesNo(this, csvimport::unkeptQuestion(holding, total, named));
    };
    questions.doubtful = [this](const csvimport::DoubtfulLines& lines) -> std::optional<csvimport::Doubtful> {
        // Skipping is the default: a repeated number would cost a second SMS, and a line
        // with no number would be a contact no message reaches.
        const UiBackend::Buttons buttons{
            QMessageBox::Ignore | QMessageBox::Yes | QMessageBox::Cancel,
            QMessageBox::Ignore,
            {{QMessageBox::Ignore, skipDoubtfulText()}, {QMessageBox::Yes, importAllText()}}};
        switch (ui::ask(this, csvimport::doubtfulQuestion(lines), buttons)) {
        case QMessageBox::Ignore: return csvimport::Doubtful::Skip;
        case QMessageBox::Yes: return csvimport::Doubtful::ImportAll;
        default: return std::nullopt;
        }
    };

    // Pending events are handled now and then while the file is read, so the windows
    // repaint and answer.
    const csvimport::Result result =
        csvimport::importFile(m_book, Path->text(), choices, questions, [] { QCoreApplication::processEvents(); });
    switch (result.outcome) {
    case csvimport::Result::Outcome::Imported:
        ui::information(this, csvimport::doneText(result.imported, result.skipped));
        break;
    case csvimport::Result::Outcome::NoGroup: ui::warning(this, chooseGroupText()); break;
    case csvimport::Result::Outcome::GroupChanged:
        // Another program changed the group's file: the list shows it as it is now.
        ui::warning(parentWidget(), result.error ? result.error->reason() : chooseGroupText());
        break;
    case csvimport::Result::Outcome::CannotRead: ui::error(this, cannotOpenText(*result.error)); break;
    case csvimport::Result::Outcome::Utf32: ui::error(this, csvimport::utf32Text()); break;
    case csvimport::Result::Outcome::NoContacts: ui::warning(this, csvimport::noContactsText(result.skipped)); break;
    case csvimport::Result::Outcome::NotSaved:
        // The list shows what the file holds again.
        ui::warning(parentWidget(), notSavedText(*result.error));
        break;
    case csvimport::Result::Outcome::Cancelled: break;
    }
}

void CsvImportDialog::done(int result)
{
    if (m_running) {
        // The import runs to its end and shows its message; then the dialog closes.
        m_closeRequested = true;
        m_closeResult = result;
        return;
    }
    QDialog::done(result);
}
