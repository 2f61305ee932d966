#include "contacts/groupfiles.h"

#include "contacts/codepage.h"
#include "contacts/inidocument.h"
#include "contacts/regularfile.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace {

const QByteArray kTelefon = QByteArrayLiteral("Telefon");
const QByteArray kFio = QByteArrayLiteral("Fio");
const QByteArray kChecked = QByteArrayLiteral("Checked");
const QString kExtension = QStringLiteral(".dat");

// Group names match regardless of letter case (Latin and Cyrillic alike), as names do on
// the systems the group files come from.
QString nameKey(const QString& group) { return group.toUpper(); }

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

FileError errorFor(const QString& path, int error)
{
    return FileError(QDir::toNativeSeparators(path), systemReason(error));
}

// Moves a file without ever replacing an existing one.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
    if (::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), kNoReplace) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // File systems without renameat2: a hard link fails when the target exists.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    if (::unlink(from.constData()) != 0) {
        const int error = errno;
        ::unlink(to.constData());
        return error;
    }
    return 0;
}

}  // namespace

GroupFiles::GroupFiles(QString contactsFolder)
    : m_folder(std::move(contactsFolder))
{}

QString GroupFiles::pathOf(const QString& group) const
{
    const QString path = m_folder + group + kExtension;
    if (QFileInfo::exists(path))
        return path;
    // A file from a Windows machine may end in ".DAT" or ".Dat": it is the same group.
    for (int letters = 1; letters < 8; ++letters) {
        QString ext = kExtension;
        for (int i = 0; i < 3; ++i) {
            if (letters & (1 << i))
                ext[i + 1] = ext[i + 1].toUpper();
        }
        const QString variant = m_folder + group + ext;
        if (QFileInfo::exists(variant))
            return variant;
    }
    return path;
}

