/*
 * The group list of the main window, kept in step with ContactBook. The book's signals rebuild,
 * append, rename or reselect entries with the list's signals blocked, so showing the book's state
 * never calls back into the book. The list's own current-item changes select a group in the book
 * and load it. The event filter notes the row that was current before a mouse press, so that a
 * click on the group already shown loads it again, and it passes key presses to the menu's
 * shortcuts. Add and rename go out as signals; delete, restore and clear act on the book here and
 * report with contactsChanged.
 */
#include "contacts/gui/grouppane.h"

#include "base/fileerrortext.h"
#include "contacts/contactbook.h"
#include "contacts/gui/bookcommands.h"
#include "widgets/emptyhint.h"
#include "widgets/focusrow.h"
#include "widgets/listmenu.h"
#include "widgets/uiseam.h"

#include <QEvent>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTreeWidget>

GroupPane::GroupPane(ContactBook& book, QWidget* window)
    : QObject(window)
    , m_book(book)
    , m_window(window)
{
    // The list has to exist before followBook connects to it.
    buildList();
    followBook();
}

void GroupPane::buildList()
{
    Groups = new QTreeWidget(m_window);
    Groups->setObjectName(QStringLiteral("Groups"));
    Groups->setAccessibleName(QStringLiteral("Группы"));
    Groups->setColumnCount(1);
    Groups->setHeaderLabels({QStringLiteral("Группы")});
    Groups->setColumnWidth(0, 173);
    Groups->setRootIsDecorated(false);
    Groups->setSelectionMode(QAbstractItemView::SingleSelection);
    Groups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Groups->setMinimumWidth(179);
    Groups->setContextMenuPolicy(Qt::CustomContextMenu);
    // Kept in a member so that eventFilter can still recognise the viewport while the list is
    // being destroyed.
    m_groupsViewport = Groups->viewport();
    m_groupsViewport->installEventFilter(this);
    Groups->installEventFilter(this);
    new FocusRowDelegate(Groups);
    new EmptyListHint(Groups, [] {
        return QStringLiteral("Групп пока нет.\n\nДобавьте группу: клавиша Insert или правая кнопка мыши, «Добавить».");
    });
    listmenu::attach("G", Groups,
                     {{"N5", "Добавить", QKeySequence(Qt::Key_Insert), 0, [this] { N5Click(); }},
                      {"N10", "Изменить", QKeySequence(Qt::Key_F2), 12, [this] { N10Click(); }},
                      {"N11", "Удалить", QKeySequence(Qt::Key_Delete), 7, [this] { N11Click(); }},
                      {"restoreDeletedG", "Восстановить удалённое", QKeySequence(Qt::CTRL | Qt::Key_Z), -1,
                       [this] { restoreDeletedClick(); }},
                      {"clearDeletedG", "Очистить удалённое…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), -1,
                       [this] { clearDeletedClick(); }}});
}

void GroupPane::followBook()
{
    connect(&m_book, &ContactBook::groupsReset, this, &GroupPane::showGroups);
    connect(&m_book, &ContactBook::selectionChanged, this, &GroupPane::showSelection);
    // With the list blocked, the new entry becomes current and is scrolled into view without
    // calling m_book.select or loading it.
    connect(&m_book, &ContactBook::groupAppended, this, [this](int index) {
        const QSignalBlocker blocker(Groups);
        auto* item = new QTreeWidgetItem(Groups, {m_book.groups().at(index)});
        Groups->clearSelection();
        Groups->setCurrentItem(item);
        Groups->scrollToItem(item);
    });
    connect(&m_book, &ContactBook::groupRenamed, this, [this](int index) {
        // An index with no entry in the list changes nothing.
        if (QTreeWidgetItem* item = Groups->topLevelItem(index))
            item->setText(0, m_book.groups().at(index));
    });
    connect(&m_book, &ContactBook::loadRefused, this, [this](const QString& path, const QString& reason) {
        ui::warning(m_window, cannotOpenText(FileError(path, reason)));
    });
    // With no current item the book is told -1, and nothing is loaded.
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

// Rebuilt while blocked, then set to the book's selection, all without calling back into the book.
void GroupPane::showGroups()
{
    const QSignalBlocker blocker(Groups);
    Groups->clear();
    for (const QString& name : m_book.groups())
        new QTreeWidgetItem(Groups, {name});
    showSelection(m_book.selectedIndex());
}

void GroupPane::showSelection(int index)
{
    const QSignalBlocker blocker(Groups);
    // An index of -1 leaves no current item.
    Groups->setCurrentItem(index >= 0 ? Groups->topLevelItem(index) : nullptr);
}

void GroupPane::GroupsClick() { m_book.loadSelected(); }

void GroupPane::buttonClick() { m_book.loadSelected(); }

void GroupPane::N5Click() { Q_EMIT addGroupRequested(); }

void GroupPane::N10Click() { Q_EMIT renameGroupRequested(); }

void GroupPane::N11Click()
{
    if (m_book.groups().isEmpty())
        return;
    // The highlighted group, never merely the shown one: a click on empty space under the
    // list takes the highlight away and keeps the group shown.
    const QList<QTreeWidgetItem*> highlighted = Groups->selectedItems();
    if (highlighted.isEmpty()) {
        ui::warning(m_window,
                    QStringLiteral("Ни одна группа не выделена: выделите в списке групп ту, которую нужно удалить."));
        return;
    }
    // value() gives an empty name for an index outside the list, and then nothing is deleted.
    const QString group = m_book.groups().value(Groups->indexOfTopLevelItem(highlighted.constFirst()));
    if (group.isEmpty())
        return;
    if (!ui::askYesNo(m_window, QStringLiteral("Вы уверены, что хотите удалить группу \"%1\" ?").arg(group)))
        return;
    // The one asked about, found again by its name: the list may have changed meanwhile.
    const int index = int(m_book.groups().indexOf(group));
    if (index < 0)
        return;
    // deleteSelectedGroup acts on the book's selection, so the group asked about is selected
    // first.
    if (index != m_book.selectedIndex())
        m_book.select(index);
    try {
        m_book.deleteSelectedGroup();
    } catch (const FileError& e) {
        Q_EMIT contactsChanged();
        bookcommands::warnNotSaved(m_window, e);
        return;
    }
    Q_EMIT contactsChanged();
    Q_EMIT groupDeleted();
}

void GroupPane::restoreDeletedClick()
{
    // After a restore the contacts are reported changed, and a restored group puts the focus on
    // the group list.
    bookcommands::restoreLastDeletion(m_window, m_book, [this](ContactBook::Restored::What what) {
        Q_EMIT contactsChanged();
        if (what == ContactBook::Restored::What::Group)
            Groups->setFocus();
    });
}

void GroupPane::clearDeletedClick() { bookcommands::clearDeletions(m_window, m_book); }

bool GroupPane::eventFilter(QObject* watched, QEvent* event)
{
    // The type first, and the viewport as it was kept: while the list is destroyed its
    // viewport still sends events here, and the list is no tree widget any more.
    if (event->type() == QEvent::MouseButtonPress && watched == m_groupsViewport)
        m_groupRowBeforePress = Groups->currentItem() ? Groups->indexOfTopLevelItem(Groups->currentItem()) : -1;
    else if (watched == Groups && event->type() == QEvent::KeyPress
             && listmenu::keyPress(Groups, static_cast<QKeyEvent*>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}
