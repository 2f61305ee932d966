/*
 * Builds the contact list pane and connects it to the contact book. The constructor makes the tree
 * view over a ContactListModel first, then the status label, search bar, menu, export and drop,
 * and wires the signals last, because the later steps use widgets made by the earlier ones. The
 * model's rows are places in the shown view, while the book is addressed by file rows, so every
 * command converts through fileRow before it reaches the book. Ticks and deletes go to the book,
 * and a FileError becomes a not-saved warning. Dialog commands leave as signals for the window.
 */
#include "contacts/gui/contactpane.h"

#include "contacts/contactbook.h"
#include "contacts/gui/bookcommands.h"
#include "contacts/gui/contactlistmodel.h"
#include "widgets/emptyhint.h"
#include "widgets/focusrow.h"
#include "widgets/listmenu.h"
#include "widgets/uiseam.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <vector>

ContactPane::ContactPane(ContactBook& book, QWidget* window)
    : QObject(window)
    , m_book(book)
    , m_window(window)
{
    // buildList must come first: the menu and the drop attach to Base, and followBook connects to
    // BaseModel.
    buildList();
    buildSearchBar();
    buildStatus();
    buildMenu();
    buildExportAndDrop();
    // followBook comes last, once the status label exists, because its connections call
    // updateStatus, which writes to that label.
    followBook();
}

ContactPane::~ContactPane() = default;

void ContactPane::buildList()
{
    // The model reads the book through a reference, so the book has to outlive the pane.
    BaseModel = new ContactListModel(m_book, this);
    Base = new QTreeView(m_window);
    Base->setObjectName(QStringLiteral("Base"));
    Base->setAccessibleName(QStringLiteral("Контакты группы"));
    Base->setModel(BaseModel);
    Base->setRootIsDecorated(false);
    Base->setUniformRowHeights(true);  // keeps 100,000 rows fast
    Base->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Base->setSelectionBehavior(QAbstractItemView::SelectRows);
    Base->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Base->setContextMenuPolicy(Qt::CustomContextMenu);
    Base->setAllColumnsShowFocus(true);
    new FocusRowDelegate(Base);
    Base->header()->setStretchLastSection(false);
    // Widths go by column index, in the order of ContactListModel::Column: 0 is phone, 1 is full
    // name, 2 is status.
    Base->setColumnWidth(0, 190);
    Base->setColumnWidth(1, 305);
    Base->setColumnWidth(2, 153);
    // A click on a column's title sorts the rows shown; the file keeps its order.
    Base->header()->setSectionsClickable(true);
    // The indicator stays hidden until sortClick first sorts, and viewCleared hides it again.
    Base->header()->setSortIndicatorShown(false);
    connect(Base->header(), &QHeaderView::sectionClicked, this, &ContactPane::sortClick);
    // The pane filters the list's key presses, which lets eventFilter handle the menu keys, Escape
    // and Space.
    Base->installEventFilter(this);
    // The callback returns the first case that holds: no group selected, then the group's file
    // unreadable (with the group name and reason), otherwise an empty group.
    new EmptyListHint(Base, [this] {
        if (!m_book.hasSelectedGroup())
            return QStringLiteral("Контактов нет: сначала добавьте группу в списке слева.");
        if (!m_book.unreadable().isEmpty())
            return QStringLiteral(
                       "Файл группы \"%1\" не удаётся прочитать: %2\n\nКонтакты этой группы не показаны "
                       "и не изменяются. Группу можно переименовать или удалить.")
                .arg(m_book.selectedGroup(), m_book.unreadable());
        return QStringLiteral(
            "В группе нет контактов.\n\nДобавьте контакт: клавиша Insert или правая кнопка мыши, «Добавить».\n"
            "Загрузите контакты из файла CSV: Ctrl+I или кнопка «Импорт из CSV» внизу.");
    });
}

