#include "widgets/listmenu.h"

#include "widgets/imagelist.h"

#include <QAbstractItemView>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>

namespace listmenu {

QMenu* attach(const char* name, QAbstractItemView* list, std::initializer_list<Command> commands)
{
    auto* menu = new QMenu(list);
    menu->setObjectName(QString::fromLatin1(name));
    for (const Command& item : commands) {
        auto* action =
            new QAction(item.icon >= 0 ? imagelist::icon(item.icon) : QIcon(), QString::fromUtf8(item.caption), list);
        action->setObjectName(QString::fromLatin1(item.name));
        action->setShortcut(item.key);
        // The shortcut acts only while this list has the focus.
        action->setShortcutContext(Qt::WidgetShortcut);
        QObject::connect(action, &QAction::triggered, list, item.run);
        menu->addAction(action);
        list->addAction(action);
    }
    // The position comes in the viewport's coordinates.
    QObject::connect(list, &QWidget::customContextMenuRequested, menu,
                     [menu, list](const QPoint& pos) { menu->popup(list->viewport()->mapToGlobal(pos)); });
    return menu;
}

bool keyPress(QAbstractItemView* list, const QKeyEvent* key)
{
    if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
        // At the focused row, or at the top of an empty list.
        const QModelIndex current = list->currentIndex();
        const QPoint at = current.isValid() ? list->visualRect(current).center() : QPoint(8, 8);
        Q_EMIT list->customContextMenuRequested(at);
        return true;
    }
    // The item views take some keys (F2 above all) for themselves before the
    // menu shortcuts see them: the list's own menu items come first.
    const QKeySequence pressed(key->keyCombination());
    for (QAction* action : list->actions()) {
        if (action->shortcut() == pressed && action->isEnabled()) {
            action->trigger();
            return true;
        }
    }
    return false;
}

}  // namespace listmenu
