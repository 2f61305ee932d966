#include "contacts/gui/contactlistmodel.h"

#include "widgets/imagelist.h"

#include <algorithm>

const QString& ContactListModel::notProcessedText()
{
    static const QString text = QStringLiteral("Не обработано");
    return text;
}

ContactListModel::ContactListModel(QObject* parent) : QAbstractTableModel(parent) {}

int ContactListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_contacts.size());
}

int ContactListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant ContactListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_contacts.size())
        return {};
    const Contact& c = m_contacts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case PhoneColumn: return c.phone;
        case FioColumn: return c.fio;
        case StatusColumn: return m_status.at(index.row()).text;
        default: return {};
        }
    case Qt::CheckStateRole:
        if (index.column() == PhoneColumn)
            return c.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        if (index.column() == PhoneColumn)
            return imagelist::icon(m_status.at(index.row()).icon);
        return {};
    default:
        return {};
    }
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
    if (!index.isValid() || index.column() != PhoneColumn || role != Qt::CheckStateRole)
        return false;
    setTick(index.row(), Qt::CheckState(value.toInt()) == Qt::Checked);
    return true;
}

void ContactListModel::clear()
{
    if (m_contacts.isEmpty())
        return;
    beginResetModel();
    m_contacts.clear();
    m_status.clear();
    m_ticked = 0;
    m_mayShareSections = false;
    endResetModel();
}

void ContactListModel::appendContacts(const ContactList& contacts)
{
    if (contacts.isEmpty())
        return;
    const auto first = int(m_contacts.size());
    beginInsertRows({}, first, first + int(contacts.size()) - 1);
    m_contacts.append(contacts);
    m_status.reserve(m_contacts.size());
    const Status fresh{notProcessedText(), kIconNotProcessed};
    qsizetype row = first;
    for (const Contact& c : contacts) {
        m_status.append(fresh);
        m_ticked += c.checked ? 1 : 0;
        if (c.section >= 0 && c.section != row)
            m_mayShareSections = true;
        ++row;
    }
    endInsertRows();
}

void ContactListModel::setTick(qsizetype row, bool ticked)
{
    Contact& c = m_contacts[row];
    if (c.checked == ticked)
        return;
    c.checked = ticked;
    m_ticked += ticked ? 1 : -1;
    const QModelIndex idx = index(int(row), PhoneColumn);
    Q_EMIT dataChanged(idx, idx, {Qt::CheckStateRole});
    if (m_mayShareSections && c.section >= 0) {
        // They show one section and so one tick; left apart, the write of the ticks
        // would put the other row's old tick over this one.
        const int section = c.section;
        for (qsizetype other = 0; other < m_contacts.size(); ++other) {
            Contact& o = m_contacts[other];
            if (other == row || o.section != section || o.checked == ticked)
                continue;
            o.checked = ticked;
            m_ticked += ticked ? 1 : -1;
            const QModelIndex otherIdx = index(int(other), PhoneColumn);
            Q_EMIT dataChanged(otherIdx, otherIdx, {Qt::CheckStateRole});
        }
    }
    Q_EMIT tickChanged(int(row));
}

bool ContactListModel::setAllTicks(bool ticked)
{
    bool changed = false;
    for (Contact& c : m_contacts) {
        if (c.checked != ticked) {
            c.checked = ticked;
            changed = true;
        }
    }
    if (!changed)
        return false;
    m_ticked = ticked ? m_contacts.size() : 0;
    Q_EMIT dataChanged(index(0, PhoneColumn), index(int(m_contacts.size()) - 1, PhoneColumn), {Qt::CheckStateRole});
    return true;
}

void ContactListModel::setFileOrder()
{
    int section = 0;
    for (Contact& c : m_contacts)
        c.section = section++;
    m_mayShareSections = false;
}

void ContactListModel::setStatus(qsizetype row, const QString& text, int icon)
{
    m_status[row] = Status{text, icon};
    Q_EMIT dataChanged(index(int(row), PhoneColumn), index(int(row), StatusColumn),
                       {Qt::DisplayRole, Qt::DecorationRole});
}

void ContactListModel::removeRowsAt(QList<int> rows)
{
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    // One pass that keeps the survivors in order; a reset is far cheaper than one
    // removal signal per row when thousands of rows go.
    beginResetModel();
    ContactList keptContacts;
    QList<Status> keptStatus;
    keptContacts.reserve(m_contacts.size() - rows.size());
    keptStatus.reserve(m_contacts.size() - rows.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < m_contacts.size(); ++i) {
        if (next < rows.size() && rows[next] == i) {
            ++next;
            continue;
        }
        keptContacts.append(std::move(m_contacts[i]));
        keptStatus.append(std::move(m_status[i]));
    }
    m_contacts = std::move(keptContacts);
    m_status = std::move(keptStatus);
    m_ticked = std::count_if(m_contacts.cbegin(), m_contacts.cend(), [](const Contact& c) { return c.checked; });
    endResetModel();
}
