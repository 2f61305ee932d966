#include "settings/secrets.h"

#include "base/codepage.h"
#include "base/filedescriptor.h"
#include "base/fileerror.h"
#include "base/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <optional>
#include <utility>

namespace secrets {
namespace {

const QByteArray kPrefix = QByteArrayLiteral("enc1:");
constexpr int kKeySize = crypto_secretbox_KEYBYTES;
constexpr int kNonceSize = crypto_secretbox_NONCEBYTES;
constexpr int kMacSize = crypto_secretbox_MACBYTES;
static_assert(kKeySize == 32);

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The key in memory; wiped when it goes.
struct Key {
    std::array<unsigned char, kKeySize> bytes{};
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

QString nativePath(const QString& path) { return QDir::toNativeSeparators(path); }

enum class KeyState { Ok, Missing, Unusable };

// Access that other users must not have: to the key's folder, writing; to the key file,
// reading or writing.
constexpr unsigned kFolderOthers = platform::kGroupWrite | platform::kOthersWrite;
constexpr unsigned kFileOthers =
    platform::kGroupRead | platform::kGroupWrite | platform::kOthersRead | platform::kOthersWrite;

// Why a folder (already opened) can't hold this user's key; empty when it can.
QString folderFault(const platform::FileInfo& st)
{
    if (st.kind != platform::Kind::Folder)
        return QStringLiteral("Папка ключа — не папка.");
    if (!st.mine)
        return QStringLiteral("Папка ключа принадлежит другому пользователю.");
    if ((st.permissions & kFolderOthers) != 0)
        return QStringLiteral("В папку ключа могут писать другие пользователи.");
    return {};
}

QString keyFolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }
QByteArray keyNameOf(const QString& path) { return QFile::encodeName(QFileInfo(path).fileName()); }

// Reads the key file. Only a regular file (not a link) of exactly 32 bytes that belongs to
// this user, in a folder of this user's that nobody else can write, and that nobody else
// can read or write, is a key; anything else is left alone and counts as unusable. The
// folder may be a link: what it leads to is checked, and the file is opened inside that
// very folder.
KeyState readKey(const QString& path, Key& key, std::optional<FileError>& failure)
{
    FileDescriptor dir(platform::openFolder(QFile::encodeName(keyFolderOf(path)), true));
    if (dir.get() < 0) {
        const int error = errno;
        if (error == ENOENT)
            return KeyState::Missing;
        failure = FileError(nativePath(path), error);
        return KeyState::Unusable;
    }
    FileDescriptor fd(platform::openToReadIn(dir.get(), keyNameOf(path)));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ENOENT)
            return KeyState::Missing;
        failure = FileError(nativePath(path), error);
        return KeyState::Unusable;
    }
    platform::FileInfo folder;
    platform::FileInfo st;
    if (platform::stat(dir.get(), folder) != 0 || platform::stat(fd.get(), st) != 0) {
        failure = FileError(nativePath(path), errno);
        return KeyState::Unusable;
    }
    if (const QString fault = folderFault(folder); !fault.isEmpty()) {
        failure = FileError(nativePath(path), fault);
        return KeyState::Unusable;
    }
    if (st.kind != platform::Kind::Regular || st.size != kKeySize) {
        failure = FileError(nativePath(path),
                            QStringLiteral("Файл ключа повреждён: это не файл длиной %1 байта.").arg(kKeySize));
        return KeyState::Unusable;
    }
    if (!st.mine) {
        failure = FileError(nativePath(path), QStringLiteral("Файл ключа принадлежит другому пользователю."));
        return KeyState::Unusable;
    }
    if ((st.permissions & kFileOthers) != 0) {
        failure = FileError(nativePath(path), QStringLiteral("Файл ключа доступен другим пользователям."));
        return KeyState::Unusable;
    }
    std::size_t got = 0;
    while (got < key.bytes.size()) {
        const qint64 n = platform::read(fd.get(), key.bytes.data() + got, qint64(key.bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failure = n < 0 ? FileError(nativePath(path), errno)
                            : FileError(nativePath(path), QStringLiteral("Файл ключа повреждён."));
            return KeyState::Unusable;
        }
        got += std::size_t(n);
    }
    return KeyState::Ok;
}

bool writeAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const qint64 n = platform::write(fd, data, qint64(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Opens the key's folder for making the key. A folder of this user's is made private
// through its own descriptor; a mode is never changed through a link, so a folder that is
// a link must lead to a private folder of this user's already. Throws FileError otherwise.
int openFolderForKey(const QString& path)
{
    const QString folder = keyFolderOf(path);
    if (!QDir().mkpath(folder))
        throw FileError(nativePath(folder), QStringLiteral("Не удаётся создать папку."));
    const QByteArray folderName = QFile::encodeName(folder);
    int dir = platform::openFolder(folderName, false);
    const bool linked = dir < 0 && (errno == ELOOP || errno == ENOTDIR);
    if (linked)
        dir = platform::openFolder(folderName, true);
    if (dir < 0)
        throw FileError(nativePath(path), errno);
    FileDescriptor guard(dir);
    platform::FileInfo st;
    if (platform::stat(dir, st) != 0)
        throw FileError(nativePath(path), errno);
    if (!linked && st.kind == platform::Kind::Folder && st.mine && st.permissions != platform::kOwnerAll) {
        if (platform::setPermissions(dir, platform::kOwnerAll) != 0 || platform::stat(dir, st) != 0)
            throw FileError(nativePath(path), errno);
    }
    const QString fault = folderFault(st);
    if (!fault.isEmpty())
        throw FileError(nativePath(path), fault);
    guard.release();
    return dir;
}

// Makes a fresh key file: the folder is made private first, the key goes to a temporary
// file of mode 0600 and is linked into place only when complete, so the key file is
// either whole or absent, and a key file that appeared meanwhile is never replaced. Every
// step goes through the folder's descriptor, so it all happens in the folder checked.
KeyState makeKey(const QString& path, Key& key, std::optional<FileError>& failure)
{
    FileDescriptor dir(openFolderForKey(path));

    QByteArray temporary;
    int made = -1;
    for (int attempt = 0; made < 0 && attempt < 100; ++attempt) {
        std::array<unsigned char, 8> tag{};
        randombytes_buf(tag.data(), tag.size());
        temporary = ".key-" + QByteArray(reinterpret_cast<const char*>(tag.data()), int(tag.size())).toHex();
        made = platform::createNewIn(dir.get(), temporary, platform::kOwnerReadWrite);
        if (made < 0 && errno != EEXIST)
            break;
    }
    FileDescriptor fd(made);
    if (fd.get() < 0)
        throw FileError(nativePath(path), errno);
    randombytes_buf(key.bytes.data(), key.bytes.size());
    int error = 0;
    if (platform::setPermissions(fd.get(), platform::kOwnerReadWrite) != 0
        || !writeAll(fd.get(), key.bytes.data(), key.bytes.size()) || platform::syncAll(fd.get()) != 0)
        error = errno;
    if (!fd.close() && error == 0)
        error = errno;
    if (error == 0 && platform::linkIn(dir.get(), temporary, keyNameOf(path)) != 0)
        error = errno;
    platform::removeIn(dir.get(), temporary);
    if (error == EEXIST)  // made by another copy of the program a moment ago: use that one
        return readKey(path, key, failure);
    if (error != 0)
        throw FileError(nativePath(path), error);
    platform::syncAll(dir.get());
    return KeyState::Ok;
}

}  // namespace

QString keyFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/settings.key");
}

bool isProtected(const QByteArray& stored) { return stored.startsWith(kPrefix); }

QByteArray protect(const QString& plain)
{
    if (plain.isEmpty())
        return {};
    const QString path = keyFilePath();
    if (path.isEmpty())
        throw FileError(QStringLiteral("settings.key"), QStringLiteral("Не найдена папка настроек пользователя."));
    if (!sodiumReady())
        throw FileError(nativePath(path), QStringLiteral("Не удаётся запустить шифрование."));

    Key key;
    std::optional<FileError> failure;
    KeyState state = readKey(path, key, failure);
    if (state == KeyState::Missing)
        state = makeKey(path, key, failure);
    if (state != KeyState::Ok)
        throw failure.value_or(FileError(nativePath(path), QString()));

    QByteArray message = plain.toUtf8();
    QByteArray sealed(kNonceSize + kMacSize + message.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(out, kNonceSize);
    crypto_secretbox_easy(out + kNonceSize, reinterpret_cast<const unsigned char*>(message.constData()),
                          quint64(message.size()), out, key.bytes.data());
    sodium_memzero(message.data(), std::size_t(message.size()));
    return kPrefix + sealed.toBase64();
}

std::optional<QString> tryReveal(const QByteArray& stored)
{
    if (!isProtected(stored))
        return codepage::toUnicode(stored);
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceSize + kMacSize || !sodiumReady())
        return std::nullopt;
    const QString path = keyFilePath();
    Key key;
    std::optional<FileError> failure;
    if (path.isEmpty() || readKey(path, key, failure) != KeyState::Ok)
        return std::nullopt;

    const auto* in = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    const qsizetype boxSize = decoded.decoded.size() - kNonceSize;
    QByteArray message(boxSize - kMacSize, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()), in + kNonceSize, quint64(boxSize),
                                   in, key.bytes.data())
        != 0)
        return std::nullopt;
    const QString plain = QString::fromUtf8(message);
    sodium_memzero(message.data(), std::size_t(message.size()));
    return plain;
}

QString reveal(const QByteArray& stored) { return tryReveal(stored).value_or(QString()); }

}  // namespace secrets
