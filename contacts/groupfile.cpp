#include "contacts/groupfile.h"

#include "base/codepage.h"
#include "base/inidocument.h"
#include "contacts/csvimport.h"

#include <QDir>

namespace {

std::function<void(const QString&)>& beforeReplaceSeam()
{
    static std::function<void(const QString&)> seam;
    return seam;
}

// A value as the file keeps it, in Windows-1251; one holding a line break or NUL would add
// sections or entries that mask real ones, so nothing is written at all.
QByteArray safeValue(const QString& path, const QString& value)
{
    QByteArray bytes = codepage::fromUnicode(value);
    if (grouptext::holdsLineEnd(bytes))
        throw inifile::unsafeTextError(path);
    return bytes;
}

// How many rows the load's write of the ticks takes in: those up to the last ticked one.
qsizetype rowsUpToLastTicked(const QList<grouptext::Place>& places)
{
    for (qsizetype i = places.size() - 1; i >= 0; --i) {
        if (places[i].checked)
            return i + 1;
    }
    return 0;
}

}  // namespace

StaleGroupFile::StaleGroupFile(const QString& path)
    : FileError(QDir::toNativeSeparators(path), QStringLiteral("Файл группы изменён другой программой."))
{}

void GroupFile::setBeforeReplaceSeam(std::function<void(const QString& path)> seam)
{
    beforeReplaceSeam() = std::move(seam);
}

void GroupFile::writeOver(const QString& path, const QByteArray& bytes, const std::optional<fileio::Stamp>& expected,
                          std::optional<fileio::Stamp>* written)
{
    fileio::saveAtomically(path, bytes, written, [&path, &expected] {
        if (beforeReplaceSeam())
            beforeReplaceSeam()(path);
        // The last check: from here to the rename is the one window in which a change
        // made by another program is still replaced.
        const std::optional<fileio::Stamp> now = fileio::stampOf(path);
        if (!expected || now != expected)
            throw StaleGroupFile(path);
    });
}

void GroupFile::clear()
{
    m_group.clear();
    m_text.clear();
    m_rows.clear();
    m_stamp.reset();
    m_mayShareSections = false;
}

void GroupFile::hold(grouptext::Text text, const std::optional<fileio::Stamp>& stamp)
{
    m_text = std::move(text.bytes);
    m_rows = std::move(text.places);
    m_stamp = stamp;
    m_mayShareSections = false;
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).section != row) {
            m_mayShareSections = true;
            break;
        }
    }
}

void GroupFile::load(const QString& group)
{
    clear();
    const QString target = m_folder->pathOf(group);
    fileio::Stamp read;
    const std::optional<QByteArray> raw = fileio::read(target, fileio::kNoLimit, &read);
    if (!raw) {
        m_group = group;  // a missing file is an empty group
        return;
    }
    grouptext::Text text = grouptext::read(*raw);
    if (text.tooLong)
        throw FileError(QDir::toNativeSeparators(target), grouptext::tooLongReason());
    std::optional<fileio::Stamp> stamp = read;
    // With every tick written the file would stay as it is: so it would with fewer.
    const qsizetype ticks = rowsUpToLastTicked(text.places);
    if (ticks > 0 && !text.asRead) {
        const QByteArray back = grouptext::ticksWritten(*raw, ticks);
        if (back != *raw) {
            try {
                std::optional<fileio::Stamp> written;
                writeOver(target, back, read, &written);
                stamp = written;
            } catch (const FileError&) {
                // The file holds these ticks already; nothing of the user's is lost. A file
                // changed meanwhile is read again at the next change (its stamp differs).
            }
        }
    }
    hold(std::move(text), stamp);
    m_group = group;
}

void GroupFile::holdEmpty(const QString& group, const std::optional<fileio::Stamp>& stamp)
{
    clear();
    m_group = group;
    m_stamp = stamp;
}

void GroupFile::renamed(const QString& group, bool asHeld)
{
    m_group = group;
    // The move changes the file's stamp, not what it holds.
    if (asHeld)
        m_stamp = fileio::stampOf(path());
}

QByteArray GroupFile::phoneBytes(qsizetype row) const
{
    const grouptext::Place& p = m_rows.at(row);
    return QByteArray::fromRawData(m_text.constData() + p.phoneAt, p.phoneLen);
}

QByteArray GroupFile::fioBytes(qsizetype row) const
{
    const grouptext::Place& p = m_rows.at(row);
    return QByteArray::fromRawData(m_text.constData() + p.fioAt, p.fioLen);
}

QString GroupFile::phone(qsizetype row) const { return codepage::toUnicode(phoneBytes(row)); }

QString GroupFile::fio(qsizetype row) const { return codepage::toUnicode(fioBytes(row)); }

