#include "widgets/emptyhint.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace {
constexpr int kMargin = 12;
}  // namespace

EmptyListHint::EmptyListHint(QAbstractItemView* view, std::function<QString()> text)
    : QObject(view)
    , m_view(view)
    , m_viewport(view->viewport())
    , m_text(std::move(text))
{
    setObjectName(QStringLiteral("emptyHint"));
    m_viewport->installEventFilter(this);
}

QString EmptyListHint::shownText() const
{
    const QAbstractItemModel* model = m_view->model();
    if (model && model->rowCount() > 0)
        return {};
    return m_text();
}

bool EmptyListHint::eventFilter(QObject* watched, QEvent* event)
{
    // The type first, and the viewport as it was kept: while the view is destroyed its
    // viewport still sends events here, and the view is no list view any more.
    if (event->type() == QEvent::Paint && watched == m_viewport) {
        const QString text = shownText();
        if (m_view->accessibleDescription() != text)
            m_view->setAccessibleDescription(text);
        if (!text.isEmpty()) {
            // Drawn before the view paints its (absent) rows, over the background.
            QPainter painter(m_viewport);
            painter.setPen(QColor(0x60, 0x60, 0x60));
            const QRect area = m_viewport->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
            painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
        }
    }
    return QObject::eventFilter(watched, event);
}
