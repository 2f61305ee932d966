#include "contacts/contactbook.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace {

// While lines are imported, pause() runs at most this often: often enough for the
// window to repaint and answer, rarely enough not to slow the import down.
constexpr qint64 kPauseEveryMs = 10;

// Whether anything, even a dangling link, bears that path.
bool pathTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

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

void ContactBook::load(bool fallbackAllowed)
{
    if (m_groups.isEmpty())
        return;
    // The old rows go before the file is read: never both lists in memory at once.
    Q_EMIT contactsAboutToBeReset();
    m_contacts.clear();
    m_status.clear();
    m_ticked = 0;
    m_mayShareSections = false;
    m_shownGroup.clear();
    bool failed = false;
    const QString group = selectedGroup();
    if (group.isEmpty()) {
        failed = true;
    } else {
        try {
            m_contacts = m_files.load(group);
            m_status.fill(Status::NotProcessed, m_contacts.size());
            qsizetype row = 0;
            for (const Contact& c : std::as_const(m_contacts)) {
                m_ticked += c.checked ? 1 : 0;
                if (c.section >= 0 && c.section != row)
                    m_mayShareSections = true;
                ++row;
            }
            m_shownGroup = group;
            // Setting each loaded tick writes the ticks back; the last of those writes
            // holds the rows up to the last ticked one. One write leaves the same bytes.
            qsizetype lastTicked = -1;
            for (qsizetype i = m_contacts.size() - 1; i >= 0; --i) {
                if (m_contacts[i].checked) {
                    lastTicked = i;
                    break;
                }
            }
            if (lastTicked >= 0) {
                try {
                    m_files.writeTicks(group, m_contacts, lastTicked + 1);
                } catch (const FileError&) {
                    // The file holds these ticks already; nothing of the user's is lost.
                }
            }
        } catch (const FileError&) {
            failed = true;
        }
    }
    Q_EMIT contactsReset();
    if (failed && fallbackAllowed && !m_groups.isEmpty()) {
        m_selected = 0;
        Q_EMIT selectionChanged(0);
        load(false);
    }
}

void ContactBook::clearContacts()
{
    Q_EMIT contactsAboutToBeReset();
    m_contacts.clear();
    m_status.clear();
    m_ticked = 0;
    m_mayShareSections = false;
    Q_EMIT contactsReset();
}