void GroupFile::putTick(qsizetype row, bool ticked)
{
    grouptext::Place& p = m_rows[row];
    p.checked = ticked;
    if (p.tickAt >= 0)
        m_text.data()[p.tickAt] = ticked ? '1' : '0';
}

void GroupFile::saveTicks()
{
    if (m_group.isEmpty())
        return;
    const QString target = path();
    // Only the file held is written over: something else in its place (a folder, a FIFO)
    // is refused for the reason a read of it gives.
    if (fileio::stampOf(target) != m_stamp && !fileio::isRegular(target))
        fileio::read(target);
    // The held bytes are the file's with every row's tick set: they are the write.
    std::optional<fileio::Stamp> written;
    writeOver(target, m_text, m_stamp, &written);
    m_stamp = written;
}

void GroupFile::saveAndHold(const QString& group, const QByteArray& bytes, const std::optional<fileio::Stamp>& expected)
{
    std::optional<fileio::Stamp> written;
    writeOver(m_folder->pathOf(group), bytes, expected, &written);
    if (group != m_group)
        return;
    grouptext::Text text = grouptext::read(bytes);
    if (text.tooLong) {
        // Rows can't show it: the held rows stay, and the next change reads the file
        // again (and refuses it).
        m_stamp.reset();
        return;
    }
    hold(std::move(text), written);
}

QByteArray GroupFile::readAsHeld(const QString& target, std::optional<fileio::Stamp>* stamp) const
{
    // The file's own bytes (the held ones have every tick written in), read only while it
    // is the file held: what the change is made to is what was checked.
    fileio::Stamp read;
    const std::optional<QByteArray> raw = fileio::read(target, fileio::kNoLimit, &read);
    if (!raw)
        throw StaleGroupFile(target);  // moved or removed: never made again
    if (target == path() && (!m_stamp || read != *m_stamp))
        throw StaleGroupFile(target);
    *stamp = read;
    return *raw;
}

bool GroupFile::edit(int section, const QString& phone, const QString& fio)
{
    if (m_group.isEmpty())
        return false;
    const QString target = path();
    std::optional<fileio::Stamp> stamp;
    const QByteArray raw = readAsHeld(target, &stamp);
    const grouptext::Change change = grouptext::edited(raw, section, safeValue(target, phone), safeValue(target, fio));
    if (!change.made)
        return false;
    saveAndHold(m_group, change.bytes, stamp);
    return true;
}

void GroupFile::append(const QString& group, const QString& phone, const QString& fio)
{
    const QString target = m_folder->pathOf(group);
    // A group whose list is not held is written over only while it is the file read here.
    std::optional<fileio::Stamp> stamp;
    const QByteArray raw = readAsHeld(target, &stamp);
    const grouptext::Change change = grouptext::appended(raw, safeValue(target, phone), safeValue(target, fio));
    if (change.tooLong)
        throw FileError(QDir::toNativeSeparators(target), grouptext::tooLongReason());
    saveAndHold(group, change.bytes, stamp);
}

void GroupFile::removeRows(const QList<int>& rows)
{
    qsizetype kept = 0;
    qsizetype next = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (next < rows.size() && rows[next] == i) {
            ++next;
            continue;
        }
        m_rows[kept++] = m_rows[i];
    }
    m_rows.resize(kept);
    m_rows.squeeze();
}

void GroupFile::rewrite(const csvimport::ImportedContacts* added)
{
    const qsizetype old = m_rows.size();
    writeRows(old + (added ? added->size() : 0), [&](qsizetype row) {
        if (row >= old)
            return grouptext::Values{added->phone(row - old), added->fio(row - old), added->ticked(row - old), true};
        return grouptext::Values{phoneBytes(row), fioBytes(row), m_rows.at(row).checked, true};
    });
}

void GroupFile::rewriteInOrder(const QList<qsizetype>& order, const QList<grouptext::Values>& inserted)
{
    writeRows(order.size(), [&](qsizetype i) {
        const qsizetype from = order.at(i);
        if (from < 0)
            return inserted.at(-1 - from);
        return grouptext::Values{phoneBytes(from), fioBytes(from), m_rows.at(from).checked, true};
    });
}

void GroupFile::writeRows(qsizetype total, const std::function<grouptext::Values(qsizetype)>& at)
{
    const QString target = path();
    QByteArray text;
    QList<grouptext::Place> places;
    // Neither the imported values nor those read from the file's lines hold a line break.
    const bool safe = grouptext::rewritten(total, at, &text, &places);
    if (!safe)
        throw inifile::unsafeTextError(target);
    std::optional<fileio::Stamp> written;
    writeOver(target, text, m_stamp, &written);
    // The file holds them: now the rows. Row i stands for section i of the bytes written.
    m_text = std::move(text);
    m_rows = std::move(places);
    m_stamp = written;
    m_mayShareSections = false;
}
