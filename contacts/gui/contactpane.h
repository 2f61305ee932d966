#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ContactBook;
class ContactListModel;
class QFileSystemWatcher;
class QFrame;
class QLabel;
class QLineEdit;
class QTimer;
class QTreeView;
class QWidget;

// The contact list of the main window (`Base`) with its menu, its search bar, its sort
// and its status line: it shows the shown group's contacts, keeps the ticks and the
// highlight, and forwards the commands that open a window as signals. Its widgets are
// made in `window`, whose frame places them.
class ContactPane : public QObject {
    Q_OBJECT
public:
    ContactPane(ContactBook& book, QWidget* window);
    ~ContactPane() override;

    QTreeView* Base = nullptr;
    ContactListModel* BaseModel = nullptr;
    QLabel* status = nullptr;
    // The search bar under the lists, shown on demand (Ctrl+F, the search button).
    QFrame* searchBar = nullptr;
    QLineEdit* searchField = nullptr;

    // The status line from the contact list.
    void updateStatus();
    // The highlighted contacts as their places in the group's file, ascending: what a
    // command on the selected contacts addresses, whatever the search and sort show.
    QList<int> selectedFileRows() const;
    // The file row of the focused contact, -1 when no row has the focus.
    int currentFileRow() const;

Q_SIGNALS:
    void addContactRequested();
    // The focused row of the contact list, -1 when no row has the focus.
    void editContactRequested(int row);
    // «Добавить в стоп-лист»: the highlighted contacts' numbers; «Стоп-лист…».
    void addToStopListRequested(const QStringList& phones);
    void stopListRequested();
    // «Восстановить удалённое» and «Очистить удалённое…», the same as the group list's.
    void restoreDeletedRequested();
    void clearDeletedRequested();
    // A CSV file dropped on the contact list, for the import.
    void importFileRequested(const QString& path);

public Q_SLOTS:
    void checkallClick();
    void uncheckallClick();
    // A tick box of the contact list clicked (or Space on the focused row).
    void BaseCheck(int row, bool ticked);
    // «Добавить» (Insert) and «Изменить» (F2, the focused contact) open their dialogs.
    void N12Click();
    void N13Click();
    // «Удалить» (Delete): the highlighted contacts, after a question.
    void N14Click();
    // The search bar opened with its field focused (Ctrl+F), and closed with the search
    // cleared (Escape).
    void searchClick();
    void closeSearch();
    // A click on a column's title: the list sorted by it, again reverses the order.
    void sortClick(int column);
    // «Экспорт в CSV…» (Ctrl+E): the shown group to a file the user chooses.
    void exportClick();

private:
    void buildList();
    void buildMenu();
    void buildStatus();
    // The search bar and the sort (contactpanesearch.cpp).
    void buildSearchBar();
    void searchEdited(const QString& text);
    // The search and the sort dropped by the list: the bar and the title show so.
    void viewCleared();
    // The export command and the list's drop of a CSV file (contactpaneexport.cpp).
    void buildExportAndDrop();
    void followBook();
    void followFiles();
    // The tick-all buttons say whether they act on the group or on the rows shown.
    void showTickScope();
    void setAllTicks(bool ticked);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Watches the contacts folder and the shown group's file for changes made by others
    // (contactpanewatch.cpp).
    void watchFiles();
    void outsideChange();
    // The groups and the shown group caught up with the files; put off while a dialog is
    // open (a run or an import among them: their rows must not move) until it closes.
    void refreshFromDisk();
    // Highlights these rows of the file (-1: gone) and focuses that one (-1: none); no
    // other row takes the place of one gone.
    void highlightRows(const QList<qsizetype>& fileRows, qsizetype focusRow);
    bool dialogOpen() const;

    ContactBook& m_book;
    QWidget* m_window;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_refreshTimer = nullptr;
    QString m_exportFolder;  // where the last export went
};