void ContactBook::appendContacts(const ContactList& contacts)
{
    if (contacts.isEmpty())
        return;
    const auto first = int(m_contacts.size());
    Q_EMIT contactsAboutToBeAppended(first, first + int(contacts.size()) - 1);
    m_contacts.append(contacts);
    m_status.reserve(m_contacts.size());
    qsizetype row = first;
    for (const Contact& c : contacts) {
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
        load(false);
}

void ContactBook::writeTicks()
{
    if (m_shownGroup.isEmpty())
        return;
    try {
        m_files.writeTicks(m_shownGroup, m_contacts);
    } catch (const FileError&) {
        restoreFromFile();
        throw;
    }
}

void ContactBook::rewrite(const QString& group)
{
    try {
        m_files.rewrite(group, m_contacts);
    } catch (const FileError&) {
        restoreFromFile();
        throw;
    }
    // Row i now stands for section i.
    int section = 0;
    for (Contact& c : m_contacts)
        c.section = section++;
    m_mayShareSections = false;
}

void ContactBook::setTick(qsizetype row, bool ticked)
{
    Contact& c = m_contacts[row];
    if (c.checked == ticked)
        return;
    c.checked = ticked;
    m_ticked += ticked ? 1 : -1;
    Q_EMIT ticksChanged(int(row), int(row));
    if (m_mayShareSections && c.section >= 0) {
        // They show one section and so one tick; left apart, the write of the ticks
        // would put the other row's old tick over this one.
        const int section = c.section;
        for (qsizetype other = 0; other < m_contacts.size(); ++other) {
            Contact& o = m_contacts[other];
            if (other == row || o.section != section || o.checked == ticked)
                continue;
            o.checked = ticked;
            m_ticked += ticked ? 1 : -1;
            Q_EMIT ticksChanged(int(other), int(other));
        }
    }
    writeTicks();
}

void ContactBook::setAllTicks(bool ticked)
{
    bool changed = false;
    for (Contact& c : m_contacts) {
        if (c.checked != ticked) {
            c.checked = ticked;
            changed = true;
        }
    }
    if (!changed)
        return;  // nothing changed, nothing written
    m_ticked = ticked ? m_contacts.size() : 0;
    Q_EMIT ticksChanged(0, int(m_contacts.size()) - 1);
    writeTicks();
}

void ContactBook::removeRows(QList<int> rows)
{
    if (!rows.isEmpty()) {
        std::sort(rows.begin(), rows.end());
        // One pass that keeps the survivors in order; a reset is far cheaper than one
        // removal signal per row when thousands of rows go.
        Q_EMIT contactsAboutToBeReset();
        ContactList keptContacts;
        QList<Status> keptStatus;
        keptContacts.reserve(m_contacts.size() - rows.size());
        keptStatus.reserve(m_contacts.size() - rows.size());
        qsizetype next = 0;
        for (qsizetype i = 0; i < m_contacts.size(); ++i) {
            if (next < rows.size() && rows[next] == i) {
                ++next;
                continue;
            }
            keptContacts.append(std::move(m_contacts[i]));
            keptStatus.append(m_status[i]);
        }
        m_contacts = std::move(keptContacts);
        m_status = std::move(keptStatus);
        m_ticked = std::count_if(m_contacts.cbegin(), m_contacts.cend(), [](const Contact& c) { return c.checked; });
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
    // The section first: a row appears only when its contact is in the file.
    const int section = m_files.append(group, phone, fio);
    if (m_shownGroup == group) {
        appendContacts({Contact{phone, fio, false, section}});
    } else {
        // The list mirrors no file of this group (its load failed): load it afresh
        // rather than add a row beside contacts of another file.
        load(true);
    }
}

bool ContactBook::editContact(qsizetype row, const QString& phone, const QString& fio)
{
    if (m_selected < 0 || row < 0 || row >= m_contacts.size())
        return false;
    // The section whose values the row shows (with a repeated section name, not the one
    // at the row's position).
    const int section = m_contacts.at(row).section;
    return section >= 0 && m_files.update(selectedGroup(), section, phone, fio);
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
    return true;
}

bool ContactBook::renameSelectedGroup(const QString& name)
{
    if (m_selected < 0)
        return false;
    const QString old = selectedGroup();
    // Another file whose name differs in letter case only: the listing would show one of
    // the two. The group's own file is no other file, so a change of case still works.
    const QString ownFile = QFileInfo(m_files.pathOf(old)).fileName();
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
    if (m_shownGroup == old)
        m_shownGroup = name;
    m_groups[m_selected] = name;
    Q_EMIT groupRenamed(m_selected);
    return true;
}

void ContactBook::importLines(const QString& group, const QStringList& lines, QChar separator,
                              csvimport::PhoneColumn column, const std::function<void()>& pause)
{
    ContactList batch;
    QElapsedTimer sincePause;
    sincePause.start();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        batch.append(csvimport::toContact(lines.at(i), separator, column));
        // After the first line too, so that even a short import answers a press or a
        // close that comes during it, whatever the speed of the machine.
        if (pause && (i == 0 || sincePause.elapsed() >= kPauseEveryMs)) {
            appendContacts(batch);
            batch.clear();
            pause();
            sincePause.restart();
        }
    }
    appendContacts(batch);
    // The imported rows go again when the file can't take them: the list shows what
    // the file holds.
    rewrite(group);
}

void ContactBook::setStatus(qsizetype row, Status status)
{
    m_status[row] = status;
    Q_EMIT statusChanged(int(row));
}
