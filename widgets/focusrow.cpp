#include "widgets/focusrow.h"

#include <QAbstractItemView>
#include <QPainter>

FocusRowDelegate::FocusRowDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
    view->setItemDelegate(this);
}

void FocusRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QModelIndex current = m_view->currentIndex();
    if (!m_view->hasFocus() || !current.isValid() || current.row() != index.row() || current.parent() != index.parent())
        return;
    // Each cell draws its part of the row's frame: the bands above and below, and the
    // outer sides in the first and last column.
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(QRect(r.left(), r.top(), r.width(), kWidth), kColor);
    painter->fillRect(QRect(r.left(), r.bottom() - kWidth + 1, r.width(), kWidth), kColor);
    if (index.column() == 0)
        painter->fillRect(QRect(r.left(), r.top(), kWidth, r.height()), kColor);
    if (index.column() == index.model()->columnCount(index.parent()) - 1)
        painter->fillRect(QRect(r.right() - kWidth + 1, r.top(), kWidth, r.height()), kColor);
    painter->restore();
}
