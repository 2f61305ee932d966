#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Password and Key never lie in Settings.ini in clear. They are sealed with libsodium's
// secret box under a random 32-byte key that belongs to this user: the key file lives in
// the program's configuration folder (QStandardPaths::AppConfigLocation), mode 0600 in a
// folder of mode 0700, and is made the first time a value has to be sealed. A key file
// that another user owns or could read or write, or whose folder another user owns or
// could write, is not used: it counts as damaged.
//
// Stored form: "enc1:" followed by Base64 of nonce and box. Anything without that prefix
// is an old plain value and is taken as it stands.
namespace secrets {

// Full path of this user's key file.
QString keyFilePath();

bool isProtected(const QByteArray& stored);

// The stored form of a value. An empty value stays empty: there is nothing to hide.
// Throws FileError (naming the key file, never the value) when no usable key exists and
// none can be made; an existing key file is never replaced.
QByteArray protect(const QString& plain);

// The value behind a stored form: a plain value through the code page, a protected one
// opened with this user's key. A protected value that can't be opened (another user's
// file, a missing or damaged key, damaged text) gives an empty text.
QString reveal(const QByteArray& stored);
// The same, but nullopt for a protected value that can't be opened, so that it can be
// told apart from an empty one.
std::optional<QString> tryReveal(const QByteArray& stored);

}  // namespace secrets
