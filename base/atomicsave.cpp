#include "base/fileio.h"

#include "base/filedescriptor.h"
#include "base/fileerror.h"
#include "base/filenames.h"
#include "base/platform.h"

#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <exception>
#include <optional>
#include <utility>

namespace fileio {

namespace {

FileError writeError(const QString& path, int error) { return FileError(QDir::toNativeSeparators(path), error); }

// The file a save replaces: a link is followed to what it names (even a link to a file
// yet to be made), so the link stays a link.
QByteArray finalTarget(QByteArray path)
{
    for (int hops = 0; hops < 40; ++hops) {
        std::optional<QByteArray> link = platform::readLink(path);
        if (!link)
            return path;
        QByteArray next = std::move(*link);
        if (!next.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            next.prepend(slash < 0 ? QByteArray() : path.left(slash + 1));
        }
        path = next;
    }
    return path;
}

// A name beside the file for the moment between linking the new content in and moving
// it over the old: the file's own name cut to leave room for a random ending, so that it
// fits the 255-byte limit however long the group's name, and never ends in ".dat".
QByteArray temporaryName(const QByteArray& folder, const QByteArray& fileName)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray ending = ".~";
    for (int i = 0; i < 8; ++i)
        ending += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
    const QString stem = fromNativeName(fileName);
    const QString fitted = filenames::fitted(stem, QString::fromLatin1(ending));
    return folder + nativeName(fitted);
}

bool writeAll(int fd, QByteArrayView bytes, int& error)
{
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 put = platform::write(fd, bytes.constData() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            error = put < 0 ? errno : ENOSPC;
            return false;
        }
        done += put;
    }
    return true;
}

// A new file in `folder` for the content, its descriptor: without a name where the file
// system has such files (`temporary` left empty), else under a temporary name of its own.
int openTemporary(const QString& path, const QByteArray& folder, const QByteArray& fileName, unsigned first,
                  QByteArray& temporary)
{
    int fd = platform::openUnnamed(folder, first);
    if (fd >= 0)
        return fd;
    const int error = errno;
    // A file system without unnamed files: a named temporary file from the start.
    if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL)
        throw writeError(path, error);
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = temporaryName(folder, fileName);
        fd = platform::createNew(temporary, first);
        if (fd < 0 && errno != EEXIST)
            throw writeError(path, errno);
    }
    if (fd < 0)
        throw writeError(path, EEXIST);
    return fd;
}

// Gives the unnamed file open at fd a temporary name in `folder` (into `temporary`,
// empty on failure): 0, or the error that kept it from one.
int nameUnnamed(int fd, const QByteArray& folder, const QByteArray& fileName, QByteArray& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporaryName(folder, fileName);
        if (platform::linkOpen(fd, temporary) == 0)
            return 0;
        const int linkError = errno;
        temporary.clear();
        if (linkError != EEXIST)
            return linkError;
    }
    return EEXIST;
}

// Runs `produce` with a sink that writes its pieces to fd, adding them up in `size`: the
// error of the first piece that could not be written, 0 when none. A throw passes on.
int writePieces(int fd, const std::function<void(const Sink& sink)>& produce, qint64& size)
{
    int error = 0;
    const Sink sink = [&](QByteArrayView piece) {
        if (error != 0 || !writeAll(fd, piece, error))
            return false;
        size += piece.size();
        return true;
    };
    produce(sink);
    return error;
}

std::function<void(const QByteArray&)>& replaceSeam()
{
    static std::function<void(const QByteArray&)> seam;
    return seam;
}

// The stamp the path bears now, when it is the file just put there (`ours`, of `size`
// bytes); nullopt when that can't be told for sure.
std::optional<Stamp> stampIfOurs(const QString& path, const Stamp& ours, qint64 size)
{
    const std::optional<Stamp> now = stampOf(path);
    if (now && now->device == ours.device && now->inode == ours.inode && now->size == size)
        return now;
    return std::nullopt;
}

// The last moment before the rename: the test seam, then the caller's own check. What
// either threw (nothing: the write goes on).
std::exception_ptr lastCheck(const QByteArray& target, const BeforeReplace& beforeReplace)
{
    try {
        if (replaceSeam())
            replaceSeam()(target);
        if (beforeReplace)
            beforeReplace();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

void setReplaceSeam(std::function<void(const QByteArray& target)> seam) { replaceSeam() = std::move(seam); }

void saveAtomically(const QString& path, const QByteArray& bytes, std::optional<Stamp>* written,
                    const BeforeReplace& beforeReplace)
{
    saveStreamedAtomically(
        path, [&bytes](const Sink& sink) { sink(bytes); }, written, beforeReplace);
}

void saveStreamedAtomically(const QString& path, const std::function<void(const Sink& sink)>& produce,
                            std::optional<Stamp>* written, const BeforeReplace& beforeReplace)
{
    if (written)
        written->reset();
    // The old file stays whole until the new one is completely on disk: the new content
    // goes into a file without a name in the same folder, is synced, given a temporary
    // name and moved over the old one in one step. A kill before the move leaves the old
    // file and at most that temporary file, which no listing takes for a group.
    const QByteArray target = finalTarget(nativeName(path));
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray("./") : target.left(slash + 1);
    const QByteArray fileName = target.mid(slash + 1);

    platform::FileInfo old;
    const bool replaces = platform::stat(target, old) == 0;
    if (replaces && old.kind == platform::Kind::Folder)
        throw writeError(path, EISDIR);
    // A file the user may not change is not replaced either.
    if (replaces && platform::checkWritable(target) != 0)
        throw writeError(path, errno);

    // Made as a new file would be (0666 less the umask) or, replacing one, with its modes.
    const unsigned mode = replaces ? old.permissions : platform::kNewFile;
    const unsigned first = replaces ? platform::kOwnerReadWrite : platform::kNewFile;
    QByteArray temporary;
    const int fd = openTemporary(path, folder, fileName, first, temporary);
    const bool unnamed = temporary.isEmpty();
    FileDescriptor file(fd);
    const auto discard = [&] {
        file.closeNow();
        if (!temporary.isEmpty())
            platform::remove(temporary);
    };
    const auto fail = [&](int error) {
        discard();
        return writeError(path, error);
    };
    qint64 size = 0;
    int error = 0;
    try {
        error = writePieces(fd, produce, size);
    } catch (...) {
        discard();
        throw;
    }
    if (error != 0)
        throw fail(error);
    if (replaces && platform::setPermissions(fd, mode) != 0)
        throw fail(errno);
    if (platform::syncData(fd) != 0)
        throw fail(errno);
    // The new file's identity, to know it again at the path after the move.
    const std::optional<Stamp> ours = stampOf(fd);
    if (unnamed) {
        if (const int linkError = nameUnnamed(fd, folder, fileName, temporary))
            throw fail(linkError);
    }
    if (!file.close())
        throw fail(errno);
    if (const std::exception_ptr refused = lastCheck(target, beforeReplace)) {
        discard();
        std::rethrow_exception(refused);
    }
    if (platform::replace(temporary, target) != 0)
        throw fail(errno);
    if (written && ours)
        *written = stampIfOurs(path, *ours, size);
}

}  // namespace fileio
