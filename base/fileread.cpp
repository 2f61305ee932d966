#include "base/fileio.h"

#include "base/filedescriptor.h"
#include "base/fileerror.h"
#include "base/hugepages.h"
#include "base/platform.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fileio {
namespace {

constexpr qsizetype kBlock = 64 * 1024;
constexpr qint64 kReserveAtMost = 64 * 1024 * 1024;

FileError errorFor(const QString& path, const QString& reason)
{
    return FileError(QDir::toNativeSeparators(path), reason);
}

FileError systemError(const QString& path, int error) { return FileError(QDir::toNativeSeparators(path), error); }

// Why a file of that kind is not read.
FileError kindError(const QString& path, platform::Kind kind)
{
    switch (kind) {
    case platform::Kind::Folder: return systemError(path, EISDIR);
    case platform::Kind::Fifo: return errorFor(path, QStringLiteral("Это не обычный файл, а канал (FIFO)."));
    case platform::Kind::Device: return errorFor(path, QStringLiteral("Это не обычный файл, а устройство."));
    case platform::Kind::Socket: return errorFor(path, QStringLiteral("Это не обычный файл, а сокет."));
    default: return errorFor(path, QStringLiteral("Это не обычный файл."));
    }
}

QString tooLargeReason(qint64 maxBytes)
{
    return QStringLiteral("Файл слишком большой: больше %1 МБ.").arg(maxBytes / (1024 * 1024));
}

// Opens the file for reading; -1 when nothing bears the path. Throws as read() says.
int openRegular(const QString& path, qint64 maxBytes, platform::FileInfo& info)
{
    const QByteArray name = nativeName(path);
    // Judged before it is opened: opening a FIFO or some devices blocks or has effects.
    if (platform::stat(name, info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return -1;  // missing, a link to nothing, or a folder that is a file
        throw systemError(path, error);
    }
    if (info.kind != platform::Kind::Regular)
        throw kindError(path, info.kind);
    if (maxBytes >= 0 && info.size > maxBytes)
        throw errorFor(path, tooLargeReason(maxBytes));

    // Should something else have taken its place meanwhile, O_NONBLOCK keeps the open
    // from waiting on a FIFO, and the check below refuses it.
    const int fd = platform::openToRead(name);
    if (fd < 0)
        throw systemError(path, errno);
    if (platform::stat(fd, info) != 0) {
        const int error = errno;
        platform::close(fd);
        throw systemError(path, error);
    }
    if (info.kind != platform::Kind::Regular) {
        platform::close(fd);
        throw kindError(path, info.kind);
    }
    return fd;
}

Stamp stampFrom(const platform::FileInfo& info)
{
    Stamp s;
    s.device = info.device;
    s.inode = info.inode;
    s.size = info.size;
    s.modifiedNs = info.modifiedNs;
    s.changedNs = info.changedNs;
    return s;
}

// The length of the valid UTF-8 sequence at b (shortest form, no surrogates, at most
// U+10FFFF); 0 when there is none.
int utf8Sequence(const unsigned char* b, const unsigned char* e)
{
    const unsigned c = b[0];
    if (c < 0x80)
        return 1;
    int n = 0;
    unsigned min = 0;
    unsigned code = 0;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        min = 0x80;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        min = 0x800;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        min = 0x10000;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (e - b < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((b[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (b[i] & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

constexpr char16_t kEscapeBase = 0xDC00;  // + a byte of 0x80..0xFF

}  // namespace

QByteArray nativeName(const QString& path)
{
    QByteArray out;
    out.reserve(path.size() * 2);
    qsizetype from = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        const bool escaped =
            c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF && (i == 0 || !path.at(i - 1).isHighSurrogate());
        if (!escaped)
            continue;
        out += QStringView(path).mid(from, i - from).toUtf8();
        out += char(c - kEscapeBase);
        from = i + 1;
    }
    out += QStringView(path).mid(from).toUtf8();
    return out;
}

QString fromNativeName(const QByteArray& name)
{
    const auto* b = reinterpret_cast<const unsigned char*>(name.constData());
    const auto* e = b + name.size();
    QString out;
    const unsigned char* from = b;
    while (b < e) {
        const int n = utf8Sequence(b, e);
        if (n > 0) {
            b += n;
            continue;
        }
        out += QString::fromUtf8(reinterpret_cast<const char*>(from), b - from);
        out += QChar(char16_t(kEscapeBase + *b));
        from = ++b;
    }
    out += QString::fromUtf8(reinterpret_cast<const char*>(from), b - from);
    return out;
}

bool exists(const QString& path)
{
    platform::FileInfo info;
    return platform::statLink(nativeName(path), info) == 0;
}

std::optional<Stamp> stampOf(const QString& path)
{
    platform::FileInfo info;
    if (platform::stat(nativeName(path), info) != 0)
        return std::nullopt;
    return stampFrom(info);
}

std::optional<Stamp> stampOf(int fd)
{
    platform::FileInfo info;
    if (platform::stat(fd, info) != 0)
        return std::nullopt;
    return stampFrom(info);
}

bool isRegular(const QString& path)
{
    platform::FileInfo info;
    return platform::stat(nativeName(path), info) == 0 && info.kind == platform::Kind::Regular;
}

std::optional<QByteArray> read(const QString& path, qint64 maxBytes, Stamp* stamp, Nul nul)
{
    platform::FileInfo info;
    const FileDescriptor fd(openRegular(path, maxBytes, info));
    if (fd.get() < 0)
        return std::nullopt;
    if (stamp)
        *stamp = stampFrom(info);

    // Room for the whole file and one block more (the read that finds its end), though
    // not more than kReserveAtMost: a sparse file may be huge and end at its first byte.
    QByteArray bytes;
    qint64 expected = std::min<qint64>(info.size, kReserveAtMost);
    if (maxBytes >= 0)
        expected = std::min(expected, maxBytes);
    bytes.reserve(qsizetype(expected) + kBlock);
    hugepages::prefer(bytes.constData(), bytes.capacity());
    for (;;) {
        // A file that grows while it is read is held to the limit all the same.
        qint64 room = kBlock;
        if (maxBytes >= 0)
            room = std::min<qint64>(room, maxBytes - bytes.size() + 1);
        const qsizetype done = bytes.size();
        bytes.resize(done + qsizetype(room));
        const qint64 got = platform::read(fd.get(), bytes.data() + done, room);
        if (got < 0) {
            const int error = errno;
            bytes.resize(done);
            if (error == EINTR)
                continue;
            throw systemError(path, error);
        }
        bytes.resize(done + got);
        if (got == 0)
            break;
        if (nul == Nul::EndsText) {
            if (const void* at = std::memchr(bytes.constData() + done, 0, size_t(got))) {
                bytes.truncate(static_cast<const char*>(at) - bytes.constData());  // the text ends there
                break;
            }
        }
        if (maxBytes >= 0 && bytes.size() > maxBytes)
            throw errorFor(path, tooLargeReason(maxBytes));
    }
    return bytes;
}

std::optional<QByteArray> readStart(const QString& path, qsizetype bytes, Nul nul)
{
    platform::FileInfo info;
    const FileDescriptor fd(openRegular(path, kNoLimit, info));
    if (fd.get() < 0)
        return std::nullopt;
    QByteArray start(bytes, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes) {
        const qint64 got = platform::read(fd.get(), start.data() + done, bytes - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw systemError(path, errno);
        if (got == 0)
            break;
        done += got;
    }
    start.truncate(done);
    const qsizetype at = nul == Nul::EndsText ? start.indexOf('\0') : -1;
    if (at >= 0)
        start.truncate(at);  // the text ends there
    return start;
}

}  // namespace fileio
