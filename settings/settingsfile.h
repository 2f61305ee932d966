#pragma once

#include "contacts/inidocument.h"
#include "settings/proxysettings.h"

#include <QString>

#include <optional>

// Settings.ini: section [Settings] with Server, Port, Login, Password and Key.
// Password and Key are kept in protected form (settings/secrets.h).
namespace settingsfile {

// The settings loading: gateway key and proxy settings from the file. A key missing
// from the file (or a Port that doesn't convert) leaves its value as it is; a missing
// file changes nothing. Throws FileError when the file exists but can't be read.
void load(const QString& path, QString& gatewayKey, ProxySettings& proxy);

// The five values as the settings dialog shows them: Port as stored, Password and Key
// opened from their protected form. nullopt for a key the file lacks.
struct StoredTexts {
    std::optional<QString> server, port, login, password, key;
};
// Throws FileError when the file exists but can't be read; a missing file holds nothing.
StoredTexts readTexts(const QString& path);

// The five texts of the dialog, exactly as typed.
struct Texts {
    QString server, port, login, password, key;
};

// Saving, first step: the file as it is now (a missing file is an empty document).
// Throws FileError when it can't be read.
IniDocument open(const QString& path);
// Saving, the rest: sets Server, Port, Login, Password and Key in this order (the last
// two protected) on what open() gave, then writes the whole file atomically. Throws
// FileError when the file (or the key that protects the secrets) can't be written; the
// old file then stays as it was.
void save(const QString& path, IniDocument doc, const Texts& texts);

}  // namespace settingsfile
