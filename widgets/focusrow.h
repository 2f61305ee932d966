#pragma once

#include <QColor>
#include <QStyledItemDelegate>

class QAbstractItemView;

// The place of the keyboard in a list: while the list has the focus, its current row is
// framed 2 px wide in the focus colour of the theme (the style's own mark is a dotted
// line of one pixel). The list itself gets its frame from the theme (theme.qss). Made
// as the view's delegate, a child of the view.
class FocusRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static inline const QColor kColor{0xFF, 0x9A, 0x1F};
    static constexpr int kWidth = 2;

    explicit FocusRowDelegate(QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QAbstractItemView* m_view;
};
