#include "app/gui/mainwindow.h"

#include "base/fileerrortext.h"
#include "contacts/contactbook.h"
#include "contacts/gui/contactlistmodel.h"
#include "settings/programsettings.h"
#include "settings/stoplist.h"
#include "widgets/imagelist.h"
#include "widgets/uiseam.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// A change on disk comes as a burst of notices (a temporary file, a rename): the list is
// read once they have settled. While a dialog is open, the change waits and is looked at
// again this often.
constexpr int kSettleMs = 150;
constexpr int kRetryMs = 300;

}  // namespace

MainWindow::MainWindow(ContactBook& book, ProgramSettings& settings, QWidget* parent)
    : QMainWindow(parent)
    , m_book(book)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Лунопочта"));
    setWindowIcon(imagelist::programIcon());
    buildLayout();
    buildMenus();
    buildExportAndDrop();
    followBook();
}

MainWindow::~MainWindow() = default;

void MainWindow::followBook()
{
    connect(&m_book, &ContactBook::groupsReset, this, &MainWindow::showGroups);
    connect(&m_book, &ContactBook::selectionChanged, this, &MainWindow::showSelection);
    connect(&m_book, &ContactBook::groupAppended, this, [this](int index) {
        const QSignalBlocker blocker(Groups);
        auto* item = new QTreeWidgetItem(Groups, {m_book.groups().at(index)});
        Groups->clearSelection();
        Groups->setCurrentItem(item);
        Groups->scrollToItem(item);
    });
    connect(&m_book, &ContactBook::groupRenamed, this, [this](int index) {
        if (QTreeWidgetItem* item = Groups->topLevelItem(index))
            item->setText(0, m_book.groups().at(index));
    });
    for (auto signal : {&ContactBook::contactsReset, &ContactBook::contactsAppended})
        connect(&m_book, signal, this, &MainWindow::updateStatus);
    connect(&m_book, &ContactBook::ticksChanged, this, &MainWindow::updateStatus);
    connect(BaseModel, &ContactListModel::tickRequested, this, &MainWindow::BaseCheck);
    connect(BaseModel, &ContactListModel::viewCleared, this, &MainWindow::viewCleared);
    connect(&m_book, &ContactBook::loadRefused, this, [this](const QString& path, const QString& reason) {
        ui::warning(this, cannotOpenText(FileError(path, reason)));
    });

    m_watcher = new QFileSystemWatcher(this);
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &MainWindow::outsideChange);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &MainWindow::outsideChange);
    connect(m_refreshTimer, &QTimer::timeout, this, &MainWindow::refreshFromDisk);
    for (auto signal : {&ContactBook::contactsReset, &ContactBook::groupsReset})
        connect(&m_book, signal, this, &MainWindow::watchFiles);
    for (auto signal : {&ContactBook::groupAppended, &ContactBook::groupRenamed})
        connect(&m_book, signal, this, &MainWindow::watchFiles);

    connect(Groups, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // Moving the selection with the keyboard loads the group, so the contact list
        // always mirrors the selected group's file.
        m_book.select(current ? Groups->indexOfTopLevelItem(current) : -1);
        if (current)
            GroupsClick();
    });
    connect(Groups, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // A click on another entry has loaded it through the current-item change;
        // a click on the shown entry loads it again.
        if (Groups->indexOfTopLevelItem(item) == m_groupRowBeforePress)
            GroupsClick();
    });
}

void MainWindow::watchFiles()
{
    QStringList wanted;
    const QString folder = QDir::cleanPath(m_book.folder());
    if (QFileInfo(folder).isDir())
        wanted.append(folder);
    const QString shown = m_book.shownPath();
    if (!shown.isEmpty() && QFileInfo::exists(shown))
        wanted.append(shown);
    // A file replaced by a save is another file: its path is always watched anew.
    QStringList old = m_watcher->files();
    for (const QString& dir : m_watcher->directories()) {
        if (!wanted.contains(dir))
            old.append(dir);
    }
    if (!old.isEmpty())
        m_watcher->removePaths(old);
    for (const QString& path : std::as_const(wanted)) {
        if (!m_watcher->directories().contains(path))
            m_watcher->addPath(path);
    }
}

void MainWindow::outsideChange()
{
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start(kSettleMs);
}

bool MainWindow::dialogOpen() const
{
    if (QApplication::activeModalWidget())
        return true;
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [this](const QWidget* w) {
        return w != this && w->isVisible() && qobject_cast<const QDialog*>(w);
    });
}

