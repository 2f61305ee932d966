#include "base/inidocument.h"

#include "base/codepage.h"
#include "base/fileerror.h"
#include "base/inilines.h"
#include "base/platform.h"
#include "base/regularfile.h"

#include "base/filenames.h"

#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

namespace {

using inilines::isBlank;

// A view into the document's own text: no copy.
QByteArray trimmed(const char* begin, const char* end)
{
    const inilines::Line l = inilines::trimmed(begin, end);
    return QByteArray::fromRawData(l.begin, l.end - l.begin);
}

// Names and values that come from outside are copied unless they own their bytes, so
// a document never points into memory it doesn't hold.
bool ownsItsBytes(const QByteArray& bytes)
{
    // A view (fromRawData) or a literal has no allocation of its own behind it.
    return const_cast<QByteArray&>(bytes).data_ptr().isMutable();
}

QByteArray owned(const QByteArray& bytes)
{
    return bytes.isEmpty() || ownsItsBytes(bytes) ? bytes : QByteArray(bytes.constData(), bytes.size());
}

QByteArray upperKey(const QByteArray& name)
{
    qsizetype i = 0;
    while (i < name.size()
           && codepage::upper(static_cast<unsigned char>(name[i])) == static_cast<unsigned char>(name[i]))
        ++i;
    if (i == name.size())
        return name;  // numbers, mostly: nothing to upper-case, nothing to copy
    QByteArray key(name.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < name.size(); ++i)
        key[i] = char(codepage::upper(static_cast<unsigned char>(name[i])));
    return key;
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (codepage::upper(static_cast<unsigned char>(a[i])) != codepage::upper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A line break or NUL inside a name or value would end its line early when written.
bool holdsLineEnd(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (c == '\r' || c == '\n' || c == '\0')
            return true;
    }
    return false;
}

// What the first byte after leading blanks is, or 0 for none.
char firstNonBlank(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (!isBlank(c))
            return c;
    }
    return 0;
}

// The last byte above 32, or 0.
char lastNonBlank(const QByteArray& bytes)
{
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        if (!isBlank(bytes[i]))
            return bytes[i];
    }
    return 0;
}

// Whether an entry is written as a line that reads back as the same entry.
bool safeEntry(const IniDocument::Entry& e)
{
    if (holdsLineEnd(e.value))
        return false;
    if (e.hasEquals) {
        // "name=value": a name with "=" would split elsewhere, one starting with ";" would
        // make a comment, and the whole line must not read as a section header.
        const char first = firstNonBlank(e.name);
        if (holdsLineEnd(e.name) || e.name.contains('=') || first == ';')
            return false;
        return !(first == '[' && lastNonBlank(e.value) == ']');
    }
    // A line kept as it is: no "=", no comment, no section header, not empty.
    const QByteArray line = trimmed(e.value.constData(), e.value.constData() + e.value.size());
    return !line.isEmpty() && !line.contains('=') && line[0] != ';'
        && !(line.size() >= 2 && line[0] == '[' && line[line.size() - 1] == ']');
}

// Index of the last entry of that name in a section, or -1.
qsizetype findEntry(const IniDocument::Section& section, const QByteArray& key)
{
    for (qsizetype i = section.entries.size() - 1; i >= 0; --i) {
        const IniDocument::Entry& e = section.entries[i];
        if (e.hasEquals && sameName(e.name, key))
            return i;
    }
    return -1;
}

}  // namespace

std::optional<qint32> iniToInt(const QByteArray& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > qint64(1) << 32)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

IniDocument IniDocument::parse(const QByteArray& text)
{
    IniDocument doc;
    // Hold the text itself: a view of someone else's bytes is copied once.
    doc.m_text = owned(text);
    const char* p = doc.m_text.constData();
    qsizetype n = doc.m_text.size();
    if (const void* nul = std::memchr(p, 0, size_t(n)))
        n = static_cast<const char*>(nul) - p;  // a NUL byte ends the text
    const char* const end = p + n;
    p = inilines::afterByteOrderMark(p, end);
    Section* current = nullptr;
    inilines::Lines lines(p, end);
    inilines::Line line{};
    while (lines.next(line)) {
        const char* const b = line.begin;
        const char* const e = line.end;
        if (inilines::isHeader(line)) {
            current = &doc.appendSectionView(trimmed(b + 1, e - 1));
            continue;
        }
        if (!current)
            continue;
        if (const void* eq = std::memchr(b, '=', size_t(e - b))) {
            const char* at = static_cast<const char*>(eq);
            current->entries.append(Entry{trimmed(b, at), trimmed(at + 1, e), true});
        } else {
            current->entries.append(Entry{QByteArray(), QByteArray::fromRawData(b, e - b), false});
        }
    }
    return doc;
}

QByteArray IniDocument::serialize() const
{
    qsizetype size = 0;
    for (const Section& s : m_sections) {
        size += s.name.size() + 4 + 2;
        for (const Entry& e : s.entries)
            size += e.name.size() + e.value.size() + 3;
    }
    QByteArray out;
    out.reserve(size);
    for (const Section& s : m_sections) {
        if (holdsLineEnd(s.name))
            throw UnsafeText();
        out.append('[').append(s.name).append("]\r\n");
        for (const Entry& e : s.entries) {
            if (!safeEntry(e))
                throw UnsafeText();
            if (e.hasEquals)
                out.append(e.name).append('=');
            out.append(e.value).append("\r\n");
        }
        out.append("\r\n");
    }
    return out;
}

