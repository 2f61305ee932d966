/*
 * A three-column table model (phone, full name, status) over the ContactBook's rows, with an
 * optional view of searched or sorted rows. Without a search or sort a model row is its file row;
 * with one, m_shown maps each model row to a file row and m_viewOf maps back, -1 for a hidden row.
 * The book's signals drive resets, inserts and dataChanged, with file rows turned into view rows
 * first. A search index built from the book's bytes is rebuilt when the row count changes. A tick
 * made in the view is not stored here but passed on as tickRequested.
 */
#include "contacts/gui/contactlistmodel.h"

#include "widgets/imagelist.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <numeric>

namespace {

// What a tick changes in a row.
const QList<int> kTickRoles{Qt::CheckStateRole, Qt::AccessibleDescriptionRole};

}  // namespace

ContactListModel::StatusLook ContactListModel::statusLook(ContactOutcome status)
{
    // What a row shows for each outcome: its status text and its image.
    switch (status) {
    case ContactOutcome::NotProcessed: return {QStringLiteral("Не обработано"), kIconNotProcessed};
    case ContactOutcome::Processing: return {QStringLiteral("Обрабатывается"), kIconProcessing};
    case ContactOutcome::Sent: return {QStringLiteral("Отправлено"), kIconSent};
    case ContactOutcome::Refused: return {QStringLiteral("Ошибка"), kIconNotProcessed};
    case ContactOutcome::NoAnswer: return {QStringLiteral("Без ответа"), kIconProcessing};
    case ContactOutcome::NotSent: return {QStringLiteral("Не отправлено"), kIconNotProcessed};
    case ContactOutcome::Duplicate: return {QStringLiteral("Повтор номера"), kIconDuplicate};
    case ContactOutcome::StopListed: return {QStringLiteral("В стоп-листе"), kIconStopListed};
    }
    // A value outside the named cases shows as not processed.
    return {QStringLiteral("Не обработано"), kIconNotProcessed};
}

ContactListModel::ContactListModel(const ContactBook& book, QObject* parent)
    : QAbstractTableModel(parent)
    , m_book(book)
{
    connect(&book, &ContactBook::contactsAboutToBeReset, this, &ContactListModel::beginResetModel);
    connect(&book, &ContactBook::contactsReset, this, &ContactListModel::bookReset);
    // An append becomes a reset when a view is up, since new rows may fall anywhere by the search
    // and sort; m_appendResets tells bookAppended which end call matches.
    connect(&book, &ContactBook::contactsAboutToBeAppended, this, [this](int first, int last) {
        // In a view the new rows take their places by the search and the sort.
        m_appendResets = m_viewed || searching() || sorted();
        if (m_appendResets)
            beginResetModel();
        else
            beginInsertRows({}, first, last);
    });
    connect(&book, &ContactBook::contactsAppended, this, &ContactListModel::bookAppended);
    // One row: only its view row, if shown. A range in a view: every shown row, since the file
    // range maps to scattered view rows. A range without a view: the same rows.
    connect(&book, &ContactBook::ticksChanged, this, [this](int first, int last) {
        if (first == last) {
            if (const int row = viewRow(first); row >= 0)
                Q_EMIT dataChanged(index(row, PhoneColumn), index(row, PhoneColumn), kTickRoles);
        } else if (m_viewed) {
            if (rowCount() > 0)
                Q_EMIT dataChanged(index(0, PhoneColumn), index(rowCount() - 1, PhoneColumn), kTickRoles);
        } else {
            Q_EMIT dataChanged(index(first, PhoneColumn), index(last, PhoneColumn), kTickRoles);
        }
    });
    // From the phone column to the status column: the phone cell carries the status icon, the
    // status cell its text.
    connect(&book, &ContactBook::statusChanged, this, [this](int fileRow) {
        const int row = viewRow(fileRow);
        if (row >= 0)
            Q_EMIT dataChanged(index(row, PhoneColumn), index(row, StatusColumn),
                               {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole, Qt::ForegroundRole});
    });
    connect(&book, &ContactBook::statusesChanged, this, [this] {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, PhoneColumn), index(rowCount() - 1, StatusColumn),
                               {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole, Qt::ForegroundRole});
    });
}

