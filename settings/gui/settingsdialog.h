#pragma once

#include "settings/settingsfile.h"
#include "widgets/fixeddialog.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class ProgramSettings;

// Настройки программы: proxy server, proxy login, the gateway key and the gateway's
// address, which the key is saved with.
class SettingsDialog : public FixedDialog {
    Q_OBJECT
public:
    SettingsDialog(QWidget* parent, ProgramSettings& settings);

    // Run by the main window's command: fills the fields from Settings.ini afresh (a
    // field whose key the file lacks keeps its text) and shows the dialog.
    void openSettings();

    // The gateway's address rules, which the mailing knows: the build's address (shown
    // in an empty field) and why a typed address can't be used (empty when it can).
    void setGatewayRules(const QString& buildAddress, std::function<QString(const QString&)> problem);

    // Components.
    QLineEdit* server = nullptr;
    QLineEdit* port = nullptr;
    QLineEdit* login = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* key = nullptr;
    QLineEdit* gateway = nullptr;  // Gateway=; empty: the build's address
    QPushButton* Save = nullptr;
    // Says which stored secrets this user's key could not open; hidden otherwise.
    QLabel* unreadSecrets = nullptr;

public Q_SLOTS:
    // Writes the fields into Settings.ini; the key, the gateway and the proxy take the new
    // values at once (a mailing reads the file again at each start). An address the
    // mailing can't use, or a proxy port that is no port, is refused with a message
    // naming it, and nothing is written.
    void SaveClick();

private:
    void buildLayout();
    void showUnreadSecrets(const settingsfile::StoredTexts& stored);

    ProgramSettings& m_settings;
    // Password and Key as the last opening found them (nullopt: the file lacked them).
    std::optional<settingsfile::StoredSecret> m_loadedPassword, m_loadedKey;
    std::function<QString(const QString&)> m_gatewayProblem;
};
