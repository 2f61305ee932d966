#pragma once

#include "settings/settingsfile.h"
#include "widgets/fixeddialog.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class ProgramSettings;

// Настройки программы: proxy server, proxy login and the gateway key.
class SettingsDialog : public FixedDialog {
    Q_OBJECT
public:
    SettingsDialog(QWidget* parent, ProgramSettings& settings);

    // Run by the main window's command: fills the fields from Settings.ini afresh (a
    // field whose key the file lacks keeps its text) and shows the dialog.
    void openSettings();

    // Components.
    QLineEdit* server = nullptr;
    QLineEdit* port = nullptr;
    QLineEdit* login = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* key = nullptr;
    QPushButton* Save = nullptr;
    // Says which stored secrets this user's key could not open; hidden otherwise.
    QLabel* unreadSecrets = nullptr;

public Q_SLOTS:
    // Writes the five fields into Settings.ini; the gateway key takes the new value at
    // once, the proxy settings at the next loading.
    void SaveClick();

private:
    void buildLayout();
    void showUnreadSecrets(const settingsfile::StoredTexts& stored);

    ProgramSettings& m_settings;
    // Password and Key as the last opening found them (nullopt: the file lacked them).
    std::optional<settingsfile::StoredSecret> m_loadedPassword, m_loadedKey;
};
