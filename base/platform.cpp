/*
 * Thin wrappers over POSIX calls. Each returns what the system call returns: a descriptor, a count
 * or 0, and -1 with errno set on failure. stat, lstat and fstat results all pass through fill()
 * into the same FileInfo. The Linux-only features (O_TMPFILE, renameat2, madvise, /proc) are
 * chosen at compile time, with a failure, a fallback or nothing done elsewhere.
 */
#include "base/platform.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#if defined(__linux__)
#include <sys/mman.h>
#include <sys/syscall.h>
#endif

namespace platform {
namespace {

Kind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return Kind::Regular;
    if (S_ISDIR(mode))
        return Kind::Folder;
    if (S_ISFIFO(mode))
        return Kind::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return Kind::Device;
    if (S_ISSOCK(mode))
        return Kind::Socket;
    // Only statLink can report a link, because stat and fstat resolve links first.
    if (S_ISLNK(mode))
        return Kind::Link;
    return Kind::Other;
}

void fill(FileInfo& info, const struct stat& st)
{
    info.kind = kindOf(st.st_mode);
    info.device = quint64(st.st_dev);
    info.inode = quint64(st.st_ino);
    info.size = qint64(st.st_size);
    info.modifiedSeconds = qint64(st.st_mtim.tv_sec);
    // Whole nanoseconds since the epoch: tv_sec 2 and tv_nsec 5 give 2000000005.
    info.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    info.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    // The low twelve bits: read, write and execute for owner, group and others, plus setuid,
    // setgid and sticky.
    info.permissions = unsigned(st.st_mode & 07777);
    // Compared with the effective user id, not the real one.
    info.mine = st.st_uid == ::geteuid();
}

}  // namespace

int stat(const QByteArray& name, FileInfo& info)
{
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return -1;
    fill(info, st);
    return 0;
}

int statLink(const QByteArray& name, FileInfo& info)
{
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return -1;
    fill(info, st);
    return 0;
}

int stat(int fd, FileInfo& info)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return -1;
    fill(info, st);
    return 0;
}

int checkWritable(const QByteArray& name) { return ::access(name.constData(), W_OK); }

std::optional<QByteArray> readLink(const QByteArray& name)
{
    char target[PATH_MAX];
    const ssize_t n = ::readlink(name.constData(), target, sizeof target);
    // readlink adds no terminating NUL, and a result that fills the whole buffer may be cut short,
    // so it is treated as a failure.
    if (n < 0 || n >= ssize_t(sizeof target))
        return std::nullopt;
    return QByteArray(target, n);
}

int openToRead(const QByteArray& name)
{
    // O_NONBLOCK keeps the open of a FIFO that has no writer from blocking, and O_NOCTTY keeps a
    // terminal from becoming the controlling terminal.
    return ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int openToReadIn(int folder, const QByteArray& name)
{
    // O_NOFOLLOW makes the open fail when the last component of the name is a symbolic link.
    return ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

int openFolder(const QByteArray& name, bool followLink)
{
    return ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
}

int createNew(const QByteArray& name, unsigned permissions)
{
    // O_CREAT with O_EXCL fails when the name exists, even as a dangling link; the permissions are
    // reduced by the umask.
    return ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(permissions));
}

int createNewIn(int folder, const QByteArray& name, unsigned permissions)
{
    return ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode_t(permissions));
}

int createToAppend(const QByteArray& name)
{
    return ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
}

int openToAppend(const QByteArray& name)
{
    // Without O_CREAT the file must already exist, and the mode argument is ignored.
    return ::open(name.constData(), O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0644);
}

int openUnnamed(const QByteArray& folder, unsigned permissions)
{
#if defined(O_TMPFILE)
    // Creates a file with no name inside the folder; linkOpen can give it a name later. Elsewhere
    // the call fails with EOPNOTSUPP.
    return ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_t(permissions));
#else
    Q_UNUSED(folder);
    Q_UNUSED(permissions);
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// May return fewer bytes than asked for.
qint64 read(int fd, void* data, qint64 bytes) { return qint64(::read(fd, data, size_t(bytes))); }

