/*
 * Reads and writes the [Settings] section of the settings file through IniDocument. Every reader
 * goes through readFile, so a missing file counts as an empty document, and the three load
 * overloads all end in loadDocument. Secrets are opened with secrets::reveal or tryReveal on the
 * way in and sealed with secrets::protect on the way out. readTexts keeps each secret's stored
 * form next to its opened text, so that save, through keptFor, can write back a value this user's
 * key cannot open. Saving is open() followed by save() on the document it returned; save sets only
 * its own keys before writing the document whole.
 */
#include "settings/settingsfile.h"

#include "base/blanks.h"
#include "base/fileio.h"

#include "settings/secrets.h"

#include <algorithm>

namespace settingsfile {
namespace {

const QByteArray kSection = QByteArrayLiteral("Settings");
const QByteArray kServer = QByteArrayLiteral("Server");
const QByteArray kPort = QByteArrayLiteral("Port");
const QByteArray kLogin = QByteArrayLiteral("Login");
const QByteArray kPassword = QByteArrayLiteral("Password");
const QByteArray kKey = QByteArrayLiteral("Key");
const QByteArray kConnections = QByteArrayLiteral("Connections");
const QByteArray kGateway = QByteArrayLiteral("Gateway");
const QByteArray kKeyGateway = QByteArrayLiteral("KeyGateway");
const QByteArray kTestPhone = QByteArrayLiteral("TestPhone");

}  // namespace

QList<QByteArray> knownKeys()
{
    return {kServer, kPort, kLogin, kPassword, kKey, kGateway, kKeyGateway, kTestPhone, kConnections};
}

namespace {

// The whole file, up to kMaxBytes; a missing file is an empty document.
IniDocument readFile(const QString& path)
{
    const std::optional<QByteArray> bytes = fileio::read(path, kMaxBytes);
    return bytes ? IniDocument::parse(*bytes) : IniDocument();
}

std::optional<QString> readSecret(const IniDocument& doc, const QByteArray& key)
{
    // Any present key yields a value, even one that can't be opened: reveal then gives an empty
    // text, so loadDocument replaces the value in memory with an empty one rather than keeping it.
    const auto stored = doc.value(kSection, key);
    if (!stored)
        return std::nullopt;
    return trimBlanks(secrets::reveal(*stored));
}

std::optional<StoredSecret> readStoredSecret(const IniDocument& doc, const QByteArray& key)
{
    const auto stored = doc.value(kSection, key);
    if (!stored)
        return std::nullopt;
    // nullopt from tryReveal marks the secret unreadable and leaves its text empty. For example, a
    // Password sealed with another user's key gives {stored, "", true}.
    const std::optional<QString> plain = secrets::tryReveal(*stored);
    return StoredSecret{*stored, trimBlanks(plain.value_or(QString())), !plain};
}

std::optional<QString> readText(const IniDocument& doc, const QByteArray& key)
{
    if (!doc.hasKey(kSection, key))
        return std::nullopt;
    return doc.readString(kSection, key);
}

// The gateway the stored key may go to (see GatewayTexts).
std::optional<QString> keyGatewayOf(const IniDocument& doc, const QString& gateway)
{
    // A missing, empty or plain Key was written by hand, so it follows the same file's Gateway. A
    // protected Key with no KeyGateway or an empty one means the build's address (an empty text).
    // A plain KeyGateway, or one that can't be opened, gives nullopt.
    const auto key = doc.value(kSection, kKey);
    if (!key || key->isEmpty() || !secrets::isProtected(*key))
        return gateway;
    const auto bound = doc.value(kSection, kKeyGateway);
    if (!bound || bound->isEmpty())
        return QString();
    if (!secrets::isProtected(*bound))
        return std::nullopt;
    const std::optional<QString> text = secrets::tryReveal(*bound);
    if (!text)
        return std::nullopt;
    return text->trimmed();
}

void loadDocument(const IniDocument& doc, QString& gatewayKey, ProxySettings& proxy, int& connections)
{
    // Unlike the others, a missing value is no reason to keep the one in memory: a hand
    // that removes the line goes back to one connection.
    const auto value = doc.value(kSection, kConnections);
    // Connections is always assigned. For example, missing or "abc" gives 1, "0" is clamped up to
    // 1, and "40" is clamped down to kMaxConnections (16).
    const std::optional<qint32> number = value ? iniToInt(*value) : std::nullopt;
    connections = std::clamp(number.value_or(1), 1, kMaxConnections);
    if (auto key = readSecret(doc, kKey))
        gatewayKey = *key;
    if (auto server = readText(doc, kServer))
        proxy.host = *server;
    // A Port that doesn't convert leaves proxy.port as it was, unlike Connections.
    if (auto port = doc.value(kSection, kPort)) {
        if (auto number = iniToInt(*port))
            proxy.port = *number;
    }
    if (auto login = readText(doc, kLogin))
        proxy.user = *login;
    if (auto password = readSecret(doc, kPassword))
        proxy.password = *password;
}

}  // namespace

void load(const QString& path, QString& gatewayKey, ProxySettings& proxy)
{
    // The connection count read here is thrown away; only the gateway key and the proxy are
    // reported.
    int connections = 1;
    load(path, gatewayKey, proxy, connections);
}

void load(const QString& path, QString& gatewayKey, ProxySettings& proxy, int& connections)
{
    loadDocument(readFile(path), gatewayKey, proxy, connections);
}

void load(const QString& path, QString& gatewayKey, ProxySettings& proxy, int& connections, GatewayTexts& gateway)
{
    // One read serves both steps. keyGatewayOf gets the already trimmed Gateway, so a hand-written
    // Key is compared against the same text the caller sees.
    const IniDocument doc = readFile(path);
    loadDocument(doc, gatewayKey, proxy, connections);
    gateway.gateway = readText(doc, kGateway).value_or(QString()).trimmed();
    gateway.keyGateway = keyGatewayOf(doc, gateway.gateway);
}

StoredTexts readTexts(const QString& path)
{
    const IniDocument doc = readFile(path);
    StoredTexts texts;
    texts.server = readText(doc, kServer);
    texts.port = readText(doc, kPort);
    texts.login = readText(doc, kLogin);
    texts.gateway = readText(doc, kGateway);
    texts.storedPassword = readStoredSecret(doc, kPassword);
    texts.storedKey = readStoredSecret(doc, kKey);
    // The plain fields copy the texts from the stored secrets, so both views of Password and Key
    // always agree.
    if (texts.storedPassword)
        texts.password = texts.storedPassword->text;
    if (texts.storedKey)
        texts.key = texts.storedKey->text;
    return texts;
}

std::optional<QByteArray> StoredSecret::keptFor(const QString& now) const
{
    // For example, an unreadable secret loads as "" and the field still shows "": its stored form
    // is returned and survives the save. An old plain "abc" gives nullopt even when unchanged, so
    // the save seals it.
    if (now == text && secrets::isProtected(stored))
        return stored;
    return std::nullopt;
}

QString portProblem(const QString& server, const QString& port)
{
    // Server and Port both empty means no proxy. With Server "proxy" and Port "", the first
    // message is returned; with Port "70000", the second.
    if (port.isEmpty() && server.trimmed().isEmpty())
        return {};
    // Non-Latin characters turn into '?', which no number holds.
    const std::optional<qint32> number = iniToInt(port.toLatin1());
    if (number && *number >= 1 && *number <= 65535)
        return {};
    if (port.trimmed().isEmpty())
        return QStringLiteral("Укажите порт прокси-сервера: число от 1 до 65535.");
    return QStringLiteral("Порт прокси-сервера «%1» не подходит: нужно число от 1 до 65535.").arg(port);
}

IniDocument open(const QString& path) { return readFile(path); }

void save(const QString& path, IniDocument doc, const Texts& texts)
{
    doc.writeString(kSection, kServer, texts.server);
    doc.writeString(kSection, kPort, texts.port);
    doc.writeString(kSection, kLogin, texts.login);
    // protect runs before inifile::write, so a key that can't be read or made throws while the old
    // file is still untouched.
    doc.setValue(kSection, kPassword, texts.keptPassword ? *texts.keptPassword : secrets::protect(texts.password));
    doc.setValue(kSection, kKey, texts.keptKey ? *texts.keptKey : secrets::protect(texts.key));
    const QString gateway = texts.gateway.trimmed();
    doc.writeString(kSection, kGateway, gateway);
    // KeyGateway is sealed from the same trimmed text on every save. An empty Gateway is protected
    // to an empty value, which keyGatewayOf reads back as the build's address.
    doc.setValue(kSection, kKeyGateway, secrets::protect(gateway));
    inifile::write(path, doc);
}

QString readTestPhone(const QString& path) { return readText(readFile(path), kTestPhone).value_or(QString()); }

void saveTestPhone(const QString& path, const QString& phone)
{
    // The file is read again at the moment of saving, so only TestPhone changes and everything
    // else is written back as the document holds it now.
    IniDocument doc = readFile(path);
    doc.writeString(kSection, kTestPhone, phone);
    inifile::write(path, doc);
}

}  // namespace settingsfile
