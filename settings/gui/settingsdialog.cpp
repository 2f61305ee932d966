/*
 * Builds the program settings dialog, fills it from Settings.ini each time openSettings runs, and
 * writes it back in SaveClick. SaveClick checks the gateway address with the rule given to
 * setGatewayRules and checks the proxy port. Only then does it open the file, save the texts, push
 * the key and gateway into the shared ProgramSettings and reload it. The password and key found at
 * the last opening are kept, so a secret left untouched keeps its stored form. The helpers in the
 * anonymous namespace create child widgets with an object name and a fixed geometry.
 */
#include "settings/gui/settingsdialog.h"

#include "base/fileerrortext.h"
#include "settings/programsettings.h"
#include "settings/settingsfile.h"
#include "widgets/uiseam.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace {

// Plain text format, so a label never reads its text as markup.
QLabel* addLabel(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    return label;
}

// Every field is 281 by 21; a masked field echoes as a password.
QLineEdit* addField(QWidget* parent, const char* name, int left, int top, bool masked = false)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setGeometry(left, top, 281, 21);
    if (masked)
        field->setEchoMode(QLineEdit::Password);
    return field;
}

// The icon is rendered at the size of the given geometry.
QLabel* addPicture(QWidget* parent, const char* name, const QString& resource, QRect geometry)
{
    auto* picture = new QLabel(parent);
    picture->setObjectName(QString::fromLatin1(name));
    picture->setGeometry(geometry);
    picture->setPixmap(QIcon(resource).pixmap(geometry.size()));  // nothing when it's missing
    return picture;
}

// A value the file lacks (nullopt) leaves the field's current text, so an earlier opening's text
// stays.
void fill(QLineEdit* field, const std::optional<QString>& stored)
{
    if (stored)
        field->setText(*stored);
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* parent, ProgramSettings& settings)
    : FixedDialog(parent, QStringLiteral("Настройки программы"), QSize(343, 314))
    , m_settings(settings)
{
    setObjectName(QStringLiteral("TForm5"));
    buildLayout();
}

void SettingsDialog::buildLayout()
{
    // Header band: picture and title.
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("header"));
    header->setGeometry(0, 0, 343, 49);
    // The header's layout places the picture and title itself, and the stretch keeps both at the
    // left.
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 8, 8, 8);
    auto* picture = addPicture(header, "Image1", QStringLiteral(":/images/settings.svg"), QRect(8, 8, 33, 33));
    // The layout sizes its widgets, so the picture is pinned to the 33 by 33 it was rendered at.
    picture->setFixedSize(33, 33);
    auto* title = new QLabel(QStringLiteral("Настройте параметры"), header);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    headerRow->addWidget(picture);
    headerRow->addWidget(title);
    headerRow->addStretch(1);

    // The panel below it; positions are its own.
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("content"));
    // The panel fills the rest of the 314-pixel-high dialog below the 49-pixel header, 265 pixels.
    panel->setGeometry(0, 49, 343, 314 - 49);

    addLabel(panel, "Label1", QStringLiteral("Настройка прокси сервера"), QRect(8, 8, 327, 16));
    QLabel* serverLabel = addLabel(panel, "Label2", QStringLiteral("Сервер"), QRect(8, 32, 46, 21));
    server = addField(panel, "server", 56, 32);
    serverLabel->setBuddy(server);
    QLabel* portLabel = addLabel(panel, "Label3", QStringLiteral("Порт"), QRect(16, 56, 38, 21));
    port = addField(panel, "port", 56, 56);
    portLabel->setBuddy(port);

    addLabel(panel, "Label4", QStringLiteral("Авторизация на прокси"), QRect(8, 88, 327, 16));
    QLabel* loginLabel = addLabel(panel, "Label5", QStringLiteral("Логин"), QRect(16, 112, 38, 21));
    login = addField(panel, "login", 56, 112);
    loginLabel->setBuddy(login);
    QLabel* passwordLabel = addLabel(panel, "Label6", QStringLiteral("Пароль"), QRect(8, 136, 46, 21));
    password = addField(panel, "password", 56, 136, true);
    passwordLabel->setBuddy(password);

    addPicture(panel, "Image2", QStringLiteral(":/images/key.svg"), QRect(8, 167, 45, 45));
    addLabel(panel, "Label7", QStringLiteral("Ваш индивидуальный ключ для рассылки SMS"), QRect(56, 168, 281, 16));
    key = addField(panel, "key", 56, 184, true);
    key->setAccessibleName(QStringLiteral("Ключ для рассылки SMS"));

    // The key is saved with this address and goes nowhere else.
    auto* gatewayLabel = addLabel(panel, "Label8", QStringLiteral("Шлюз"), QRect(16, 212, 38, 21));
    gateway = addField(panel, "gateway", 56, 212);
    gateway->setAccessibleName(QStringLiteral("Адрес шлюза"));
    gateway->setToolTip(QStringLiteral("Адрес SMS-шлюза вашего провайдера, лучше https://. Пусто — адрес сборки."));
    gatewayLabel->setBuddy(gateway);

    Save = new QPushButton(QStringLiteral("Сохранить"), panel);
    Save->setObjectName(QStringLiteral("Save"));
    Save->setGeometry(257, 236, 81, 25);
    // With autoDefault off, Save does not become the default button when it takes focus.
    Save->setAutoDefault(false);
    QFont bold = Save->font();
    bold.setBold(true);
    Save->setFont(bold);
    connect(Save, &QPushButton::clicked, this, &SettingsDialog::SaveClick);

    // Shares the bottom row with Save, to its left, and stays hidden until showUnreadSecrets gives
    // it text.
    unreadSecrets = addLabel(panel, "unreadSecrets", QString(), QRect(8, 234, 243, 31));
    unreadSecrets->setWordWrap(true);
    unreadSecrets->hide();

    // Only the fields and Save are in the tab chain, from server down to Save.
    setTabOrder(server, port);
    setTabOrder(port, login);
    setTabOrder(login, password);
    setTabOrder(password, key);
    setTabOrder(key, gateway);
    setTabOrder(gateway, Save);
}

