#pragma once

#include "contacts/groupfiles.h"
#include "settings/proxysettings.h"

#include <QMainWindow>
#include <QString>

class ContactListModel;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QToolButton;
class QTreeView;
class QTreeWidget;
class AddContactDialog;
class MailingDialog;
class AddGroupDialog;
class SettingsDialog;
class EditContactDialog;
class RenameGroupDialog;
class CsvImportDialog;
class AboutDialog;

// The main window: the group list, the contact list of the selected group, the command
// buttons and the status line. It owns the program folder and the gateway key.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // programFolder ends with a path separator.
    explicit MainWindow(const QString& programFolder, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The dialogs, set once they are created.
    AddContactDialog* Form2 = nullptr;
    MailingDialog* Form3 = nullptr;
    AddGroupDialog* Form4 = nullptr;
    SettingsDialog* Form5 = nullptr;
    EditContactDialog* Form6 = nullptr;
    RenameGroupDialog* Form7 = nullptr;
    CsvImportDialog* Form8 = nullptr;
    AboutDialog* Form9 = nullptr;

    // Components.
    QTreeWidget* Groups = nullptr;
    QTreeView* Base = nullptr;
    ContactListModel* BaseModel = nullptr;
    QLabel* status = nullptr;

    // Settings in memory: the gateway key, and the proxy the gateway client uses.
    QString gatewayKey;
    ProxySettings proxy;

    const QString& programFolder() const { return m_programFolder; }
    QString settingsPath() const { return m_programFolder + QStringLiteral("Settings.ini"); }
    const GroupFiles& groupFiles() const { return m_groupFiles; }

    // The group of the focused entry of the group list; empty when none has the focus.
    QString selectedGroup() const;
    bool hasSelectedGroup() const;
    // The group whose file the contact list mirrors; empty when the list stands for no
    // file (nothing loaded, or the load failed). Writes of the list go only there.
    const QString& shownGroup() const { return m_shownGroup; }
    void setShownGroup(const QString& group) { m_shownGroup = group; }

    // The status line from the contact list.
    void updateStatus();

    // Empties the group list, discovers the groups, selects and loads the first one,
    // then loads the settings.
    void startupLoading();
    // The last step of the start-up loading: gateway key and proxy from Settings.ini.
    void loadSettings();

    // Appends a group entry and makes it the only selected, focused entry without
    // loading it.
    void appendGroupEntry(const QString& name);
    // Renames the focused group entry.
    void renameSelectedGroupEntry(const QString& name);

    // Warns that a change could not be saved: file and reason.
    void warnNotSaved(const FileError& e);
    // A write of the contact list failed: the list is loaded again from the file (rows
    // and ticks), then the warning above is shown.
    void notSaved(const FileError& e);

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
    void BaseCheck();
    void buttonClick();

private:
    void buildLayout();
    void centreOnScreen();
    void buildMenus();
    void loadGroup(bool fallbackAllowed);
    void setAllTicks(bool ticked);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QString m_programFolder;
    GroupFiles m_groupFiles;
    QString m_shownGroup;
    bool m_loading = false;
    int m_groupRowBeforePress = -1;
};
