#include "contacts/gui/csvimportdialog.h"

#include "base/fileerrortext.h"
#include "contacts/contactbook.h"
#include "contacts/csvimport.h"
#include "widgets/uiseam.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

QComboBox* makeList(QWidget* parent, const char* name, const QStringList& items, int x, int y, int width)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setEditable(false);  // only the items, no typing
    list->addItems(items);
    list->setGeometry(x, y, width, 21);
    return list;
}

QLabel* makeLabel(QWidget* parent, const QString& text, int x, int y)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->move(x, y);
    label->adjustSize();
    return label;
}

}  // namespace

CsvImportDialog::CsvImportDialog(QWidget* parent, ContactBook& book)
    : FixedDialog(parent, QStringLiteral("Импорт из CSV"), QSize(216, 207))
    , m_book(book)
{
    setObjectName(QStringLiteral("TForm8"));

    QLabel* pathLabel = makeLabel(this, QStringLiteral("Путь к файлу"), 8, 8);
    Path = new QLineEdit(this);
    pathLabel->setBuddy(Path);
    Path->setObjectName(QStringLiteral("Path"));
    Path->setReadOnly(true);
    Path->setGeometry(8, 27, 169, 21);

    ch = new QPushButton(QStringLiteral("..."), this);
    ch->setObjectName(QStringLiteral("ch"));
    ch->setGeometry(184, 27, 21, 21);
    ch->setAutoDefault(false);
    ch->setAccessibleName(QStringLiteral("Выбрать файл"));
    ch->setToolTip(QStringLiteral("Выбрать файл для импорта"));

    auto* order = new QGroupBox(QStringLiteral("Выберите порядок колонок"), this);
    order->setObjectName(QStringLiteral("order"));
    order->setGeometry(8, 56, 201, 81);
    const QStringList columns{QStringLiteral("1"), QStringLiteral("2")};
    makeLabel(order, QStringLiteral("Телефон"), 8, 18);
    telefon = makeList(order, "telefon", columns, 96, 16, 81);
    makeLabel(order, QStringLiteral("ФИО"), 30, 50);
    fio = makeList(order, "fio", columns, 96, 48, 81);
    fio->setCurrentIndex(1);

    makeLabel(this, QStringLiteral("Разделитель"), 8, 148);
    sep = makeList(this, "sep", {QStringLiteral(";"), QStringLiteral(","), QStringLiteral("Табуляция")}, 104, 144, 105);
    sep->setItemData(0, QVariant(QChar(csvimport::kSemicolon)));
    sep->setItemData(1, QVariant(QChar(csvimport::kComma)));
    sep->setItemData(2, QVariant(QChar(csvimport::kTab)));

    Start = new QPushButton(QStringLiteral("Импортировать"), this);
    Start->setObjectName(QStringLiteral("Start"));
    QFont bold = Start->font();
    bold.setBold(true);
    Start->setFont(bold);
    Start->setGeometry(104, 176, 105, 25);
    Start->setAutoDefault(false);

    connect(ch, &QPushButton::clicked, this, &CsvImportDialog::chClick);
    connect(telefon, &QComboBox::currentIndexChanged, this, &CsvImportDialog::telefonChange);
    connect(fio, &QComboBox::currentIndexChanged, this, &CsvImportDialog::fioChange);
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
    const QString file = ui::openFileName(this, QStringLiteral("Выберите CSV файл"), m_lastFile);
    if (file.isEmpty())
        return;  // cancelled: the path stays
    takeFile(file);
}

void CsvImportDialog::takeFile(const QString& file)
{
    m_lastFile = file;
    Path->setText(QDir::toNativeSeparators(file));
    // The separator that the file's first lines show; the user may still pick another.
    const QChar guessed = csvimport::guessSeparator(csvimport::readFirstLines(file), separator());
    sep->setCurrentIndex(sep->findData(QVariant(guessed)));
}

QChar CsvImportDialog::separator() const { return sep->currentData().toChar(); }

void CsvImportDialog::telefonChange()
{
    const QSignalBlocker blocker(fio);
    fio->setCurrentIndex(telefon->currentIndex() == 0 ? 1 : 0);
}

void CsvImportDialog::fioChange()
{
    const QSignalBlocker blocker(telefon);
    telefon->setCurrentIndex(fio->currentIndex() == 0 ? 1 : 0);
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
    choices.column = telefon->currentIndex() == 0 ? csvimport::PhoneColumn::First : csvimport::PhoneColumn::Second;
    choices.separator = separator();

    csvimport::Questions questions;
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
