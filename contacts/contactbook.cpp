#include "contacts/contactbook.h"

#include "base/codepage.h"
#include "base/inidocument.h"
#include "contacts/phonekey.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Whether anything, even a dangling link, bears that path.
bool pathTaken(const QString& path) { return regularfile::exists(path); }

QString changedText(GroupChanged::Kind kind, const QString& group)
{
    if (kind == GroupChanged::Kind::Gone)
        return QStringLiteral(
                   "Файл группы \"%1\" не найден: его переместили или удалили. "
                   "Список групп обновлён.")
            .arg(group);
    return QStringLiteral(
               "Группа \"%1\" изменена другой программой. Список контактов обновлён: "
               "повторите действие.")
        .arg(group);
}

}  // namespace

GroupChanged::GroupChanged(Kind kind, const QString& group, const QString& path)
    : FileError(QDir::toNativeSeparators(path), changedText(kind, group))
    , m_kind(kind)
{}

ContactBook::ContactBook(const QString& contactsFolder, QObject* parent)
    : QObject(parent)
    , m_files(contactsFolder)
{}

void ContactBook::startUp()
{
    m_groups = m_files.discover();
    m_selected = m_groups.isEmpty() ? -1 : 0;
    Q_EMIT groupsReset();
    load(true);
}

void ContactBook::select(int index) { m_selected = (index >= 0 && index < m_groups.size()) ? index : -1; }

void ContactBook::load(bool fallbackAllowed, bool quiet)
{
    if (m_groups.isEmpty())
        return;
    // The old rows go before the file is read: never both lists in memory at once.
    Q_EMIT contactsAboutToBeReset();
    forgetRows();
    m_shownGroup.clear();
    bool failed = false;
    const QString group = selectedGroup();
    if (group.isEmpty()) {
        failed = true;
    } else {
        try {
            grouptext::Text text = m_files.loadText(group, &m_textStamp, &m_fileStamp);
            m_text = std::move(text.bytes);
            m_rows = std::move(text.places);
            m_status.fill(Status::NotProcessed, m_rows.size());
            qsizetype row = 0;
            for (const grouptext::Place& p : std::as_const(m_rows)) {
                m_ticked += p.checked ? 1 : 0;
                if (p.section != row)
                    m_mayShareSections = true;
                ++row;
            }
            m_shownGroup = group;
        } catch (const FileError& e) {
            forgetRows();
            failed = true;
            // A file that can't be read is said so; what is no file at all (a folder, a
            // FIFO in its place) is no group, as the listing has it.
            if (!quiet && regularfile::isRegular(m_files.pathOf(group)))
                Q_EMIT loadRefused(e.path(), e.reason());
        }
    }
    Q_EMIT contactsReset();
    if (failed && fallbackAllowed && !m_groups.isEmpty()) {
        m_selected = 0;
        Q_EMIT selectionChanged(0);
        load(false, quiet);
    }
}

QByteArray ContactBook::phoneBytes(const grouptext::Place& row) const
{
    if (row.phoneLen < 0)
        return codepage::fromUnicode(m_added.at(row.phoneAt));
    return QByteArray::fromRawData(m_text.constData() + row.phoneAt, row.phoneLen);
}

QByteArray ContactBook::fioBytes(const grouptext::Place& row) const
{
    if (row.phoneLen < 0)
        return codepage::fromUnicode(m_added.at(row.fioAt));
    return QByteArray::fromRawData(m_text.constData() + row.fioAt, row.fioLen);
}

QString ContactBook::phone(qsizetype row) const
{
    const grouptext::Place& p = m_rows.at(row);
    return p.phoneLen < 0 ? m_added.at(p.phoneAt) : codepage::toUnicode(phoneBytes(p));
}

QString ContactBook::fio(qsizetype row) const
{
    const grouptext::Place& p = m_rows.at(row);
    return p.phoneLen < 0 ? m_added.at(p.fioAt) : codepage::toUnicode(fioBytes(p));
}

Contact ContactBook::contact(qsizetype row) const
{
    const grouptext::Place& p = m_rows.at(row);
    return Contact{phone(row), fio(row), p.checked, p.section};
}

qsizetype ContactBook::rowOfNumber(const QString& phone, qsizetype exceptRow) const
{
    const QString key = phonekey::key(phone);
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        const grouptext::Place& p = m_rows.at(row);
        if (row == exceptRow)
            continue;
        // The same text is found in the bytes, without making a string.
        if (p.phoneLen < 0 ? m_added.at(p.phoneAt) == phone
                           : codepage::reads(m_text.constData() + p.phoneAt, p.phoneLen, phone))
            return row;
        // A phone of separators only equals only itself.
        if (!key.isEmpty() && phonekey::key(this->phone(row)) == key)
            return row;
    }
    return -1;
}

