#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <optional>

// Every call of the program to the operating system itself, in this one file pair: files,
// folders, links, locks, syncs, memory advice, a socket's peek and the system's own
// files. The rest of the program reaches the system through these or through Qt, so a
// port to another system changes this pair alone; each function names what Windows has
// for it.
//
// They keep the system's ways: names are the bytes a path is stored as
// (fileio::nativeName), a descriptor is an int, and a call that fails returns -1
// and leaves the reason in errno, which systemreason words for the user.
namespace platform {

// What a name stands for.
enum class Kind { Regular, Folder, Fifo, Device, Socket, Link, Other };

// What the system tells of a file without reading it.
struct FileInfo {
    Kind kind = Kind::Other;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNs = 0;     // the last change of content
    qint64 changedNs = 0;      // the last change of content or state
    unsigned permissions = 0;  // the mode's low twelve bits
    bool mine = false;         // belongs to the user the program runs as
};

// Permission bits of FileInfo::permissions and setPermissions().
constexpr unsigned kOwnerReadWrite = 0600;
constexpr unsigned kOwnerAll = 0700;
constexpr unsigned kGroupRead = 0040;
constexpr unsigned kGroupWrite = 0020;
constexpr unsigned kOthersRead = 0004;
constexpr unsigned kOthersWrite = 0002;
// A new file as anyone's: 0666, less the user's umask.
constexpr unsigned kNewFile = 0666;

// stat(), following links. Windows: CreateFileW(0 access) and GetFileInformationByHandleEx.
int stat(const QByteArray& name, FileInfo& info);
// lstat(): a link itself. Windows: the same with FILE_FLAG_OPEN_REPARSE_POINT.
int statLink(const QByteArray& name, FileInfo& info);
// fstat(). Windows: GetFileInformationByHandleEx.
int stat(int fd, FileInfo& info);
// access(W_OK): 0 when the user may change the file. Windows: the read-only attribute
// and AccessCheck.
int checkWritable(const QByteArray& name);
// readlink(): what a link names; nullopt when the name is no link. Windows:
// DeviceIoControl(FSCTL_GET_REPARSE_POINT).
std::optional<QByteArray> readLink(const QByteArray& name);

// Opening. Every descriptor is closed on exec; none waits on a FIFO that bears the name.
// To read, following links. Windows: CreateFileW(GENERIC_READ, OPEN_EXISTING).
int openToRead(const QByteArray& name);
// To read a file of a folder already open, never through a link. Windows: NtCreateFile
// with the folder's handle as RootDirectory, FILE_FLAG_OPEN_REPARSE_POINT.
int openToReadIn(int folder, const QByteArray& name);
// A folder, to work inside it; with `followLink` false a link fails (ELOOP or ENOTDIR).
// Windows: CreateFileW(FILE_FLAG_BACKUP_SEMANTICS[, FILE_FLAG_OPEN_REPARSE_POINT]).
int openFolder(const QByteArray& name, bool followLink);
// A new file for writing; fails with EEXIST when anything bears the name, a link
// included. Windows: CreateFileW(CREATE_NEW).
int createNew(const QByteArray& name, unsigned permissions);
// The same inside a folder already open. Windows: NtCreateFile(FILE_CREATE) with RootDirectory.
int createNewIn(int folder, const QByteArray& name, unsigned permissions);
// A new file that each write() appends to (0644). Windows: CreateFileW(FILE_APPEND_DATA, CREATE_NEW).
int createToAppend(const QByteArray& name);
// An existing file, to read and to append to. Windows: CreateFileW(GENERIC_READ |
// FILE_APPEND_DATA, OPEN_EXISTING).
int openToAppend(const QByteArray& name);
// A file without a name in the folder (O_TMPFILE), given one later by linkOpen(); fails
// with EOPNOTSUPP, EISDIR or EINVAL where the file system has none. Windows: none (fails
// with EOPNOTSUPP: the caller then makes a named temporary file).
int openUnnamed(const QByteArray& folder, unsigned permissions);

// read(), pread() and write(): the bytes moved, 0 at the end, -1 on failure (EINTR too).
// Windows: ReadFile, ReadFile with an OVERLAPPED offset, WriteFile.
qint64 read(int fd, void* data, qint64 bytes);
qint64 readAt(int fd, void* data, qint64 bytes, qint64 offset);
qint64 write(int fd, const void* data, qint64 bytes);
// lseek(SEEK_END): the file's size, the descriptor's position set there. Windows:
// SetFilePointerEx(FILE_END).
qint64 seekToEnd(int fd);
// fdatasync(): the content on the disk. Windows: FlushFileBuffers.
int syncData(int fd);
// fsync(): the content and the file's state (or a folder's entries). Windows:
// FlushFileBuffers (a folder: none needed).
int syncAll(int fd);
// fchmod(). Windows: the read-only attribute (SetFileInformationByHandle) and an ACL.
int setPermissions(int fd, unsigned permissions);
// flock(LOCK_EX | LOCK_NB): a lock of the whole file that the system lets go of with the
// process; fails at once when another holds it. Windows: LockFileEx(LOCKFILE_EXCLUSIVE_LOCK
// | LOCKFILE_FAIL_IMMEDIATELY).
int tryLock(int fd);
// close(). Windows: CloseHandle.
int close(int fd);

// rename(): replaces what bears `to` in one step. Windows: MoveFileExW(MOVEFILE_REPLACE_EXISTING).
int replace(const QByteArray& from, const QByteArray& to);
// Moves a file without ever replacing one: renameat2(RENAME_NOREPLACE), or where a file
// system lacks it a hard link and an unlink. Windows: MoveFileExW without MOVEFILE_REPLACE_EXISTING.
int renameNoReplace(const QByteArray& from, const QByteArray& to);
// linkat() of an open file (one made by openUnnamed()) to a name through /proc/self/fd.
// Windows: never reached (openUnnamed() fails there).
int linkOpen(int fd, const QByteArray& name);
// linkat() inside a folder already open; fails with EEXIST when `to` exists. Windows:
// CreateHardLinkW (or SetFileInformationByHandle(FileLinkInfo)).
int linkIn(int folder, const QByteArray& from, const QByteArray& to);
// unlink() and unlinkat(). Windows: DeleteFileW.
int remove(const QByteArray& name);
int removeIn(int folder, const QByteArray& name);
// mkdir() for anyone (0777 less the umask). Windows: CreateDirectoryW.
int makeFolder(const QByteArray& name);
// mkdir() that only its owner may enter (0700). Windows: CreateDirectoryW with a
// security descriptor that grants the user alone.
int makePrivateFolder(const QByteArray& name);
// The names in a folder (with "." and ".."); empty when it can't be read. Windows:
// FindFirstFileW and FindNextFileW.
QList<QByteArray> folderEntries(const QByteArray& name);

// madvise(MADV_HUGEPAGE) on whole pages of `bytes` from `begin`; does nothing where the
// system has no such advice. A refusal changes nothing. Windows: none (large pages need
// a privilege and VirtualAlloc(MEM_LARGE_PAGES) from the start).
void adviseHugePages(void* begin, quint64 bytes);

// When the system last started, in seconds since 1970 ("btime" of /proc/stat); nullopt
// when it can't be told. Windows: the time now less GetTickCount64().
std::optional<qint64> bootTime();

// What waits on a connected socket, seen without taking it and without waiting:
// recv(MSG_PEEK | MSG_DONTWAIT). Windows: ioctlsocket(FIONREAD) and recv(MSG_PEEK).
enum class Peek { Bytes, Nothing, Closed, Interrupted, Failed };
Peek peek(int socket);

}  // namespace platform
