#pragma once

#include <QKeySequence>

#include <functional>
#include <initializer_list>

class QAbstractItemView;
class QKeyEvent;
class QMenu;

// A list's own menu: opened by a right click, the Menu key or Shift+F10, its items'
// keys acting while the list has the focus.
namespace listmenu {

struct Command {
    const char* name;     // the item's object name
    const char* caption;  // its text
    QKeySequence key;
    int icon;  // of the image list; -1: none
    std::function<void()> run;
};

// The menu named `name`, made for `list` with these items.
QMenu* attach(const char* name, QAbstractItemView* list, std::initializer_list<Command> commands);

// A key pressed in `list`: opens its menu or runs the item the key belongs to; true when
// it was taken.
bool keyPress(QAbstractItemView* list, const QKeyEvent* key);

}  // namespace listmenu