ContactList ContactBook::contacts() const
{
    ContactList list;
    list.reserve(m_rows.size());
    for (qsizetype row = 0; row < m_rows.size(); ++row)
        list.append(contact(row));
    return list;
}

void ContactBook::forgetRows()
{
    m_text.clear();
    m_rows.clear();
    m_added.clear();
    m_status.clear();
    m_textStamp.reset();
    m_fileStamp.reset();
    m_ticked = 0;
    m_mayShareSections = false;
}

void ContactBook::clearContacts()
{
    Q_EMIT contactsAboutToBeReset();
    forgetRows();
    Q_EMIT contactsReset();
}

void ContactBook::appendContacts(const ContactList& contacts)
{
    if (contacts.isEmpty())
        return;
    // The file no longer is what the text stands for: the next tick reads it afresh.
    m_textStamp.reset();
    const auto first = int(m_rows.size());
    Q_EMIT contactsAboutToBeAppended(first, first + int(contacts.size()) - 1);
    m_rows.reserve(m_rows.size() + contacts.size());
    m_status.reserve(m_rows.size() + contacts.size());
    qsizetype row = first;
    for (const Contact& c : contacts) {
        grouptext::Place p;
        p.phoneLen = -1;
        p.phoneAt = m_added.size();
        m_added.append(c.phone);
        p.fioAt = m_added.size();
        m_added.append(c.fio);
        p.section = c.section;
        p.checked = c.checked;
        m_rows.append(p);
        m_status.append(Status::NotProcessed);
        m_ticked += c.checked ? 1 : 0;
        if (c.section >= 0 && c.section != row)
            m_mayShareSections = true;
        ++row;
    }
    Q_EMIT contactsAppended();
}

void ContactBook::restoreFromFile()
{
    // The list goes back to what the file holds before the user reads the warning, so
    // that no later command works on rows the file doesn't have.
    if (!m_shownGroup.isEmpty())
        load(false, true);
}

bool ContactBook::relist()
{
    const QString selected = selectedGroup();
    const QStringList names = m_files.discover();
    if (names == m_groups)
        return false;
    m_groups = names;
    // No selection stays none.
    const bool lost = !selected.isEmpty() && !m_groups.contains(selected);
    m_selected = int(m_groups.indexOf(selected));
    if (lost && !m_groups.isEmpty())
        m_selected = 0;
    Q_EMIT groupsReset();
    return lost;
}

bool ContactBook::refresh()
{
    const bool lost = relist();
    if (m_groups.isEmpty()) {
        if (m_shownGroup.isEmpty() && m_rows.isEmpty())
            return false;
        clearContacts();
        m_shownGroup.clear();
        return true;
    }
    if (!lost) {
        // A group whose load failed is tried again when the user asks for it, and a list
        // that stands for another group than the selected one waits for the user too.
        if (m_shownGroup.isEmpty() || m_shownGroup != selectedGroup())
            return false;
        if (regularfile::stampOf(m_files.pathOf(m_shownGroup)) == m_fileStamp)
            return false;
    }
    load(true);
    return true;
}

void ContactBook::showWhatIsThere()
{
    relist();
    if (m_groups.isEmpty()) {
        clearContacts();
        m_shownGroup.clear();
    } else {
        load(true);
    }
}

void ContactBook::ensureCurrent(const QString& group)
{
    if (group.isEmpty())
        return;
    const QString path = m_files.pathOf(group);
    const std::optional<regularfile::Stamp> now = regularfile::stampOf(path);
    if (!now) {
        // Never written anew: the group lives on under its new name, or was deleted.
        showWhatIsThere();
        throw GroupChanged(GroupChanged::Kind::Gone, group, path);
    }
    // Something that is no file any more (a folder in its place) fails the write, which
    // says why.
    if (group == m_shownGroup && now != m_fileStamp && regularfile::isRegular(path)) {
        load(false);
        throw GroupChanged(GroupChanged::Kind::Changed, group, path);
    }
}

void ContactBook::putTick(grouptext::Place& row, bool ticked)
{
    row.checked = ticked;
    if (row.tickAt >= 0)
        m_text.data()[row.tickAt] = ticked ? '1' : '0';
}

