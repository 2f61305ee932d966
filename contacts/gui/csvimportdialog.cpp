#include "contacts/gui/csvimportdialog.h"

#include "contacts/codepage.h"
#include "contacts/contactbook.h"
#include "contacts/contactrules.h"
#include "contacts/csvimport.h"
#include "contacts/fileerrortext.h"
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

    makeLabel(this, QStringLiteral("Путь к файлу"), 8, 8);
    Path = new QLineEdit(this);
    Path->setObjectName(QStringLiteral("Path"));
    Path->setReadOnly(true);
    Path->setGeometry(8, 27, 169, 21);

    ch = new QPushButton(QStringLiteral("..."), this);
    ch->setObjectName(QStringLiteral("ch"));
    ch->setGeometry(184, 27, 21, 21);
    ch->setAutoDefault(false);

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
    sep = makeList(this, "sep", {QStringLiteral(";"), QStringLiteral(",")}, 104, 144, 105);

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

void CsvImportDialog::chClick()
{
    const QString file = ui::openFileName(this, QStringLiteral("Выберите CSV файл"), m_lastFile);
    if (file.isEmpty())
        return;  // cancelled: the path stays
    m_lastFile = file;
    Path->setText(QDir::toNativeSeparators(file));
    // The separator that the file's first lines show; the user may still pick the other.
    const QChar guessed = csvimport::guessSeparator(csvimport::readFirstLines(file), sep->currentText().at(0));
    sep->setCurrentIndex(sep->findText(guessed));
}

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
    // The contacts go into the group whose file the list mirrors; without one they
    // would be shown and never saved.
    const QString group = m_book.shownGroup();
    if (!m_book.hasSelectedGroup() || group.isEmpty() || group != m_book.selectedGroup()) {
        ui::warning(this, chooseGroupText());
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
        runImport(group);
    }
    if (m_closeRequested) {
        m_closeRequested = false;
        QDialog::done(m_closeResult);
    }
}

void CsvImportDialog::runImport(const QString& group)
{
    m_lines.clear();
    QStringList lines;
    try {
        lines = csvimport::readLines(Path->text());
    } catch (const FileError& e) {
        ui::error(this, cannotOpenText(e));
        return;
    }

    // Read once: changing them during the import does not affect it.
    const auto column = telefon->currentIndex() == 0 ? csvimport::PhoneColumn::First : csvimport::PhoneColumn::Second;
    const QChar separator = sep->currentText().at(0);

    m_lines = csvimport::joinRecords(lines, separator);
    lines.clear();
    // A first line whose phone holds no digit names the columns.
    const qsizetype skipped =
        !m_lines.isEmpty() && csvimport::isHeader(csvimport::toContact(m_lines.first(), separator, column)) ? 1 : 0;
    QStringList records = m_lines.mid(skipped);
    if (!keepableOrAccepted(records))
        return;

    try {
        // Pending events are handled now and then while the lines are appended, so the
        // windows repaint and answer.
        m_book.importLines(group, records, separator, column, [] { QCoreApplication::processEvents(); });
    } catch (const FileError& e) {
        // The imported rows are gone again: the list shows what the file holds.
        ui::warning(parentWidget(), notSavedText(e));
        return;
    }
    ui::information(this, doneText(records.size(), skipped));
}

QString CsvImportDialog::doneText(qsizetype taken, qsizetype skipped)
{
    return QStringLiteral("Успешно выполнено!\nИмпортировано строк: %1, пропущено: %2.").arg(taken).arg(skipped);
}

bool CsvImportDialog::keepableOrAccepted(QStringList& records)
{
    // A group file holds Windows-1251: the user hears of the characters it lacks, and
    // they turn into "?" only when the user says so. The list then shows them as the
    // file holds them.
    contactrules::UnkeptCharacters unkept;
    QList<qsizetype> holding;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (unkept.add(records.at(i)))
            holding.append(i);
    }
    if (holding.isEmpty())
        return true;
    const QString question = QStringLiteral(
                                 "Контактов с символами, которых нет в кодировке Windows-1251: %1 из %2 "
                                 "(%3). В файле группы каждый такой символ станет знаком «?». "
                                 "Продолжить импорт?")
                                 .arg(holding.size())
                                 .arg(records.size())
                                 .arg(unkept.named());
    if (!ui::askYesNo(this, question))
        return false;
    for (const qsizetype i : std::as_const(holding))
        records[i] = codepage::toUnicode(codepage::fromUnicode(records.at(i)));
    return true;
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
