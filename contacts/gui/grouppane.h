#pragma once

#include <QObject>

class ContactBook;
class QTreeWidget;
class QWidget;

// The group list of the main window (`Groups`) with its menu: it shows the book's groups,
// loads the one chosen and forwards the group commands; adding and renaming open dialogs,
// so they are signals.
class GroupPane : public QObject {
    Q_OBJECT
public:
    // The list is made in `window`, whose frame places it.
    GroupPane(ContactBook& book, QWidget* window);

    QTreeWidget* Groups = nullptr;

Q_SIGNALS:
    void addGroupRequested();
    void renameGroupRequested();
    // The shown group's contacts may have changed (a group deleted or restored).
    void contactsChanged();
    // A group's file deleted: what was kept for it elsewhere is read again.
    void groupDeleted();

public Q_SLOTS:
    // The chosen group loaded again (a click on the shown entry, the button).
    void GroupsClick();
    void buttonClick();
    // «Добавить» (Insert) and «Изменить» (F2) open their dialogs.
    void N5Click();
    void N10Click();
    // «Удалить» (Delete): the highlighted group, after a question.
    void N11Click();
    // «Восстановить удалённое» and «Очистить удалённое…» of both lists' menus.
    void restoreDeletedClick();
    void clearDeletedClick();

private:
    void buildList();
    void followBook();
    void showGroups();
    void showSelection(int index);
    bool eventFilter(QObject* watched, QEvent* event) override;

    ContactBook& m_book;
    QWidget* m_window;
    QWidget* m_groupsViewport = nullptr;
    int m_groupRowBeforePress = -1;
};