void SettingsDialog::openSettings()
{
    // A read failure shows the error and returns before the dialog opens, leaving the fields as
    // they were.
    settingsfile::StoredTexts stored;
    try {
        stored = settingsfile::readTexts(m_settings.path());
    } catch (const FileError& e) {
        // This dialog isn't on the screen yet: the box goes over the window below it.
        ui::error(parentWidget(), cannotOpenText(e));
        return;
    }
    fill(server, stored.server);
    fill(port, stored.port);
    fill(login, stored.login);
    fill(password, stored.password);
    fill(key, stored.key);
    // The gateway is shown as the file names it now: a hand's change is seen here.
    gateway->setText(stored.gateway.value_or(QString()).trimmed());
    // SaveClick compares what is typed then against these to decide which stored secrets to keep.
    m_loadedPassword = stored.storedPassword;
    m_loadedKey = stored.storedKey;
    showUnreadSecrets(stored);
    server->setFocus();
    ui::exec(this);
}

// An empty problem function means SaveClick accepts any address.
void SettingsDialog::setGatewayRules(const QString& buildAddress, std::function<QString(const QString&)> problem)
{
    gateway->setPlaceholderText(buildAddress);
    m_gatewayProblem = std::move(problem);
}

void SettingsDialog::showUnreadSecrets(const settingsfile::StoredTexts& stored)
{
    // Example: both unreadable gives the joint message; neither gives empty text, which hides the
    // label.
    const bool password = stored.storedPassword && stored.storedPassword->unreadable;
    const bool key = stored.storedKey && stored.storedKey->unreadable;
    QString text;
    if (password && key)
        text = QStringLiteral("Сохранённые пароль и ключ не удалось прочитать: введите их заново.");
    else if (password)
        text = QStringLiteral("Сохранённый пароль не удалось прочитать: введите его заново.");
    else if (key)
        text = QStringLiteral("Сохранённый ключ не удалось прочитать: введите его заново.");
    unreadSecrets->setText(text);
    unreadSecrets->setVisible(!text.isEmpty());
}

void SettingsDialog::SaveClick()
{
    // The checks come first, in order gateway then port; a refusal focuses the field at fault and
    // writes nothing.
    const QString& path = m_settings.path();
    const QString gatewayText = gateway->text().trimmed();
    if (m_gatewayProblem) {
        if (const QString problem = m_gatewayProblem(gatewayText); !problem.isEmpty()) {
            ui::warning(this, problem);
            gateway->setFocus();
            return;
        }
    }
    if (const QString problem = settingsfile::portProblem(server->text(), port->text()); !problem.isEmpty()) {
        ui::warning(this, problem);
        port->setFocus();
        return;
    }
    // The file is opened before anything is changed, and save writes the texts into that document.
    IniDocument doc;
    try {
        doc = settingsfile::open(path);
    } catch (const FileError& e) {
        ui::error(this, cannotOpenText(e));
        return;
    }
    // The gateway goes in trimmed, as it was checked; the other fields go in as typed.
    settingsfile::Texts texts{server->text(), port->text(), login->text(), password->text(), key->text(), gatewayText};
    // A secret field left as it was loaded keeps its stored value, above all one that this
    // user's key can't open (shown empty): saving anything else must not erase it.
    if (m_loadedPassword)
        texts.keptPassword = m_loadedPassword->keptFor(texts.password);
    if (m_loadedKey)
        texts.keptKey = m_loadedKey->keptFor(texts.key);
    // The next gateway request carries the new key, even when the file can't take it.
    m_settings.setGatewayKey(texts.key);
    // Sets both the gateway and the gateway the key was saved with to this address.
    m_settings.setGateway(gatewayText);
    try {
        // On a failed write the dialog stays open, and the key and gateway set above already stand
        // in the settings.
        settingsfile::save(path, std::move(doc), texts);
    } catch (const FileError& e) {
        ui::error(this, cannotCreateText(e));
        return;
    }
    // Saved: the settings are what the file gives from now on, as a run will read them.
    try {
        // Reloading replaces the key, gateway, proxy and connections with what the file now gives.
        m_settings.load();
    } catch (const FileError&) {
        // Written a moment ago; the key and gateway set above stand, the rest at the next run.
    }
    // The dialog closes only after a successful write.
    accept();
}