void ContactBook::writeTicks()
{
    if (m_shownGroup.isEmpty())
        return;
    try {
        const QString path = m_files.pathOf(m_shownGroup);
        if (m_textStamp && regularfile::stampOf(path) == m_textStamp) {
            // The file is as the text stands for it: the text, its ticks set, is the write.
            inifile::writeBytes(path, m_text, &m_textStamp);
            m_fileStamp = m_textStamp;
        } else {
            // Changed since by an edit or an added contact here (another program's change
            // has been refused before): its sections are read afresh and each row's tick
            // goes to the section it shows.
            m_textStamp.reset();
            m_files.writeTicks(
                m_shownGroup, m_rows.size(),
                [this](qsizetype row) { return std::pair<int, bool>(m_rows.at(row).section, m_rows.at(row).checked); },
                &m_fileStamp);
        }
    } catch (const FileError&) {
        restoreFromFile();
        throw;
    }
}

void ContactBook::rewrite(const QString& group, const csvimport::ImportedContacts* added)
{
    // Also after the rows were changed here: what another program wrote meanwhile is
    // never overwritten by them.
    ensureCurrent(group);
    const QString path = m_files.pathOf(group);
    const qsizetype old = m_rows.size();
    const qsizetype total = old + (added ? added->size() : 0);
    QByteArray text;
    QList<grouptext::Place> places;
    std::optional<regularfile::Stamp> stamp;
    try {
        const bool safe = grouptext::rewritten(
            total,
            [&](qsizetype row) {
                // Imported values are Windows-1251 already; neither they nor values read
                // from the file's lines hold a line break.
                if (row >= old)
                    return grouptext::Values{added->phone(row - old), added->fio(row - old), false, true};
                const grouptext::Place& p = m_rows.at(row);
                return grouptext::Values{phoneBytes(p), fioBytes(p), p.checked, p.phoneLen >= 0};
            },
            &text, &places);
        // A line break inside a value would add sections or entries that mask real
        // ones, so nothing is written at all.
        if (!safe)
            throw inifile::unsafeTextError(path);
        inifile::writeBytes(path, text, &stamp);
    } catch (const FileError&) {
        restoreFromFile();
        throw;
    }
    // The file holds them: now the rows. Row i stands for section i of the bytes written.
    if (total > old)
        Q_EMIT contactsAboutToBeAppended(int(old), int(total) - 1);
    m_text = std::move(text);
    m_rows = std::move(places);
    m_added.clear();
    m_status.insert(old, total - old, Status::NotProcessed);
    m_textStamp = group == m_shownGroup ? stamp : std::nullopt;
    if (group == m_shownGroup)
        m_fileStamp = stamp;
    m_mayShareSections = false;
    if (total > old)
        Q_EMIT contactsAppended();
}

void ContactBook::setTick(qsizetype row, bool ticked)
{
    if (m_rows.at(row).checked == ticked)
        return;
    ensureCurrent(m_shownGroup);
    grouptext::Place& p = m_rows[row];
    putTick(p, ticked);
    m_ticked += ticked ? 1 : -1;
    Q_EMIT ticksChanged(int(row), int(row));
    if (m_mayShareSections && p.section >= 0) {
        // They show one section and so one tick; left apart, the write of the ticks
        // would put the other row's old tick over this one.
        const int section = p.section;
        for (qsizetype other = 0; other < m_rows.size(); ++other) {
            grouptext::Place& o = m_rows[other];
            if (other == row || o.section != section || o.checked == ticked)
                continue;
            putTick(o, ticked);
            m_ticked += ticked ? 1 : -1;
            Q_EMIT ticksChanged(int(other), int(other));
        }
    }
    writeTicks();
}

void ContactBook::setAllTicks(bool ticked)
{
    if (std::all_of(m_rows.cbegin(), m_rows.cend(),
                    [ticked](const grouptext::Place& p) { return p.checked == ticked; }))
        return;  // nothing changes, nothing written
    ensureCurrent(m_shownGroup);
    bool changed = false;
    for (grouptext::Place& p : m_rows) {
        if (p.checked != ticked) {
            putTick(p, ticked);
            changed = true;
        }
    }
    if (!changed)
        return;  // nothing changed, nothing written
    m_ticked = ticked ? m_rows.size() : 0;
    Q_EMIT ticksChanged(0, int(m_rows.size()) - 1);
    writeTicks();
}

void ContactBook::removeRows(QList<int> rows)
{
    ensureCurrent(m_shownGroup);
    if (!rows.isEmpty()) {
        std::sort(rows.begin(), rows.end());
        // One pass that keeps the survivors in order; a reset is far cheaper than one
        // removal signal per row when thousands of rows go.
        Q_EMIT contactsAboutToBeReset();
        qsizetype kept = 0;
        qsizetype next = 0;
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            if (next < rows.size() && rows[next] == i) {
                ++next;
                continue;
            }
            m_rows[kept] = m_rows[i];
            m_status[kept] = m_status[i];
            ++kept;
        }
        m_rows.resize(kept);
        m_status.resize(kept);
        m_rows.squeeze();
        m_status.squeeze();
        m_ticked = std::count_if(m_rows.cbegin(), m_rows.cend(), [](const grouptext::Place& p) { return p.checked; });
        Q_EMIT contactsReset();
    }
    if (!m_shownGroup.isEmpty())
        rewrite(m_shownGroup);
}

