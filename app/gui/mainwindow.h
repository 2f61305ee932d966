#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>

class ContactBook;
class ContactListModel;
class FileError;
class ProgramSettings;
class QAbstractItemView;
class QFileSystemWatcher;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QSplitter;
class QTimer;
class QTreeView;
class QTreeWidget;

// The main window: the group list, the contact list of the shown group, the command
// buttons and the status line. It shows the contact book and forwards the user's
// commands to it; the commands that open a dialog are signals.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(ContactBook& book, ProgramSettings& settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Components.
    QTreeWidget* Groups = nullptr;
    QTreeView* Base = nullptr;
    ContactListModel* BaseModel = nullptr;
    QLabel* status = nullptr;
    // The search bar under the lists, shown on demand (Ctrl+F, the search button).
    QFrame* searchBar = nullptr;
    QLineEdit* searchField = nullptr;

    // The contact book the window shows.
    const ContactBook& book() const { return m_book; }

    // The status line from the contact list.
    void updateStatus();

    // Discovers the groups, selects and loads the first one, then loads the settings.
    void startupLoading();

    // The highlighted contacts as their places in the group's file, ascending: what a
    // command on the selected contacts addresses, whatever the search and sort show.
    QList<int> selectedFileRows() const;
    // The file row of the focused contact, -1 when no row has the focus.
    int currentFileRow() const;

Q_SIGNALS:
    void importRequested();
    // A CSV file dropped on the contact list, for the import.
    void importFileRequested(const QString& path);
    void settingsRequested();
    void mailingRequested();
    void aboutRequested();
    void addGroupRequested();
    void renameGroupRequested();
    void addContactRequested();
    // The focused row of the contact list, -1 when no row has the focus.
    void editContactRequested(int row);
    void stopListRequested();

public Q_SLOTS:
    void importClick();
    void settingsClick();
    void checkallClick();
    void uncheckallClick();
    void bulkClick();
    void AboutClick();
    void N5Click();
    void N10Click();
    void N11Click();
    void N12Click();
    void N13Click();
    void N14Click();
    void GroupsClick();
    // A tick box of the contact list clicked (or Space on the focused row).
    void BaseCheck(int row, bool ticked);
    void buttonClick();
    // «Восстановить удалённое» and «Очистить удалённое» of both lists' menus.
    void restoreDeletedClick();
    void clearDeletedClick();
    // «Добавить в стоп-лист» (the highlighted contacts) and «Стоп-лист…» of the contact
    // list's menu.
    void addToStopListClick();
    void stopListClick();
    // The search bar opened with its field focused (Ctrl+F), and closed with the search
    // cleared (Escape).
    void searchClick();
    void closeSearch();
    // A click on a column's title: the list sorted by it, again reverses the order.
    void sortClick(int column);
    // The contact list's menu items (Ctrl+1, Ctrl+2, Ctrl+3): the same as a click on the
    // column's title.
    void sortPhoneClick();
    void sortFioClick();
    void sortStatusClick();
    // «Экспорт в CSV…» (Ctrl+E): the shown group to a file the user chooses.
    void exportClick();

private:
    void buildLayout();
    void applyLook();
    QFrame* buildHeader(QWidget* parent);
    QSplitter* buildLists(QWidget* parent);
    QFrame* buildBottomBar(QWidget* parent);
    QFrame* buildSearchBar(QWidget* parent);
    void addSearchButton(QWidget* strip);
    // The tick-all buttons say whether they act on the group or on the rows shown.
    void showTickScope();
    void searchEdited(const QString& text);
    // The search and the sort dropped by the list: the bar and the title show so.
    void viewCleared();
    // The list's menu, as a right click there would open it (the Menu key, Shift+F10).
    void openContextMenu(QAbstractItemView* list);
    // A key pressed in one of the lists; true when it was taken.
    bool listKeyPress(QAbstractItemView* list, const QKeyEvent* key);
    // The bar's parts placed for its width.
    void placeOnBottomBar(QWidget* bar);
    void centreOnScreen();
    void buildMenus();
    // The export command and the contact list's drop of a CSV file (mainwindowexport.cpp).
    void buildExportAndDrop();
    void followBook();
    void showGroups();
    void showSelection(int index);
    void setAllTicks(bool ticked);
    void warnNotSaved(const FileError& e);
    // Watches the contacts folder and the shown group's file for changes made by others.
    void watchFiles();
    void outsideChange();
    // The groups and the shown group caught up with the files; put off while a dialog is
    // open (a run or an import among them: their rows must not move) until it closes.
    void refreshFromDisk();
    // Highlights these rows of the file (-1: gone) and focuses that one (-1: none); no
    // other row takes the place of one gone.
    void highlightRows(const QList<qsizetype>& fileRows, qsizetype focusRow);
    bool dialogOpen() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    ContactBook& m_book;
    ProgramSettings& m_settings;
    int m_groupRowBeforePress = -1;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_refreshTimer = nullptr;
    QString m_exportFolder;  // where the last export went
};