void ContactListModel::bookReset()
{
    m_index.clear();
    m_order.clear();
    // A reset to another group drops its search and sort; a reload of the same group keeps them
    // and applies them to the new rows.
    const bool otherGroup = m_book.shownGroup() != m_group;
    m_group = m_book.shownGroup();
    const bool hadView = searching() || sorted() || !m_searchText.isEmpty();
    if (otherGroup)
        forgetView();
    applyView();
    endResetModel();
    // viewCleared tells only of a view that was really dropped.
    if (otherGroup && hadView)
        Q_EMIT viewCleared();
}

void ContactListModel::bookAppended()
{
    // The plain insert path; otherwise the index is dropped, since it covers the old count, and
    // the view is rebuilt with the new rows.
    if (!m_appendResets) {
        endInsertRows();
        return;
    }
    m_index.clear();
    applyView();
    endResetModel();
}

void ContactListModel::ensureIndex()
{
    // Built and of the book's count: kept. For example 1000 rows indexed and 1003 in the book
    // after an append: rebuilt over all 1003.
    if (m_index.isBuilt() && m_index.count() == m_book.count())
        return;
    m_index.build(
        m_book.count(), [this](qsizetype row) { return m_book.phoneBytes(row); },
        [this](qsizetype row) { return m_book.fioBytes(row); });
}

void ContactListModel::prepareSearch() { ensureIndex(); }

int ContactListModel::viewRow(int fileRow) const
{
    // Without a view a file row is its own model row; out of range gives -1.
    if (!m_viewed)
        return fileRow >= 0 && fileRow < m_book.count() ? fileRow : -1;
    return fileRow >= 0 && size_t(fileRow) < m_viewOf.size() ? m_viewOf[size_t(fileRow)] : -1;
}