void ContactBook::deleteSelectedGroup()
{
    if (m_selected < 0)
        return;
    try {
        m_files.remove(selectedGroup());
    } catch (const FileError&) {
        // The group stays listed by the start-up loading below.
    }
    clearContacts();
    m_shownGroup.clear();
    startUp();
}

void ContactBook::addContact(const QString& phone, const QString& fio)
{
    // Without a selected group there is no file to write to, and a row must never
    // appear in the contact list without its section.
    if (m_selected < 0)
        return;
    const QString group = selectedGroup();
    ensureCurrent(group);
    // The section first: a row appears only when its contact is in the file.
    std::optional<regularfile::Stamp> written;
    const int section = m_files.append(group, phone, fio, &written);
    m_textStamp.reset();
    if (m_shownGroup == group) {
        m_fileStamp = written;
        appendContacts({Contact{phone, fio, false, section}});
    } else {
        // The list mirrors no file of this group (its load failed): load it afresh
        // rather than add a row beside contacts of another file.
        load(true);
    }
}

bool ContactBook::editContact(qsizetype row, const QString& phone, const QString& fio)
{
    if (m_selected < 0 || row < 0 || row >= m_rows.size())
        return false;
    // The section whose values the row shows (with a repeated section name, not the one
    // at the row's position).
    const int section = m_rows.at(row).section;
    if (section < 0)
        return false;
    const QString group = selectedGroup();
    ensureCurrent(group);
    // Whatever the outcome, the file may have changed under the held text.
    m_textStamp.reset();
    std::optional<regularfile::Stamp> written;
    if (!m_files.update(group, section, phone, fio, &written))
        return false;
    if (group == m_shownGroup)
        m_fileStamp = written;
    return true;
}

bool ContactBook::addGroup(const QString& name)
{
    // A file of that name that no group shows (it appeared meanwhile) belongs to
    // somebody: it is never emptied. One whose name differs in letter case only would
    // hide the new group at the next start, or be hidden by it.
    const QString path = m_files.pathOf(name);
    if (pathTaken(path) || m_files.nameTaken(name))
        return false;
    try {
        m_files.create(name);
    } catch (const FileError&) {
        if (pathTaken(path))
            return false;
        throw;
    }
    // The file exists: now the group, selected, with an empty contact list.
    m_groups.append(name);
    m_selected = int(m_groups.size()) - 1;
    Q_EMIT groupAppended(m_selected);
    clearContacts();
    m_shownGroup = name;
    m_fileStamp = regularfile::stampOf(m_files.pathOf(name));
    return true;
}

bool ContactBook::renameSelectedGroup(const QString& name)
{
    if (m_selected < 0)
        return false;
    const QString old = selectedGroup();
    // A file moved or deleted by another program: the listing shows what there is.
    const QString oldPath = m_files.pathOf(old);
    if (!regularfile::stampOf(oldPath)) {
        showWhatIsThere();
        throw GroupChanged(GroupChanged::Kind::Gone, old, oldPath);
    }
    const std::optional<regularfile::Stamp> before = regularfile::stampOf(oldPath);
    // Another file whose name differs in letter case only: the listing would show one of
    // the two. The group's own file is no other file, so a change of case still works.
    const QString ownPath = m_files.pathOf(old);
    const QString ownFile = ownPath.mid(ownPath.lastIndexOf(QLatin1Char('/')) + 1);
    if (m_files.nameTaken(name, ownFile))
        return false;
    try {
        // Never replaces: a file of the new name stays as it is.
        m_files.rename(old, name);
    } catch (const FileError&) {
        if (pathTaken(m_files.pathOf(name)))
            return false;
        throw;
    }
    if (m_shownGroup == old) {
        m_shownGroup = name;
        // The move changes the file's stamp, not what it holds.
        if (before == m_fileStamp)
            m_fileStamp = regularfile::stampOf(m_files.pathOf(name));
    }
    m_groups[m_selected] = name;
    Q_EMIT groupRenamed(m_selected);
    return true;
}

bool ContactBook::importContacts(const QString& group, const csvimport::ImportedContacts& contacts)
{
    if (group.isEmpty() || group != m_shownGroup)
        return false;
    rewrite(group, &contacts);
    return true;
}

void ContactBook::setStatus(qsizetype row, Status status)
{
    m_status[row] = status;
    Q_EMIT statusChanged(int(row));
}
