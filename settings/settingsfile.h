#pragma once

#include "base/inidocument.h"
#include "settings/proxysettings.h"

#include <QString>

#include <optional>

// Settings.ini: section [Settings] with Server, Port, Login, Password and Key, and
// Connections, which only a hand edits. Password and Key are kept in protected form
// (settings/secrets.h).
namespace settingsfile {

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
    std::optional<QString> server, port, login, password, key;
    // Password and Key once more, as stored.
    std::optional<StoredSecret> storedPassword, storedKey;
};
// Throws FileError when the file exists but can't be read; a missing file holds nothing.
StoredTexts readTexts(const QString& path);

// The five texts of the dialog, exactly as typed.
struct Texts {
    QString server, port, login, password, key;
    // Password and Key to be written back exactly as stored instead of sealing the texts
    // above: the dialog gives them for a secret field the user left as it was loaded, so a
    // value that this user's key can't open is not lost at the next save.
    std::optional<QByteArray> keptPassword{};
    std::optional<QByteArray> keptKey{};
};

// Saving, first step: the file as it is now (a missing file is an empty document).
// Throws FileError when it can't be read.
IniDocument open(const QString& path);
// Saving, the rest: sets Server, Port, Login, Password and Key in this order (the last
// two protected, or kept as stored) on what open() gave, then writes the whole file
// atomically. Throws FileError when the file (or the key that protects the secrets) can't
// be written; the old file then stays as it was.
void save(const QString& path, IniDocument doc, const Texts& texts);

}  // namespace settingsfile
