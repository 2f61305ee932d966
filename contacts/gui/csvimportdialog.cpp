/*
 * The import window: a read-only path field with its file button, the separator and sheet lists,
 * four column lists, a preview table and the start button. Choosing a file goes through takeFile,
 * which resets the sheet list, guesses the separator for a text file and calls showPreview once.
 * showPreview reads the first rows with importpreview::read, fills the sheet list on the first
 * read of a spreadsheet, refills the column lists with the preview's titles and presets the phone
 * and name columns. telefonChange and fioChange keep those two columns apart through m_phone and
 * m_fio. StartClick blocks a second run with m_running, and done holds back a close until the
 * import has ended.
 */
#include "contacts/gui/csvimportdialog.h"

#include "contacts/contactbook.h"
#include "contacts/csvimport.h"
#include "contacts/gui/importquestions.h"
#include "contacts/gui/previewtable.h"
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
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>

namespace {

// A combo box owned by parent, limited to its items, with the object name and accessible name
// given and the optional starting items.
QComboBox* makeList(QWidget* parent, const char* name, const QString& accessible, const QStringList& items = {})
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setEditable(false);  // only the items, no typing
    list->setAccessibleName(accessible);
    list->addItems(items);
    return list;
}

// A plain-text label tied to buddy as its label; it has no parent here, and the grid layout it is
// added to takes it over.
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
    ch->setAutoDefault(false);
    ch->setAccessibleName(QStringLiteral("Выбрать файл"));
    ch->setToolTip(QStringLiteral("Выбрать файл для импорта"));

    // Stays disabled until showPreview finds a spreadsheet with more than one sheet.
    sheet = makeList(this, "sheet", QStringLiteral("Лист таблицы"));
    sheet->setEnabled(false);
    sep = makeList(this, "sep", QStringLiteral("Разделитель"),
                   {QStringLiteral(";"), QStringLiteral(","), QStringLiteral("Табуляция")});
    // The item data holds the separator character itself: separator() reads it with currentData,
    // and takeFile finds a guessed separator with findData, so the shown text never has to match
    // the character.
    sep->setItemData(0, QVariant(QChar(csvimport::kSemicolon)));
    sep->setItemData(1, QVariant(QChar(csvimport::kComma)));
    sep->setItemData(2, QVariant(QChar(csvimport::kTab)));

    // Before any file is chosen the columns are just "1" and "2", with the name on the second,
    // which matches m_phone = 0 and m_fio = 1.
    const QStringList two{QStringLiteral("1"), QStringLiteral("2")};
    telefon = makeList(this, "telefon", QStringLiteral("Колонка телефона"), two);
    fio = makeList(this, "fio", QStringLiteral("Колонка ФИО"), two);
    fio->setCurrentIndex(1);
    fio2 = makeList(this, "fio2", QStringLiteral("Вторая колонка ФИО"));
    fio3 = makeList(this, "fio3", QStringLiteral("Третья колонка ФИО"));
    // Gives fio2 and fio3 their leading «—» entry, and keeps telefon on 0 and fio on 1, since both
    // lie inside the two padded columns.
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

    // Seven grid columns: the path spans five of them, and the preview takes the full width in row
    // 3, the only row that stretches.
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

    // Changes of the separator or the sheet read the preview again; takeFile blocks both lists
    // while it resets them, so a new file is read only once.
    connect(ch, &QPushButton::clicked, this, &CsvImportDialog::chClick);
    connect(telefon, &QComboBox::currentIndexChanged, this, &CsvImportDialog::telefonChange);
    connect(fio, &QComboBox::currentIndexChanged, this, &CsvImportDialog::fioChange);
    connect(sep, &QComboBox::currentIndexChanged, this, &CsvImportDialog::showPreview);
    connect(sheet, &QComboBox::currentIndexChanged, this, &CsvImportDialog::showPreview);
    connect(Start, &QPushButton::clicked, this, &CsvImportDialog::StartClick);
}

QString CsvImportDialog::chooseGroupText() { return QStringLiteral("Внимание! Сначала выберите группу контактов!"); }

// Clearing the path makes showPreview return at once. m_lastFile is kept, so the file button opens
// at the file chosen last.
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

// The file dialog starts at m_lastFile; a cancel returns an empty name.
void CsvImportDialog::chClick()
{
    const QString file = ui::openFileName(
        this, QStringLiteral("Выберите CSV файл"), m_lastFile,
        {QStringLiteral("Файлы CSV и таблицы (*.csv *.txt *.xlsx *.ods)"), QStringLiteral("Все файлы (*)")});
    if (file.isEmpty())
        return;  // cancelled: the path stays
    takeFile(file);
}

// Both lists are blocked so that clearing the sheet list and setting the separator do not each
// call showPreview; it is called once, after the block ends. A spreadsheet leaves the separator
// list disabled.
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