void ContactPane::buildMenu()
{
    // Returns a callback bound to one column, so that each sort entry calls sortClick with its own
    // column.
    const auto sortBy = [this](int column) { return [this, column] { sortClick(column); }; };
    listmenu::attach(
        "C", Base,
        {{"N12", "Добавить", QKeySequence(Qt::Key_Insert), 0, [this] { N12Click(); }},
         {"N13", "Изменить", QKeySequence(Qt::Key_F2), 12, [this] { N13Click(); }},
         {"N14", "Удалить", QKeySequence(Qt::Key_Delete), 7, [this] { N14Click(); }},
         {"restoreDeletedC", "Восстановить удалённое", QKeySequence(Qt::CTRL | Qt::Key_Z), -1,
          [this] { Q_EMIT restoreDeletedRequested(); }},
         {"clearDeletedC", "Очистить удалённое…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), -1,
          [this] { Q_EMIT clearDeletedRequested(); }},
         {"addToStopList", "Добавить в стоп-лист", QKeySequence(), -1,
          [this] {
              QStringList phones;
              // The numbers are read by file row, so the contacts sent do not depend on the search
              // or sort shown.
              for (const int row : selectedFileRows())
                  phones.append(m_book.phone(row));
              Q_EMIT addToStopListRequested(phones);
          }},
         {"stopList", "Стоп-лист…", QKeySequence(), -1, [this] { Q_EMIT stopListRequested(); }},
         // Sorting without a mouse: again reverses the order, as a click on the title.
         {"sortPhone", "Сортировать по телефону", QKeySequence(Qt::CTRL | Qt::Key_1), -1,
          sortBy(ContactListModel::PhoneColumn)},
         {"sortFio", "Сортировать по ФИО", QKeySequence(Qt::CTRL | Qt::Key_2), -1, sortBy(ContactListModel::FioColumn)},
         {"sortStatus", "Сортировать по статусу", QKeySequence(Qt::CTRL | Qt::Key_3), -1,
          sortBy(ContactListModel::StatusColumn)}});
}

void ContactPane::buildStatus()
{
    status = new QLabel(m_window);
    status->setObjectName(QStringLiteral("status"));
    // Its text is what a screen reader says (and hears change); the purpose is described.
    status->setAccessibleDescription(QStringLiteral("Состояние"));
    status->setTextFormat(Qt::PlainText);
}

void ContactPane::followBook()
{
    // A reset and an append of the book's contacts both change the count, so each one refreshes
    // the status line.
    for (auto signal : {&ContactBook::contactsReset, &ContactBook::contactsAppended})
        connect(&m_book, signal, this, &ContactPane::updateStatus);
    connect(&m_book, &ContactBook::ticksChanged, this, &ContactPane::updateStatus);
    // The model does not tick by itself: a tick-box click comes back here with a file row, and the
    // book stores it.
    connect(BaseModel, &ContactListModel::tickRequested, this, &ContactPane::BaseCheck);
    connect(BaseModel, &ContactListModel::viewCleared, this, &ContactPane::viewCleared);
    followFiles();
}

void ContactPane::updateStatus()
{
    // During a search the line compares the rows shown with the whole group, e.g. "показано 12 из
    // 300, выбрано: 5"; the ticked count is the group's either way.
    if (BaseModel->searching()) {
        status->setText(QStringLiteral("показано %1 из %2, выбрано: %3")
                            .arg(BaseModel->rowCount())
                            .arg(m_book.count())
                            .arg(m_book.tickedCount()));
    } else {
        status->setText(
            QStringLiteral("В группе контактов: %1, выбрано: %2").arg(m_book.count()).arg(m_book.tickedCount()));
    }
    // The tick-all tooltips depend on the same searching state, so they are refreshed together
    // with the line.
    showTickScope();
}

void ContactPane::showTickScope()
{
    const bool shownOnly = BaseModel->searching();
    const std::pair<const char*, const char*> buttons[] = {{"checkall", "Выбрать всё"}, {"uncheckall", "Ни одного"}};
    for (const auto& [name, hint] : buttons) {
        // Each button is looked up by object name in the window, and one that isn't found is
        // skipped.
        if (auto* button = m_window->findChild<QToolButton*>(QString::fromLatin1(name))) {
            const QString text = QString::fromUtf8(hint);
            button->setToolTip(shownOnly ? QStringLiteral("%1: только показанные поиском контакты").arg(text) : text);
        }
    }
}