qint64 readAt(int fd, void* data, qint64 bytes, qint64 offset)
{
    return qint64(::pread(fd, data, size_t(bytes), off_t(offset)));
}

qint64 write(int fd, const void* data, qint64 bytes) { return qint64(::write(fd, data, size_t(bytes))); }

qint64 seekToEnd(int fd) { return qint64(::lseek(fd, 0, SEEK_END)); }

// fdatasync flushes the data and only the metadata needed to read it back; syncAll flushes all of
// it.
int syncData(int fd) { return ::fdatasync(fd); }

int syncAll(int fd) { return ::fsync(fd); }

int setPermissions(int fd, unsigned permissions) { return ::fchmod(fd, mode_t(permissions)); }

// Exclusive and non-blocking: fails with EWOULDBLOCK while another open file description holds the
// lock.
int tryLock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }

int close(int fd) { return ::close(fd); }

int replace(const QByteArray& from, const QByteArray& to) { return ::rename(from.constData(), to.constData()); }

int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
    // With this flag the rename fails with EEXIST instead of replacing an existing target.
    if (::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), kNoReplace) == 0)
        return 0;
    // EINVAL (the file system lacks the flag) and ENOSYS (the kernel lacks the call) fall through
    // to the link; any other error, EEXIST among them, is returned.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
    // File systems without renameat2: a hard link fails when the target exists.
    if (::link(from.constData(), to.constData()) != 0)
        return -1;
    // If the source can't be removed, the new link is undone so only the source remains. The first
    // errno is restored because the second unlink could overwrite it.
    if (::unlink(from.constData()) != 0) {
        const int error = errno;
        ::unlink(to.constData());
        errno = error;
        return -1;
    }
    return 0;
}

int linkOpen(int fd, const QByteArray& name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    // /proc/self/fd/N names the open file itself, and AT_SYMLINK_FOLLOW links that file rather
    // than the /proc entry, which is how an unnamed O_TMPFILE file gets a name.
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW);
}

int linkIn(int folder, const QByteArray& from, const QByteArray& to)
{
    // With flags 0, a symbolic link named by from is linked as the link itself, not its target.
    return ::linkat(folder, from.constData(), folder, to.constData(), 0);
}

int remove(const QByteArray& name) { return ::unlink(name.constData()); }

int removeIn(int folder, const QByteArray& name) { return ::unlinkat(folder, name.constData(), 0); }

int makeFolder(const QByteArray& name) { return ::mkdir(name.constData(), 0777); }

int makePrivateFolder(const QByteArray& name) { return ::mkdir(name.constData(), 0700); }

QList<QByteArray> folderEntries(const QByteArray& name)
{
    QList<QByteArray> names;
    DIR* dir = ::opendir(name.constData());
    // A folder that can't be opened gives an empty list; a listed folder includes "." and "..".
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
        names.append(QByteArray(entry->d_name));
    ::closedir(dir);
    return names;
}

void adviseHugePages(void* begin, quint64 bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    ::madvise(begin, size_t(bytes), MADV_HUGEPAGE);
#else
    Q_UNUSED(begin);
    Q_UNUSED(bytes);
#endif
}

std::optional<qint64> bootTime()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : stat.readAll().split('\n')) {
        // The btime line gives the boot time in seconds since the epoch; toLongLong gives 0 for
        // text that isn't a number.
        if (line.startsWith("btime "))
            return line.mid(6).trimmed().toLongLong();
    }
    return std::nullopt;
}

Peek peek(int socket)
{
    char probe;
    // MSG_PEEK leaves the byte queued, and MSG_DONTWAIT returns at once. On a stream socket, 0
    // means the peer has shut down its side.
    const ssize_t n = ::recv(socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0)
        return Peek::Bytes;
    if (n == 0)
        return Peek::Closed;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return Peek::Nothing;
    return errno == EINTR ? Peek::Interrupted : Peek::Failed;
}

}  // namespace platform
