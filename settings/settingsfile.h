#pragma once

#include "base/inidocument.h"
#include "settings/proxysettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Settings.ini: section [Settings] with Server, Port, Login, Password, Key and Gateway
// (the gateway's base URL; empty: the build's), KeyGateway (the Gateway text the key was
// saved with, protected), and Connections, which only a hand edits. Password and Key are
// kept in protected form (settings/secrets.h).
namespace settingsfile {

// Every key of [Settings] the program reads or writes, as the file spells them. README
// and the manual pages list the same keys (readme_test and manpage_test compare them).
QList<QByteArray> knownKeys();

// A settings file larger than this is not read at all: it counts as a file that can't be
// read (the program writes a few hundred bytes).
constexpr qint64 kMaxBytes = 1024 * 1024;

// The settings loading: gateway key and proxy settings from the file. A key missing
// from the file (or a Port that doesn't convert) leaves its value as it is; a missing
// file changes nothing. Throws FileError when the file exists but can't be read.
void load(const QString& path, QString& gatewayKey, ProxySettings& proxy);
// The same, and the number of connections a mailing may send over at once, from
// Connections: 1 to kMaxConnections; a value that is missing, empty, not a number (as
// Port reads numbers), 0 or negative gives 1, a larger one kMaxConnections.
void load(const QString& path, QString& gatewayKey, ProxySettings& proxy, int& connections);
constexpr int kMaxConnections = 16;

// Where the key may go: Gateway= as the file holds it, trimmed (missing or empty: the
// build's address), and the Gateway text the key was saved with.
struct GatewayTexts {
    QString gateway{};
    // A key saved by the settings window is sealed with its gateway (KeyGateway); one
    // saved before there was a Gateway line, without it, went to the build's address (an
    // empty text). A key written by hand in clear goes where the same hand's Gateway
    // says. nullopt: the key may go nowhere until it is saved again (KeyGateway written
    // by hand, or sealed with another user's key).
    std::optional<QString> keyGateway;
};
// All of the above, and the gateway, from one reading of the file. A missing Gateway or
// Connections goes back to its default; the other values as above.
void load(const QString& path, QString& gatewayKey, ProxySettings& proxy, int& connections, GatewayTexts& gateway);

// A secret as the file holds it, next to the text the dialog shows for it.
struct StoredSecret {
    QByteArray stored;
    QString text;
    // Protected, but this user's key doesn't open it (its text is then empty).
    bool unreadable = false;

    // What a save writes for a field that shows `now`: the stored form itself while the
    // field still shows what was loaded and that form is protected, so a value this
    // user's key can't open survives; nullopt (seal the text) once the user typed another
    // value, or for an old plain value, which is sealed at the save.
    std::optional<QByteArray> keptFor(const QString& now) const;
};

// The five values as the settings dialog shows them: Port as stored, Password and Key
// opened from their protected form (empty when that can't be done). nullopt for a key the
// file lacks.
struct StoredTexts {
    std::optional<QString> server, port, login, password, key, gateway;
    // Password and Key once more, as stored.
    std::optional<StoredSecret> storedPassword, storedKey;
};
// Throws FileError when the file exists but can't be read; a missing file holds nothing.
StoredTexts readTexts(const QString& path);

// The texts of the dialog, exactly as typed.
struct Texts {
    QString server, port, login, password, key;
    // Written trimmed, and sealed beside the key as the gateway it was saved with.
    QString gateway{};
    // Password and Key to be written back exactly as stored instead of sealing the texts
    // above: the dialog gives them for a secret field the user left as it was loaded, so a
    // value that this user's key can't open is not lost at the next save.
    std::optional<QByteArray> keptPassword{};
    std::optional<QByteArray> keptKey{};
};

// What a save refuses in the proxy's Port: empty when the text will do. A port is 1 to
// 65535, written as Port is read (decimal, $hex or 0x hex); it may be left empty only
// while Server is empty too (no proxy).
QString portProblem(const QString& server, const QString& port);

// Saving, first step: the file as it is now (a missing file is an empty document).
// Throws FileError when it can't be read.
IniDocument open(const QString& path);
// Saving, the rest: sets Server, Port, Login, Password, Key, Gateway and KeyGateway in
// this order (the secrets and KeyGateway protected, or kept as stored) on what open() gave, then writes the whole file
// atomically. Throws FileError when the file (or the key that protects the secrets) can't
// be written; the old file then stays as it was.
void save(const QString& path, IniDocument doc, const Texts& texts);

// TestPhone: the number the mailing window's test send went to last; empty when the file
// has none. Throws FileError when the file exists but can't be read.
QString readTestPhone(const QString& path);
// Sets TestPhone in the file as it is now and writes it atomically. Throws FileError.
void saveTestPhone(const QString& path, const QString& phone);

}  // namespace settingsfile