// Nothing is read before a file is chosen, or after openImport has cleared the path field.
void CsvImportDialog::showPreview()
{
    const QString file = m_lastFile;
    if (file.isEmpty() || Path->text().isEmpty())
        return;
    // An empty sheet list reports index -1, so the read asks for sheet 0; a text file gets 0 as
    // well.
    const importpreview::Preview shown = importpreview::read(file, separator(), std::max(0, sheet->currentIndex()));
    // The sheet list is empty only right after takeFile cleared it, so the sheet names come from
    // the first read of a file; a later sheet change keeps the list as it is.
    if (sheetfile::isSheet(file) && sheet->count() == 0) {
        const QSignalBlocker blocker(sheet);
        sheet->addItems(shown.sheets);
        sheet->setCurrentIndex(0);
        sheet->setEnabled(shown.sheets.size() > 1);
    }
    const QStringList titles = previewtable::show(preview, previewNote, shown);
    // When nothing was read, the column lists keep their previous entries and choices.
    if (shown.width == 0)
        return;
    fillColumns(titles);
    const QSignalBlocker blockPhone(telefon);
    const QSignalBlocker blockFio(fio);
    // telefon and fio index columns directly. fio2 and fio3 start with «—», so column c sits at c
    // + 1 and 0 means none. For name columns {2, 4}: fio 2, fio2 5, fio3 0.
    telefon->setCurrentIndex(int(shown.columns.phone));
    fio->setCurrentIndex(shown.columns.name.isEmpty() ? 0 : int(shown.columns.name.at(0)));
    fio2->setCurrentIndex(shown.columns.name.size() > 1 ? int(shown.columns.name.at(1)) + 1 : 0);
    fio3->setCurrentIndex(shown.columns.name.size() > 2 ? int(shown.columns.name.at(2)) + 1 : 0);
    // Recorded after the presets, so the first keepApart swaps back to the preset columns.
    m_phone = telefon->currentIndex();
    m_fio = fio->currentIndex();
}

// Pads the titles to at least two by number: {"Tel"} becomes {"Tel", "2"}. telefon and fio keep
// their index clamped into the new range (fio on 5 with three columns lands on 2). fio2 and fio3
// come back on «—», the first item added after the clear.
void CsvImportDialog::fillColumns(const QStringList& names)
{
    QStringList columns = names;
    for (qsizetype c = columns.size(); c < 2; ++c)
        columns.append(QString::number(c + 1));
    const QSignalBlocker blockPhone(telefon);
    const QSignalBlocker blockFio(fio);
    const int phone = telefon->currentIndex();
    const int name = fio->currentIndex();
    for (QComboBox* list : {telefon, fio, fio2, fio3}) {
        list->clear();
        if (list == fio2 || list == fio3)
            list->addItem(noColumnText());
        list->addItems(columns);
    }
    telefon->setCurrentIndex(std::clamp(phone, 0, int(columns.size()) - 1));
    fio->setCurrentIndex(std::clamp(name, 0, int(columns.size()) - 1));
}

// The fio column first, then the fio2 and fio3 choices less one for the «—» entry, with none and
// repeats skipped; last, the phone column is dropped from the list. Example: fio 1, fio2 item 3
// (column 2), fio3 item 2 (column 1, a repeat), phone 2 gives {1}. When fio equals the phone and
// the other two are «—», the list comes out empty.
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

void CsvImportDialog::telefonChange() { keepApart(telefon, fio, m_phone); }

void CsvImportDialog::fioChange() { keepApart(fio, telefon, m_fio); }

// Example: phone 0 and name 1, then the phone is set to 1; the name takes 0, the phone's former
// column. other is blocked so its own handler does not run in turn.
void CsvImportDialog::keepApart(QComboBox* changed, QComboBox* other, int changedBefore)
{
    // The phone and the name never share a column: picking one's column for the other
    // gives it the former column of the one changed.
    const QSignalBlocker blocker(other);
    if (other->currentIndex() == changed->currentIndex())
        other->setCurrentIndex(changedBefore);
    // Both are taken afresh after each change, whichever list changed, so the next swap uses the
    // columns shown now.
    m_phone = telefon->currentIndex();
    m_fio = fio->currentIndex();
}

void CsvImportDialog::StartClick()
{
    // Events are handled during an import, so the button can be pressed again; that
    // press is not taken, or the list and the group file would part.
    if (m_running)
        return;
    // Checked before the guard is set, so a missing file leaves the button as it was.
    if (Path->text().isEmpty()) {
        ui::warning(this, QStringLiteral("Внимание! Выберите файл для импорта!"));
        return;
    }
    // The scope guard clears m_running and enables the button again however runImport ends, an
    // exception included.
    m_running = true;
    Start->setEnabled(false);
    {
        const auto running = qScopeGuard([this] {
            m_running = false;
            Start->setEnabled(true);
        });
        runImport();
    }
    // A close asked for during the import (see done) is carried out only now, after m_running is
    // false again, with QDialog::done itself.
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
    // As in showPreview: -1 for an empty sheet list becomes sheet 0.
    choices.sheet = std::max(0, sheet->currentIndex());

    // The questions are asked before the file is read, and their answers go to importFile with the
    // choices.
    const csvimport::Questions questions = importquestions::asked(this);

    // Pending events are handled now and then while the file is read, so the windows
    // repaint and answer.
    const csvimport::Result result =
        csvimport::importFile(m_book, Path->text(), choices, questions, [] { QCoreApplication::processEvents(); });
    // The outcome of the import is reported in this dialog.
    importquestions::tell(this, result);
}

// Any close path that goes through done (accept, reject) is only recorded while m_running is set,
// with the result kept for StartClick.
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