void MainWindow::refreshFromDisk()
{
    if (dialogOpen()) {
        m_refreshTimer->start(kRetryMs);
        return;
    }
    // The contacts highlighted and the focused one stay on the same people where the
    // list still holds them (never moved to a neighbour), and the scroll position stays.
    // Taken only when the list is read again, as people: row numbers name others then.
    const QString group = m_book.shownGroup();
    QList<ContactBook::Person> highlighted;
    std::optional<ContactBook::Person> focus;
    const auto takeChoice = [&] {
        highlighted = m_book.people(selectedFileRows());
        if (const int row = currentFileRow(); row >= 0)
            focus = m_book.person(row);
    };
    const int scroll = Base->verticalScrollBar()->value();
    if (m_book.refresh(takeChoice)) {
        // Another group shown keeps nobody highlighted.
        const bool same = m_book.shownGroup() == group;
        highlightRows(m_book.rowsOf(same ? highlighted : QList<ContactBook::Person>{}),
                      same && focus ? m_book.rowOf(*focus) : -1);
        Base->verticalScrollBar()->setValue(scroll);
        updateStatus();
    }
    watchFiles();
}

void MainWindow::highlightRows(const QList<qsizetype>& fileRows, qsizetype focusRow)
{
    QList<int> rows;
    for (const qsizetype fileRow : fileRows) {
        if (fileRow < 0)
            continue;  // gone: nobody else takes the highlight
        if (const int row = BaseModel->viewRow(int(fileRow)); row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    QItemSelection kept;
    int top = -1;
    int bottom = -1;
    const auto keep = [&] {
        if (top >= 0)
            kept.select(BaseModel->index(top, 0), BaseModel->index(bottom, 0));
    };
    for (const int row : std::as_const(rows)) {
        if (top >= 0 && row == bottom + 1) {
            bottom = row;
            continue;
        }
        keep();
        top = bottom = row;
    }
    keep();
    const int row = focusRow >= 0 ? BaseModel->viewRow(int(focusRow)) : -1;
    Base->selectionModel()->setCurrentIndex(row >= 0 ? BaseModel->index(row, 0) : QModelIndex(),
                                            QItemSelectionModel::NoUpdate);
    Base->selectionModel()->select(kept, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MainWindow::showGroups()
{
    const QSignalBlocker blocker(Groups);
    Groups->clear();
    for (const QString& name : m_book.groups())
        new QTreeWidgetItem(Groups, {name});
    showSelection(m_book.selectedIndex());
}

void MainWindow::showSelection(int index)
{
    const QSignalBlocker blocker(Groups);
    Groups->setCurrentItem(index >= 0 ? Groups->topLevelItem(index) : nullptr);
}

void MainWindow::updateStatus()
{
    if (BaseModel->searching()) {
        status->setText(QStringLiteral("показано %1 из %2, выбрано: %3")
                            .arg(BaseModel->rowCount())
                            .arg(m_book.count())
                            .arg(m_book.tickedCount()));
    } else {
        status->setText(
            QStringLiteral("В группе контактов: %1, выбрано: %2").arg(m_book.count()).arg(m_book.tickedCount()));
    }
    showTickScope();
}

QList<int> MainWindow::selectedFileRows() const
{
    // Read the highlighted rows straight from the selection ranges: selectedRows()
    // looks up every row in every range and crawls on large selections.
    QList<bool> highlighted(m_book.count(), false);
    for (const QItemSelectionRange& range : Base->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const int fileRow = BaseModel->fileRow(row);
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

int MainWindow::currentFileRow() const
{
    const QModelIndex current = Base->currentIndex();
    return current.isValid() && current.row() < BaseModel->rowCount() ? BaseModel->fileRow(current.row()) : -1;
}

void MainWindow::startupLoading()
{
    m_book.startUp();
    updateStatus();
    for (const QString& note : m_book.takeNotes())
        ui::warning(this, note);
    try {
        m_settings.load();
    } catch (const FileError&) {
        // A settings file that can't be read leaves the settings as they are.
    }
}

void MainWindow::warnNotSaved(const FileError& e)
{
    // A change refused for a file changed or gone meanwhile: nothing failed to be written.
    if (const auto* changed = dynamic_cast<const GroupChanged*>(&e)) {
        ui::warning(this, changed->message());
        return;
    }
    ui::warning(this, notSavedText(e));
}

void MainWindow::GroupsClick() { m_book.loadSelected(); }

void MainWindow::buttonClick() { m_book.loadSelected(); }

void MainWindow::BaseCheck(int row, bool ticked)
{
    try {
        m_book.setTick(row, ticked);
    } catch (const FileError& e) {
        warnNotSaved(e);
    }
}

void MainWindow::setAllTicks(bool ticked)
{
    try {
        // While a search leaves rows out, only the rows it shows.
        if (BaseModel->searching()) {
            const std::vector<int> shown = BaseModel->shownFileRows();
            m_book.setTicks(QList<int>(shown.cbegin(), shown.cend()), ticked);
        } else {
            m_book.setAllTicks(ticked);
        }
    } catch (const FileError& e) {
        warnNotSaved(e);
    }
}

void MainWindow::checkallClick() { setAllTicks(true); }

void MainWindow::uncheckallClick() { setAllTicks(false); }

void MainWindow::N14Click()
{
    if (m_book.count() == 0)
        return;
    // What the user chose, taken before the question: while it is open another program
    // may change the group, and the answer is about these contacts of this group.
    const QString group = m_book.shownGroup();
    const quint64 generation = m_book.generation();
    const QList<int> rows = selectedFileRows();
    if (!ui::askYesNo(this, QStringLiteral("Вы уверены, что хотите удалить выделенные телефоны?")))
        return;
    const int focus = Base->currentIndex().isValid() ? Base->currentIndex().row() : -1;
    try {
        m_book.removeRows(group, generation, rows);
    } catch (const FileError& e) {
        warnNotSaved(e);
        return;
    }
    if (focus >= 0 && BaseModel->rowCount() > 0) {
        const QModelIndex next = BaseModel->index(std::min(focus, BaseModel->rowCount() - 1), 0);
        Base->selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void MainWindow::N11Click()
{
    if (m_book.groups().isEmpty())
        return;
    // The highlighted group, never merely the shown one: a click on empty space under the
    // list takes the highlight away and keeps the group shown.
    const QList<QTreeWidgetItem*> highlighted = Groups->selectedItems();
    if (highlighted.isEmpty()) {
        ui::warning(this,
                    QStringLiteral("Ни одна группа не выделена: выделите в списке групп ту, которую нужно удалить."));
        return;
    }
    const QString group = m_book.groups().value(Groups->indexOfTopLevelItem(highlighted.constFirst()));
    if (group.isEmpty())
        return;
    if (!ui::askYesNo(this, QStringLiteral("Вы уверены, что хотите удалить группу \"%1\" ?").arg(group)))
        return;
    // The one asked about, found again by its name: the list may have changed meanwhile.
    const int index = int(m_book.groups().indexOf(group));
    if (index < 0)
        return;
    if (index != m_book.selectedIndex())
        m_book.select(index);
    try {
        m_book.deleteSelectedGroup();
    } catch (const FileError& e) {
        updateStatus();
        warnNotSaved(e);
        return;
    }
    updateStatus();
    try {
        m_settings.load();
    } catch (const FileError&) {
        // A settings file that can't be read leaves the settings as they are.
    }
}

void MainWindow::restoreDeletedClick()
{
    using What = ContactBook::Restored::What;
    ContactBook::Restored restored;
    try {
        restored = m_book.restoreLastDeletion();
    } catch (const GroupChanged& e) {
        ui::warning(this, e.message());
        return;
    } catch (const FileError& e) {
        ui::warning(this,
                    QStringLiteral("Удалённое не восстановлено: не удаётся записать или прочитать файл \"%1\". %2")
                        .arg(e.path(), e.reason()));
        return;
    }
    updateStatus();
    switch (restored.what) {
    case What::Nothing:
        ui::information(this,
                        QStringLiteral("Восстанавливать нечего: удалённых групп и контактов нет. Хранятся "
                                       "последние %1 удалений, не старше %2 дней.")
                            .arg(DeletedStore::kMaxKept)
                            .arg(DeletedStore::kMaxAgeDays));
        break;
    case What::Group:
        Groups->setFocus();
        if (restored.group != restored.deletedAs)
            ui::information(this,
                            QStringLiteral("Группа \"%1\" восстановлена под именем \"%2\": имя \"%1\" занято.")
                                .arg(restored.deletedAs, restored.group));
        break;
    case What::Contacts:
        if (restored.laterGroup)
            ui::information(this,
                            QStringLiteral("Группы, из которой удалены контакты, больше нет: контакты восстановлены "
                                           "в группу \"%1\", созданную позже под тем же именем.")
                                .arg(restored.group));
        if (restored.atEnd > 0)
            ui::information(this,
                            QStringLiteral("Контактов восстановлено: %1. Из них %2 добавлены в конец группы "
                                           "\"%3\": их соседей в группе больше нет.")
                                .arg(restored.contacts)
                                .arg(restored.atEnd)
                                .arg(restored.group));
        break;
    case What::GroupMissing:
        ui::warning(this,
                    QStringLiteral("Контакты удалены из группы \"%1\", которой больше нет. Добавьте группу "
                                   "\"%1\" и повторите восстановление.")
                        .arg(restored.group));
        break;
    case What::NotRead: break;  // the group's load has said why
    }
}

void MainWindow::clearDeletedClick()
{
    if (!ui::askYesNo(this,
                      QStringLiteral("Очистить удалённое? Удалённые группы и контакты будут стёрты, "
                                     "восстановить их будет нельзя.")))
        return;
    try {
        m_book.clearDeletions();
    } catch (const FileError& e) {
        ui::warning(this, notSavedText(e));
    }
}

// Commands whose windows do their own work.
void MainWindow::importClick() { Q_EMIT importRequested(); }
void MainWindow::settingsClick() { Q_EMIT settingsRequested(); }
void MainWindow::bulkClick() { Q_EMIT mailingRequested(); }
void MainWindow::AboutClick() { Q_EMIT aboutRequested(); }
void MainWindow::N5Click() { Q_EMIT addGroupRequested(); }
void MainWindow::N10Click() { Q_EMIT renameGroupRequested(); }
void MainWindow::N12Click() { Q_EMIT addContactRequested(); }
void MainWindow::N13Click() { Q_EMIT editContactRequested(currentFileRow()); }

void MainWindow::showTickScope()
{
    const bool shownOnly = BaseModel->searching();
    const std::pair<const char*, const char*> buttons[] = {{"checkall", "Выбрать всё"}, {"uncheckall", "Ни одного"}};
    for (const auto& [name, hint] : buttons) {
        if (auto* button = findChild<QToolButton*>(QString::fromLatin1(name))) {
            const QString text = QString::fromUtf8(hint);
            button->setToolTip(shownOnly ? QStringLiteral("%1: только показанные поиском контакты").arg(text) : text);
        }
    }
}

void MainWindow::searchClick()
{
    searchBar->show();
    // The rows' keys are made ready now, not at the first key typed.
    const QCursor wait(Qt::WaitCursor);
    QApplication::setOverrideCursor(wait);
    BaseModel->prepareSearch();
    QApplication::restoreOverrideCursor();
    searchField->setFocus();
    searchField->selectAll();
}

void MainWindow::searchEdited(const QString& text)
{
    // The focused contact stays focused while it is shown.
    const int focus = currentFileRow();
    BaseModel->setSearch(text);
    if (const int row = BaseModel->viewRow(focus); row >= 0)
        Base->selectionModel()->setCurrentIndex(BaseModel->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    updateStatus();
}

void MainWindow::closeSearch()
{
    searchField->clear();
    searchBar->hide();
    Base->setFocus();
    if (Base->currentIndex().isValid())
        Base->scrollTo(Base->currentIndex());
}

void MainWindow::sortClick(int column)
{
    const Qt::SortOrder order = BaseModel->sortColumn() == column && BaseModel->sortOrder() == Qt::AscendingOrder
        ? Qt::DescendingOrder
        : Qt::AscendingOrder;
    const int focus = currentFileRow();
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    BaseModel->sort(column, order);
    QApplication::restoreOverrideCursor();
    Base->header()->setSortIndicator(column, order);
    Base->header()->setSortIndicatorShown(true);
    if (const int row = BaseModel->viewRow(focus); row >= 0) {
        Base->selectionModel()->setCurrentIndex(BaseModel->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Base->scrollTo(BaseModel->index(row, 0));
    }
}

void MainWindow::sortPhoneClick() { sortClick(ContactListModel::PhoneColumn); }

void MainWindow::sortFioClick() { sortClick(ContactListModel::FioColumn); }

void MainWindow::sortStatusClick() { sortClick(ContactListModel::StatusColumn); }

void MainWindow::viewCleared()
{
    searchField->clear();
    searchBar->hide();
    Base->header()->setSortIndicatorShown(false);
    updateStatus();
}

void MainWindow::stopListClick() { Q_EMIT stopListRequested(); }

void MainWindow::addToStopListClick()
{
    QStringList phones;
    for (const int row : selectedFileRows())
        phones.append(m_book.phone(row));
    if (phones.isEmpty()) {
        ui::warning(this, QStringLiteral("Выделите в списке контакты, номера которых нужно добавить в стоп-лист."));
        return;
    }
    try {
        ui::information(this, stoplist::addedText(stoplist::add(stoplist::pathBeside(m_settings.path()), phones)));
    } catch (const FileError& e) {
        ui::warning(this, stoplist::notChangedText(e));
    }
}