qsizetype IniDocument::findSection(const QByteArray& name) const { return m_lastByName.value(upperKey(name), -1); }

bool IniDocument::hasKey(const QByteArray& section, const QByteArray& key) const
{
    const qsizetype s = findSection(section);
    return s >= 0 && findEntry(m_sections[s], key) >= 0;
}

const QByteArray* IniDocument::findValue(qsizetype sectionIndex, const QByteArray& key) const
{
    if (sectionIndex < 0 || sectionIndex >= m_sections.size())
        return nullptr;
    const Section& s = m_sections[sectionIndex];
    const qsizetype e = findEntry(s, key);
    return e < 0 ? nullptr : &s.entries[e].value;
}

std::optional<QByteArray> IniDocument::valueAt(qsizetype sectionIndex, const QByteArray& key) const
{
    const QByteArray* v = findValue(sectionIndex, key);
    if (!v)
        return std::nullopt;
    return QByteArray(v->constData(), v->size());
}

std::optional<QByteArray> IniDocument::value(const QByteArray& section, const QByteArray& key) const
{
    return valueAt(findSection(section), key);
}

QString IniDocument::readString(const QByteArray& section, const QByteArray& key, const QString& fallback) const
{
    const auto v = value(section, key);
    return v ? codepage::toUnicode(*v) : fallback;
}

bool IniDocument::readBool(const QByteArray& section, const QByteArray& key, bool fallback) const
{
    const auto v = value(section, key);
    if (!v)
        return fallback;
    const auto number = iniToInt(*v);
    return number ? *number != 0 : fallback;
}

void IniDocument::setValue(const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    const qsizetype s = findSection(section);
    Section& target = s >= 0 ? m_sections[s] : appendSection(section);
    const qsizetype e = findEntry(target, key);
    if (e >= 0)
        target.entries[e].value = owned(value);
    else
        target.entries.append(Entry{owned(key), owned(value), true});
}

void IniDocument::writeString(const QByteArray& section, const QByteArray& key, const QString& value)
{
    setValue(section, key, codepage::fromUnicode(value));
}

IniDocument::Section& IniDocument::appendSection(const QByteArray& name) { return appendSectionView(owned(name)); }

IniDocument::Section& IniDocument::appendSectionView(const QByteArray& name)
{
    m_sections.append(Section{name, {}});
    m_lastByName.insert(upperKey(name), m_sections.size() - 1);
    return m_sections.last();
}

namespace inifile {

IniDocument read(const QString& path)
{
    const std::optional<QByteArray> bytes = regularfile::read(path);
    return bytes ? IniDocument::parse(*bytes) : IniDocument();
}

FileError unsafeTextError(const QString& path)
{
    return FileError(QDir::toNativeSeparators(path),
                     QStringLiteral("Текст содержит перевод строки или другой недопустимый символ; "
                                    "файл не изменён."));
}

void write(const QString& path, const IniDocument& doc, std::optional<regularfile::Stamp>* written)
{
    QByteArray bytes;
    try {
        bytes = doc.serialize();
    } catch (const IniDocument::UnsafeText&) {
        // Whoever asked: a line break inside a value would add sections or entries that
        // mask real ones, so nothing is written at all.
        throw unsafeTextError(path);
    }
    writeBytes(path, bytes, written);
}

namespace {

FileError writeError(const QString& path, int error)
{
    return FileError(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error)));
}

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    int close()
    {
        const int result = m_fd >= 0 ? platform::close(m_fd) : 0;
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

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
    const QString stem = regularfile::fromNativeName(fileName);
    const QString fitted = filenames::fitted(stem, QString::fromLatin1(ending));
    return folder + regularfile::nativeName(fitted);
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

}  // namespace

namespace {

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

}  // namespace

namespace {

std::function<void(const QByteArray&)>& replaceSeam()
{
    static std::function<void(const QByteArray&)> seam;
    return seam;
}

// The stamp the path bears now, when it is the file just put there (`ours`, of `size`
// bytes); nullopt when that can't be told for sure.
std::optional<regularfile::Stamp> stampIfOurs(const QString& path, const regularfile::Stamp& ours, qint64 size)
{
    const std::optional<regularfile::Stamp> now = regularfile::stampOf(path);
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

void writeBytes(const QString& path, const QByteArray& bytes, std::optional<regularfile::Stamp>* written,
                const BeforeReplace& beforeReplace)
{
    writeStreamed(
        path, [&bytes](const Sink& sink) { sink(bytes); }, written, beforeReplace);
}

void writeStreamed(const QString& path, const std::function<void(const Sink& sink)>& produce,
                   std::optional<regularfile::Stamp>* written, const BeforeReplace& beforeReplace)
{
    if (written)
        written->reset();
    // The old file stays whole until the new one is completely on disk: the new content
    // goes into a file without a name in the same folder, is synced, given a temporary
    // name and moved over the old one in one step. A kill before the move leaves the old
    // file and at most that temporary file, which no listing takes for a group.
    const QByteArray target = finalTarget(regularfile::nativeName(path));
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
    Descriptor file(fd);
    const auto discard = [&] {
        file.close();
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
    const std::optional<regularfile::Stamp> ours = regularfile::stampOf(fd);
    if (unnamed) {
        if (const int linkError = nameUnnamed(fd, folder, fileName, temporary))
            throw fail(linkError);
    }
    if (file.close() != 0)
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

}  // namespace inifile