QList<int> ContactPane::selectedFileRows() const
{
    // Read the highlighted rows straight from the selection ranges: selectedRows()
    // looks up every row in every range and crawls on large selections.
    QList<bool> highlighted(m_book.count(), false);
    // One flag per file row means overlapping ranges give each row only once, and the second pass
    // yields the rows ascending. For example, view rows 0–1 showing file rows 7 and 2 give [2, 7].
    for (const QItemSelectionRange& range : Base->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const int fileRow = BaseModel->fileRow(row);
            // A file row beyond the book's current count is not recorded.
            if (fileRow >= 0 && fileRow < highlighted.size())
                highlighted[fileRow] = true;
        }
    }
    QList<int> rows;
    for (int row = 0; row < highlighted.size(); ++row) {
        if (highlighted[row])
            rows.append(row);
    }
    return rows;
}

int ContactPane::currentFileRow() const
{
    const QModelIndex current = Base->currentIndex();
    // The row is checked against rowCount before fileRow is called, because in a view fileRow
    // indexes its table without a bounds check.
    return current.isValid() && current.row() < BaseModel->rowCount() ? BaseModel->fileRow(current.row()) : -1;
}

void ContactPane::BaseCheck(int row, bool ticked)
{
    // A failed save is shown as a warning and is not passed on to the caller.
    try {
        m_book.setTick(row, ticked);
    } catch (const FileError& e) {
        bookcommands::warnNotSaved(m_window, e);
    }
}

void ContactPane::setAllTicks(bool ticked)
{
    try {
        // While a search leaves rows out, only the rows it shows.
        if (BaseModel->searching()) {
            // The shown file rows, in view order, are handed as a list to setTicks.
            const std::vector<int> shown = BaseModel->shownFileRows();
            m_book.setTicks(QList<int>(shown.cbegin(), shown.cend()), ticked);
        } else {
            m_book.setAllTicks(ticked);
        }
    } catch (const FileError& e) {
        bookcommands::warnNotSaved(m_window, e);
    }
}

void ContactPane::checkallClick() { setAllTicks(true); }

void ContactPane::uncheckallClick() { setAllTicks(false); }

void ContactPane::N12Click() { Q_EMIT addContactRequested(); }

void ContactPane::N13Click() { Q_EMIT editContactRequested(currentFileRow()); }

void ContactPane::N14Click()
{
    // An empty group has nothing to delete, so no question is asked.
    if (m_book.count() == 0)
        return;
    // What the user chose, taken before the question: while it is open another program
    // may change the group, and the answer is about these contacts of this group.
    const QString group = m_book.shownGroup();
    const quint64 generation = m_book.generation();
    const QList<int> rows = selectedFileRows();
    if (!ui::askYesNo(m_window, QStringLiteral("Вы уверены, что хотите удалить выделенные телефоны?")))
        return;
    // The focus is kept as a view place, not a file row: after the delete, the row now at that
    // place, or the last row if the list got shorter, takes the focus. For example, focus on row 9
    // of 10 with two rows removed lands on row 7.
    const int focus = Base->currentIndex().isValid() ? Base->currentIndex().row() : -1;
    try {
        m_book.removeRows(group, generation, rows);
    } catch (const FileError& e) {
        // After a failed delete the focus and highlight are left as they were.
        bookcommands::warnNotSaved(m_window, e);
        return;
    }
    if (focus >= 0 && BaseModel->rowCount() > 0) {
        const QModelIndex next = BaseModel->index(std::min(focus, BaseModel->rowCount() - 1), 0);
        // ClearAndSelect with Rows highlights that one whole row and nothing else.
        Base->selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

bool ContactPane::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are handled here; every other event goes to the base filter.
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Escape in the search field closes the search and is consumed, so the field never sees it.
    if (watched == searchField && key->key() == Qt::Key_Escape) {
        closeSearch();
        return true;
    }
    // Other keys in the search field pass through untouched.
    if (watched != Base)
        return QObject::eventFilter(watched, event);
    // The menu's keys (Insert, F2, Delete, Ctrl+1 and the rest) are tried first on the list.
    if (listmenu::keyPress(Base, key))
        return true;
    // Escape on the list closes the search only while the bar is visible; otherwise it passes on.
    if (key->key() == Qt::Key_Escape && searchBar->isVisible()) {
        closeSearch();
        return true;
    }
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
        // Space toggles the tick of the focused row.
        const int row = currentFileRow();
        if (row >= 0)
            BaseCheck(row, !m_book.ticked(row));
        // Space is consumed even when no row has the focus, so the view's own Space handling never
        // runs.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
