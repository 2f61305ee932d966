#include "contacts/groupfiles.h"

#include "base/codepage.h"
#include "base/fileio.h"
#include "base/inidocument.h"
#include "base/platform.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>

#include <cerrno>

namespace {

const QString kExtension = QStringLiteral(".dat");

// Group names match regardless of letter case (Latin and Cyrillic alike), as names do on
// the systems the group files come from.
QString nameKey(const QString& group) { return group.toUpper(); }

FileError errorFor(const QString& path, int error) { return FileError(QDir::toNativeSeparators(path), error); }

// One "*.dat" entry of the contacts folder (of any kind), letter case aside.
struct Entry {
    QString group;  // the name less ".dat", as the user sees it
    QString path;   // the entry's own path (its name's bytes kept: fileio::nativeName)
};

// The ".dat" entries of the folder, each read by its name's bytes: UTF-8 where they are
// UTF-8, otherwise Windows-1251 (as names from Windows archives are), so every file is
// listed and reached by its real name.
QList<Entry> datEntries(const QString& folder)
{
    QList<Entry> entries;
    for (const QByteArray& name : platform::folderEntries(fileio::nativeName(folder))) {
        if (name.size() < 4 || name.right(4).toLower() != ".dat")
            continue;
        const QByteArray stem = name.left(name.size() - 4);
        const QString path = fileio::fromNativeName(fileio::nativeName(folder) + name);
        QString group = QString::fromUtf8(stem);
        if (fileio::nativeName(group) != stem)
            group = codepage::toUnicode(stem);  // not UTF-8
        entries.append({group, path});
    }
    return entries;
}

}  // namespace

GroupFiles::GroupFiles(QString contactsFolder)
    : m_folder(std::move(contactsFolder))
{}

QString GroupFiles::pathOf(const QString& group) const
{
    QString path = m_folder + group + kExtension;
    if (fileio::exists(path))
        return path;
    // A file whose name is not UTF-8 is listed by the name read as Windows-1251.
    if (const auto found = m_namedOtherwise.constFind(group); found != m_namedOtherwise.cend()) {
        if (fileio::exists(found.value()))
            return found.value();
    }
    // A file from a Windows machine may end in ".DAT" or ".Dat": it is the same group.
    for (int letters = 1; letters < 8; ++letters) {
        QString ext = kExtension;
        for (int i = 0; i < 3; ++i) {
            if (letters & (1 << i))
                ext[i + 1] = ext[i + 1].toUpper();
        }
        QString variant = m_folder + group + ext;
        if (fileio::exists(variant))
            return variant;
    }
    return path;
}

QStringList GroupFiles::discover() const
{
    // Group files come from Windows machines, where "*.dat" ignores letter case; the
    // listing is in name order, as Windows gives it.
    QList<Entry> entries = datEntries(m_folder);
    // In file name order regardless of letter case, as Windows lists them.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int order = (a.group + kExtension).compare(b.group + kExtension, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.path < b.path;
    });
    QStringList names;
    QSet<QString> seen;
    m_namedOtherwise.clear();
    for (const Entry& entry : std::as_const(entries)) {
        const QString& name = entry.group;
        // Judged without opening: a FIFO would block and a device would never end.
        if (name.isEmpty() || !fileio::isRegular(entry.path))
            continue;
        const QString key = nameKey(name);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        names.append(name);
        if (entry.path != m_folder + name + kExtension)
            m_namedOtherwise.insert(name, entry.path);
    }
    return names;
}

bool GroupFiles::nameTaken(const QString& group, const QString& exceptFile) const
{
    const QString key = nameKey(group);
    const QList<Entry> entries = datEntries(m_folder);
    return std::any_of(entries.cbegin(), entries.cend(), [&](const Entry& entry) {
        return entry.path.mid(m_folder.size()) != exceptFile && nameKey(entry.group) == key;
    });
}

void GroupFiles::ensureFolder() const
{
    if (QFileInfo(m_folder).isDir())
        return;
    if (platform::makeFolder(QFile::encodeName(m_folder)) != 0) {
        const int error = errno;
        // EEXIST is fine only when a folder appeared meanwhile; a file of that name is no folder.
        if (error != EEXIST)
            throw errorFor(m_folder, error);
        if (!QFileInfo(m_folder).isDir())
            throw errorFor(m_folder, ENOTDIR);
    }
}

void GroupFiles::create(const QString& group) const
{
    const QString path = pathOf(group);
    // Made only new: an existing file is never opened, let alone emptied.
    const int fd = platform::createNew(fileio::nativeName(path), platform::kNewFile);
    if (fd < 0)
        throw errorFor(path, errno);
    platform::close(fd);
}

void GroupFiles::rename(const QString& from, const QString& to) const
{
    const QString target = pathOf(to);
    if (platform::renameNoReplace(fileio::nativeName(pathOf(from)), fileio::nativeName(target)) != 0)
        throw errorFor(target, errno);
    m_namedOtherwise.remove(from);
}

void GroupFiles::remove(const QString& group) const
{
    const QString path = pathOf(group);
    if (platform::remove(fileio::nativeName(path)) != 0)
        throw errorFor(path, errno);
}
