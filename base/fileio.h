#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

// The program's file input and output. Reading of the files it takes in whole (group
// files, Settings.ini, CSV imports), with a limit on the size: only a regular file (or a
// link to one) is ever opened, as a FIFO would block the program for good and a device
// such as /dev/zero would read until memory runs out. Saving every file it writes
// atomically. Errors are FileError, carrying the system's error code where there is one.
namespace fileio {

// The bytes a path is stored as on disk, and back. A name that is no UTF-8 (a file from a
// Windows archive, named in Windows-1251 bytes) keeps each such byte as the code point
// U+DC80 + byte, a lone surrogate that no character is; nativeName() gives the byte back,
// so the file is always reached by its real name. Every other path is plain UTF-8.
QByteArray nativeName(const QString& path);
QString fromNativeName(const QByteArray& name);

// Whether anything, even a dangling link, bears the path.
bool exists(const QString& path);

// What tells one state of a file from another without reading it: which file it is
// (device and inode), its size and the times of its last change of content and of state.
struct Stamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const Stamp&) const = default;
};

// The stamp of what the path names, following links; nullopt when it can't be had.
std::optional<Stamp> stampOf(const QString& path);
// The stamp of an open file.
std::optional<Stamp> stampOf(int fd);

// No limit on the size.
constexpr qint64 kNoLimit = -1;

// The file's bytes up to its first NUL byte (the text ends there), read in blocks.
// nullopt when nothing bears the path (a dangling link counts as nothing). Throws
// FileError, naming the file and a reason, for a folder, a FIFO, a device or a socket
// (none of them is opened), for a file larger than maxBytes (when maxBytes >= 0), and
// when the file can't be opened or read.
// *stamp, when given, gets the file's stamp as it was opened (before any byte is read).
// With `nul` Kept the file is read whole, NUL bytes and all (a UTF-16 text holds many).
enum class Nul { EndsText, Kept };
std::optional<QByteArray> read(const QString& path, qint64 maxBytes = kNoLimit, Stamp* stamp = nullptr,
                               Nul nul = Nul::EndsText);

// The first `bytes` bytes of the file (all of a shorter one) up to its first NUL byte
// (or with them, when `nul` is Kept), with the checks of read() but no size limit.
std::optional<QByteArray> readStart(const QString& path, qsizetype bytes, Nul nul = Nul::EndsText);

// Whether the path names a regular file, following links; the file is not opened.
bool isRegular(const QString& path);

// Saves the bytes atomically: they go to a temporary file in the same folder, synced,
// then moved over the old file in one step (a link is followed, so it stays a link).
// Throws FileError. *written, when given, gets the stamp of the file put in place
// (nullopt when it can't be told for sure).
// beforeReplace is called right before the new file is moved over the old one, the last
// moment a save can still be called off: a throw from it leaves the file at the path as
// it is (the new content goes, the throw passes on). A file's owner checks there that the
// path still names the file whose bytes it wrote over.
using BeforeReplace = std::function<void()>;
void saveAtomically(const QString& path, const QByteArray& bytes, std::optional<Stamp>* written = nullptr,
                    const BeforeReplace& beforeReplace = {});
// Saves the pieces that `produce` hands to its sink, one after another, atomically the
// same way, so that a large file is never held whole. The sink returns false once a
// piece could not be written; `produce` may stop then (nothing more is written), and the
// save throws FileError. A throw from `produce` leaves the file as it was.
using Sink = std::function<bool(QByteArrayView piece)>;
void saveStreamedAtomically(const QString& path, const std::function<void(const Sink& sink)>& produce,
                            std::optional<Stamp>* written = nullptr, const BeforeReplace& beforeReplace = {});
// Test seam: called with the target's path right before every atomic save moves its new
// file into place (before the caller's own last check); empty: none. A crash test stops
// the program there.
void setReplaceSeam(std::function<void(const QByteArray& target)> seam);

}  // namespace fileio