QStringList GroupFiles::discover() const
{
    // Group files come from Windows machines, where "*.dat" ignores letter case; the
    // listing is in name order, as Windows gives it.
    const QDir dir(m_folder);
    const QFileInfoList entries = dir.entryInfoList(
        {QStringLiteral("*.dat")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    QStringList names;
    QSet<QString> seen;
    for (const QFileInfo& entry : entries) {
        const QString fileName = entry.fileName();
        const QString name = fileName.left(fileName.size() - kExtension.size());
        // Judged without opening: a FIFO would block and a device would never end.
        if (name.isEmpty() || !regularfile::isRegular(entry.filePath()))
            continue;
        const QString key = nameKey(name);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        names.append(name);
    }
    return names;
}

bool GroupFiles::nameTaken(const QString& group, const QString& exceptFile) const
{
    const QStringList names = QDir(m_folder).entryList(
        {QStringLiteral("*.dat")}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QString key = nameKey(group);
    for (const QString& fileName : names) {
        if (fileName != exceptFile && nameKey(fileName.left(fileName.size() - kExtension.size())) == key)
            return true;
    }
    return false;
}

void GroupFiles::ensureFolder() const
{
    if (QFileInfo(m_folder).isDir())
        return;
    if (::mkdir(QFile::encodeName(m_folder).constData(), 0777) != 0) {
        const int error = errno;
        // EEXIST is fine only when a folder appeared meanwhile; a file of that name is no folder.
        if (error != EEXIST)
            throw errorFor(m_folder, error);
        if (!QFileInfo(m_folder).isDir())
            throw errorFor(m_folder, ENOTDIR);
    }
}

ContactList GroupFiles::load(const QString& group) const
{
    const IniDocument doc = inifile::read(pathOf(group));
    const auto& sections = doc.sections();
    ContactList contacts;
    contacts.reserve(sections.size());
    for (qsizetype i = 0; i < sections.size(); ++i) {
        // A repeated section name shows the values of the last section of that name.
        const qsizetype s = doc.findSection(sections[i].name);
        Contact c;
        c.section = int(s);
        if (const QByteArray* v = doc.findValue(s, kTelefon))
            c.phone = codepage::toUnicode(*v);
        if (const QByteArray* v = doc.findValue(s, kFio))
            c.fio = codepage::toUnicode(*v);
        if (const QByteArray* v = doc.findValue(s, kChecked)) {
            const auto number = iniToInt(*v);
            c.checked = number && *number != 0;
        }
        contacts.append(std::move(c));
    }
    return contacts;
}

grouptext::Text GroupFiles::loadText(const QString& group, std::optional<regularfile::Stamp>* stamp) const
{
    stamp->reset();
    const QString path = pathOf(group);
    regularfile::Stamp read;
    const std::optional<QByteArray> raw = regularfile::read(path, regularfile::kNoLimit, &read);
    if (!raw)
        return {};
    grouptext::Text text = grouptext::read(*raw);
    qsizetype lastTicked = -1;
    for (qsizetype i = text.places.size() - 1; i >= 0; --i) {
        if (text.places[i].checked) {
            lastTicked = i;
            break;
        }
    }
    // With every tick written the file would stay as it is: so it would with fewer.
    if (lastTicked < 0 || text.asRead) {
        *stamp = read;
        return text;
    }
    const QByteArray back = grouptext::ticksWritten(*raw, lastTicked + 1);
    if (back == *raw) {
        *stamp = read;
        return text;
    }
    try {
        inifile::writeBytes(path, back, stamp);
    } catch (const FileError&) {
        // The file holds these ticks already; nothing of the user's is lost.
    }
    return text;
}

void GroupFiles::writeTicks(const QString& group, qsizetype count,
                            const std::function<std::pair<int, bool>(qsizetype)>& tickOf) const
{
    const QString path = pathOf(group);
    IniDocument doc = inifile::read(path);
    // Each contact's tick goes to the section it shows. A contact whose section the file
    // no longer holds (or never held) is skipped: a tick never creates a section.
    const qsizetype sections = doc.sectionCount();
    for (qsizetype i = 0; i < count; ++i) {
        const auto [section, ticked] = tickOf(i);
        if (section >= 0 && section < sections)
            doc.writeBoolAt(section, kChecked, ticked);
    }
    inifile::write(path, doc);
}

void GroupFiles::writeTicks(const QString& group, const ContactList& contacts, qsizetype count) const
{
    if (count < 0 || count > contacts.size())
        count = contacts.size();
    writeTicks(group, count, [&contacts](qsizetype i) {
        return std::pair<int, bool>(contacts[i].section, contacts[i].checked);
    });
}

void GroupFiles::rewrite(const QString& group, const ContactList& contacts) const
{
    const QString path = pathOf(group);
    QByteArray text;
    const bool safe = grouptext::rewritten(contacts.size(), [&contacts](qsizetype i) {
        const Contact& c = contacts[i];
        return grouptext::Values{codepage::fromUnicode(c.phone), codepage::fromUnicode(c.fio), c.checked};
    }, &text);
    // A line break inside a value would add sections or entries that mask real ones, so
    // nothing is written at all.
    if (!safe)
        throw inifile::unsafeTextError(path);
    inifile::writeBytes(path, text);
}

int GroupFiles::append(const QString& group, const QString& phone, const QString& fio) const
{
    const QString path = pathOf(group);
    IniDocument doc = inifile::read(path);
    // The greatest decimal section number plus one; names that are not numbers don't
    // count, and the result never names a section that exists.
    qulonglong next = 1;
    for (const auto& section : doc.sections()) {
        bool ok = false;
        const qulonglong number = section.name.toULongLong(&ok, 10);
        if (ok && number < std::numeric_limits<qulonglong>::max() && number + 1 > next && !section.name.startsWith('+'))
            next = number + 1;
    }
    while (doc.hasSection(QByteArray::number(next)))
        ++next;
    auto& entries = doc.appendSection(QByteArray::number(next)).entries;
    entries.append({kTelefon, codepage::fromUnicode(phone), true});
    entries.append({kFio, codepage::fromUnicode(fio), true});
    inifile::write(path, doc);
    return int(doc.sectionCount() - 1);
}

bool GroupFiles::update(const QString& group, qsizetype position, const QString& phone, const QString& fio) const
{
    const QString path = pathOf(group);
    IniDocument doc = inifile::read(path);
    if (position < 0 || position >= doc.sectionCount())
        return false;
    const QByteArray name = doc.sections()[position].name;
    doc.writeString(name, kFio, fio);
    doc.writeString(name, kTelefon, phone);
    inifile::write(path, doc);
    return true;
}

void GroupFiles::create(const QString& group) const
{
    const QString path = pathOf(group);
    QFile file(path);
    // NewOnly: an existing file is never opened, let alone emptied.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw FileError(QDir::toNativeSeparators(path), file.errorString());
}

void GroupFiles::rename(const QString& from, const QString& to) const
{
    const QString target = pathOf(to);
    if (const int error = renameNoReplace(QFile::encodeName(pathOf(from)), QFile::encodeName(target)))
        throw errorFor(target, error);
}

void GroupFiles::remove(const QString& group) const
{
    const QString path = pathOf(group);
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        throw errorFor(path, errno);
}
