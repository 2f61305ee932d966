// The contact list kept current with the files: the watcher of the contacts folder and of
// the shown group's file, and the list read again keeping the user's highlight.
#include "contacts/gui/contactpane.h"

#include "contacts/contactbook.h"
#include "contacts/gui/contactlistmodel.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QItemSelection>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <optional>

namespace {

// A change on disk comes as a burst of notices (a temporary file, a rename): the list is
// read once they have settled. While a dialog is open, the change waits and is looked at
// again this often.
constexpr int kSettleMs = 150;
constexpr int kRetryMs = 300;

}  // namespace

void ContactPane::followFiles()
{
    m_watcher = new QFileSystemWatcher(this);
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &ContactPane::outsideChange);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &ContactPane::outsideChange);
    connect(m_refreshTimer, &QTimer::timeout, this, &ContactPane::refreshFromDisk);
    for (auto signal : {&ContactBook::contactsReset, &ContactBook::groupsReset})
        connect(&m_book, signal, this, &ContactPane::watchFiles);
    for (auto signal : {&ContactBook::groupAppended, &ContactBook::groupRenamed})
        connect(&m_book, signal, this, &ContactPane::watchFiles);
}

void ContactPane::watchFiles()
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

void ContactPane::outsideChange()
{
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start(kSettleMs);
}

bool ContactPane::dialogOpen() const
{
    if (QApplication::activeModalWidget())
        return true;
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [this](const QWidget* w) {
        return w != m_window && w->isVisible() && qobject_cast<const QDialog*>(w);
    });
}

void ContactPane::refreshFromDisk()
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

void ContactPane::highlightRows(const QList<qsizetype>& fileRows, qsizetype focusRow)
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
