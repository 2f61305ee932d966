#include "contacts/gui/contactlistmodel.h"

#include "widgets/imagelist.h"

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
    return {QStringLiteral("Не обработано"), kIconNotProcessed};
}

ContactListModel::ContactListModel(const ContactBook& book, QObject* parent)
    : QAbstractTableModel(parent)
    , m_book(book)
{
    connect(&book, &ContactBook::contactsAboutToBeReset, this, &ContactListModel::beginResetModel);
    connect(&book, &ContactBook::contactsReset, this, &ContactListModel::endResetModel);
    connect(&book, &ContactBook::contactsAboutToBeAppended, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(&book, &ContactBook::contactsAppended, this, &ContactListModel::endInsertRows);
    connect(&book, &ContactBook::ticksChanged, this, [this](int first, int last) {
        Q_EMIT dataChanged(index(first, PhoneColumn), index(last, PhoneColumn), {Qt::CheckStateRole});
    });
    connect(&book, &ContactBook::statusChanged, this, [this](int row) {
        Q_EMIT dataChanged(index(row, PhoneColumn), index(row, StatusColumn),
                           {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole});
    });
}

int ContactListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_book.count()); }

int ContactListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant ContactListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_book.count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Decoded as shown: the book keeps the file's own bytes.
        switch (index.column()) {
        case PhoneColumn: return m_book.phone(index.row());
        case FioColumn: return m_book.fio(index.row());
        case StatusColumn: return statusText(index.row());
        default: return {};
        }
    case Qt::CheckStateRole:
        if (index.column() == PhoneColumn)
            return m_book.ticked(index.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        if (index.column() == PhoneColumn)
            return imagelist::icon(statusIcon(index.row()));
        return {};
    case Qt::ToolTipRole: {
        // Why a send failed without an answer, over the whole row.
        const QString reason = m_book.statusReason(index.row());
        return reason.isEmpty() ? QVariant() : QVariant(reason);
    }
    default: return {};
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
    Q_EMIT tickRequested(index.row(), Qt::CheckState(value.toInt()) == Qt::Checked);
    return true;
}