std::vector<int> ContactListModel::shownFileRows() const
{
    if (m_viewed)
        return m_shown;
    std::vector<int> rows(static_cast<size_t>(m_book.count()));
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

std::vector<int> ContactListModel::sortedRows() const
{
    std::vector<int> rows;
    // PhoneColumn sorts by the index's keys, so the index must be built first (applyView sees to
    // that); status sorts stably, keeping file order among equal statuses.
    switch (m_sortColumn) {
    case PhoneColumn: rows = contactsearch::orderByKey(m_index); break;
    case FioColumn:
        rows = contactsearch::orderByName(m_book.count(), [this](qsizetype row) { return m_book.fioBytes(row); });
        break;
    case StatusColumn:
        rows.resize(size_t(m_book.count()));
        std::iota(rows.begin(), rows.end(), 0);
        std::stable_sort(rows.begin(), rows.end(),
                         [this](int a, int b) { return int(m_book.status(a)) < int(m_book.status(b)); });
        break;
    // No sort column gives an empty order, which the callers read as file order.
    default: return {};
    }
    // Descending is the ascending order reversed, so equal statuses come out in reverse file
    // order.
    if (m_sortOrder == Qt::DescendingOrder)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

void ContactListModel::applyView()
{
    if (!searching() && !sorted()) {
        m_viewed = false;
        m_shown = {};
        m_viewOf = {};
        m_order = {};
        return;
    }
    // Sorting by name or status alone needs no index.
    if (searching() || m_sortColumn == PhoneColumn)
        ensureIndex();
    m_order = sortedRows();
    // With a search, the found rows keep the sort's order when there is one.
    if (!searching())
        showRows(m_order);
    else
        showRows(m_order.empty() ? m_index.filter(m_query) : m_index.filter(m_query, m_order));
}

bool ContactListModel::showsFileOrder(const std::vector<int>& rows) const
{
    // Rows found in file order (never sorted) are all the rows when they are as many.
    return !sorted() && qsizetype(rows.size()) == m_book.count();
}

void ContactListModel::showRows(std::vector<int> rows)
{
    if (showsFileOrder(rows)) {
        // Every row, in file order: no view between the model and the file.
        m_viewed = false;
        m_shown = {};
        m_viewOf = {};
        return;
    }
    m_shown = std::move(rows);
    m_viewed = true;
    // m_viewOf has an entry per file row, -1 for each not shown: 5 file rows showing rows 3 and 1
    // give m_shown {3,1} and m_viewOf {-1,1,-1,0,-1}.
    m_viewOf.assign(size_t(m_book.count()), -1);
    for (size_t row = 0; row < m_shown.size(); ++row)
        m_viewOf[size_t(m_shown[row])] = int(row);
}

void ContactListModel::setSearch(const QString& text)
{
    // The raw text is kept even when it prepares to the same query, so clearView and a group
    // change still see it.
    m_searchText = text;
    const contactsearch::Query query = contactsearch::prepare(text);
    if (query == m_query)
        return;
    std::vector<int> rows;
    // A query that takes every row: all of them, in sort order when sorted.
    if (query.all) {
        rows = sorted() ? m_order : std::vector<int>(static_cast<size_t>(m_book.count()));
        if (!sorted())
            std::iota(rows.begin(), rows.end(), 0);
    } else {
        ensureIndex();
        // A query that narrows the last one filters only the rows now shown, fewer than the whole
        // book.
        if (m_viewed && contactsearch::narrows(m_query, query))
            rows = m_index.filter(query, m_shown);
        else
            rows = m_order.empty() ? m_index.filter(query) : m_index.filter(query, m_order);
    }
    m_query = query;
    // A key that leaves the same rows shown (a digit more that every row shown holds)
    // keeps the list as it is: its reset is the dearest part of a key at a million rows.
    const bool same = showsFileOrder(rows) ? !m_viewed : m_viewed && rows == m_shown;
    if (same)
        return;
    beginResetModel();
    showRows(std::move(rows));
    endResetModel();
}

void ContactListModel::sort(int column, Qt::SortOrder order)
{
    beginResetModel();
    // A column outside the three clears the sort.
    m_sortColumn = column >= PhoneColumn && column <= StatusColumn ? column : -1;
    m_sortOrder = order;
    applyView();
    endResetModel();
}

void ContactListModel::clearView()
{
    // No view and no text typed: nothing to reset.
    if (!m_viewed && m_searchText.isEmpty())
        return;
    beginResetModel();
    forgetView();
    applyView();
    endResetModel();
}

void ContactListModel::forgetView()
{
    m_searchText.clear();
    m_query = {};
    m_sortColumn = -1;
    m_sortOrder = Qt::AscendingOrder;
}

qsizetype ContactListModel::viewBytes() const
{
    // The memory the view holds: the index plus the capacity of the three row vectors.
    return m_index.bytes() + qsizetype((m_order.capacity() + m_shown.capacity() + m_viewOf.capacity()) * sizeof(int));
}

int ContactListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_viewed ? int(m_shown.size()) : int(m_book.count());
}

int ContactListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant ContactListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Model row to file row: every lookup below goes by the file row.
    const int row = fileRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Decoded as shown: the book keeps the file's own bytes.
        switch (index.column()) {
        case PhoneColumn: return m_book.phone(row);
        case FioColumn: return m_book.fio(row);
        case StatusColumn: return statusText(row);
        default: return {};
        }
    case Qt::CheckStateRole:
        if (index.column() == PhoneColumn)
            return m_book.ticked(row) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::AccessibleDescriptionRole:
        // The tick in words as well as in the cell's checkable state: a screen reader
        // says it for every row, the unticked ones too.
        if (index.column() == PhoneColumn)
            return m_book.ticked(row) ? QStringLiteral("отмечен") : QStringLiteral("не отмечен");
        return {};
    case Qt::DecorationRole:
        if (index.column() == PhoneColumn)
            return imagelist::icon(statusIcon(row));
        return {};
    case Qt::ToolTipRole: return rowToolTip(row);
    case Qt::ForegroundRole:
        // An earlier run's mark is greyed, as text that no longer holds.
        if (m_book.earlierResult(row))
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    default: return {};
    }
}

QVariant ContactListModel::rowToolTip(int row) const
{
    // Why a send failed without an answer, over the whole row; a mark left from a run
    // before the last one says so first.
    const QString reason = m_book.statusReason(row);
    // With both, the earlier-run note comes first and the reason on the next line; with neither,
    // no tooltip.
    if (m_book.earlierResult(row))
        return reason.isEmpty() ? kEarlierTip : kEarlierTip + QLatin1Char('\n') + reason;
    return reason.isEmpty() ? QVariant() : QVariant(reason);
}

QVariant ContactListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case PhoneColumn: return QStringLiteral("Телефон");
    case FioColumn: return QStringLiteral("ФИО");
    case StatusColumn: return QStringLiteral("Статус");
    default: return {};
    }
}

Qt::ItemFlags ContactListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == PhoneColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool ContactListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the phone column's check state can be set.
    if (!index.isValid() || index.column() != PhoneColumn || role != Qt::CheckStateRole)
        return false;
    // The tick is not changed here: the request goes out with the file row, and the cell changes
    // when ticksChanged arrives.
    Q_EMIT tickRequested(fileRow(index.row()), Qt::CheckState(value.toInt()) == Qt::Checked);
    return true;
}
