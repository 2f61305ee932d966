#include "contacts/contactbook.h"

#include "base/codepage.h"
#include "base/inidocument.h"
#include "base/phonekey.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {

// Whether anything, even a dangling link, bears that path.
bool pathTaken(const QString& path) { return fileio::exists(path); }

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
    m_notes += settleDeletions();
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
    m_unreadable.clear();
    bool failed = false;
    const QString group = selectedGroup();
    if (group.isEmpty()) {
        failed = true;
    } else {
        try {
            m_file.load(group);
            m_status.fill(rowStatus(ContactOutcome::NotProcessed), m_file.count());
            for (qsizetype row = 0; row < m_file.count(); ++row)
                m_ticked += m_file.ticked(row) ? 1 : 0;
        } catch (const FileError& e) {
            forgetRows();
            failed = true;
            // A file that can't be read is said so, once, and stays selected, shown as
            // unreadable; what is no file at all (a folder, a FIFO in its place) is no
            // group, as the listing has it, and the first group is shown instead.
            if (fileio::isRegular(m_files.pathOf(group))) {
                m_unreadable = e.reason();
                fallbackAllowed = false;
                if (!quiet)
                    Q_EMIT loadRefused(e.path(), e.reason());
            }
        }
    }
    Q_EMIT contactsReset();
    if (failed && fallbackAllowed && !m_groups.isEmpty() && m_selected != 0) {
        m_selected = 0;
        Q_EMIT selectionChanged(0);
        load(false, quiet);
    }
}

QString ContactBook::phone(qsizetype row) const { return m_file.phone(row); }

QString ContactBook::fio(qsizetype row) const { return m_file.fio(row); }

Contact ContactBook::contact(qsizetype row) const
{
    return Contact{phone(row), fio(row), m_file.ticked(row), m_file.section(row)};
}

qsizetype ContactBook::rowOfNumber(const QString& phone, qsizetype exceptRow) const
{
    const QString key = phonekey::key(phone);
    for (qsizetype row = 0; row < count(); ++row) {
        if (row == exceptRow)
            continue;
        // The same text is found in the bytes, without making a string.
        const QByteArray bytes = m_file.phoneBytes(row);
        if (codepage::reads(bytes.constData(), bytes.size(), phone))
            return row;
        // A phone of separators only equals only itself.
        if (!key.isEmpty() && phonekey::key(this->phone(row)) == key)
            return row;
    }
    return -1;
}

ContactBook::Person ContactBook::person(qsizetype row) const
{
    Person who{m_file.phoneBytes(row), m_file.fioBytes(row), 0};
    // Copies: the views would end with the held bytes.
    who.phone.detach();
    who.fio.detach();
    for (qsizetype other = 0; other < row; ++other) {
        if (m_file.phoneBytes(other) == who.phone && m_file.fioBytes(other) == who.fio)
            ++who.nth;
    }
    return who;
}

qsizetype ContactBook::rowOf(const Person& who) const
{
    qsizetype seen = 0;
    for (qsizetype row = 0; row < count(); ++row) {
        if (m_file.phoneBytes(row) == who.phone && m_file.fioBytes(row) == who.fio && seen++ == who.nth)
            return row;
    }
    return -1;
}

namespace {

QByteArray personKey(const QByteArray& phone, const QByteArray& fio) { return phone + '\x01' + fio; }

}  // namespace

QList<qsizetype> ContactBook::rowsOf(const QList<Person>& people) const
{
    QHash<QByteArray, QList<qsizetype>> wanted;  // key -> the indexes in `people`
    for (qsizetype i = 0; i < people.size(); ++i)
        wanted[personKey(people[i].phone, people[i].fio)].append(i);
    QList<qsizetype> rows(people.size(), -1);
    QHash<QByteArray, qsizetype> seen;
    for (qsizetype row = 0; row < count() && !wanted.isEmpty(); ++row) {
        const QByteArray key = personKey(m_file.phoneBytes(row), m_file.fioBytes(row));
        const auto found = wanted.constFind(key);
        if (found == wanted.cend())
            continue;
        const qsizetype nth = seen[key]++;
        for (const qsizetype i : *found) {
            if (people[i].nth == nth)
                rows[i] = row;
        }
    }
    return rows;
}

QList<ContactBook::Person> ContactBook::people(const QList<int>& rows) const
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QHash<QByteArray, qsizetype> seen;
    QHash<int, Person> byRow;
    qsizetype next = 0;
    const qsizetype last = sorted.isEmpty() ? -1 : sorted.constLast();
    for (qsizetype row = 0; row <= last; ++row) {
        const QByteArray key = personKey(m_file.phoneBytes(row), m_file.fioBytes(row));
        const qsizetype nth = seen[key]++;
        if (next < sorted.size() && sorted[next] == row) {
            QByteArray phone = m_file.phoneBytes(row);
            QByteArray fio = m_file.fioBytes(row);
            phone.detach();
            fio.detach();
            byRow.insert(int(row), Person{phone, fio, nth});
            while (next < sorted.size() && sorted[next] == row)
                ++next;
        }
    }
    QList<Person> out;
    out.reserve(rows.size());
    for (const int row : rows)
        out.append(byRow.value(row));
    return out;
}

ContactList ContactBook::contacts() const
{
    ContactList list;
    list.reserve(count());
    for (qsizetype row = 0; row < count(); ++row)
        list.append(contact(row));
    return list;
}

void ContactBook::forgetRows()
{
    ++m_generation;
    m_file.clear();
    m_status.clear();
    m_statusReasons.clear();
    m_ticked = 0;
}

void ContactBook::clearContacts()
{
    Q_EMIT contactsAboutToBeReset();
    forgetRows();
    Q_EMIT contactsReset();
}

void ContactBook::showAddedRows()
{
    const auto first = int(m_status.size());
    const auto last = int(m_file.count()) - 1;
    if (last < first)
        return;
    Q_EMIT contactsAboutToBeAppended(first, last);
    m_status.resize(m_file.count(), rowStatus(ContactOutcome::NotProcessed));
    for (qsizetype row = first; row <= last; ++row)
        m_ticked += m_file.ticked(row) ? 1 : 0;
    Q_EMIT contactsAppended();
}

void ContactBook::restoreFromFile()
{
    // The list goes back to what the file holds before the user reads the warning, so
    // that no later command works on rows the file doesn't have.
    if (!shownGroup().isEmpty())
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

bool ContactBook::refresh(const std::function<void()>& aboutToReload)
{
    const auto reload = [&] {
        if (aboutToReload)
            aboutToReload();
    };
    // The rows of a group no longer listed are still the old ones until loaded again.
    const bool lost = relist();
    if (m_groups.isEmpty()) {
        if (shownGroup().isEmpty() && m_file.count() == 0)
            return false;
        reload();
        clearContacts();
        return true;
    }
    if (!lost) {
        // A group whose load failed is tried again when the user asks for it, and a list
        // that stands for another group than the selected one waits for the user too.
        if (shownGroup().isEmpty() || shownGroup() != selectedGroup())
            return false;
        if (fileio::stampOf(m_file.path()) == m_file.stamp())
            return false;
    }
    reload();
    load(true);
    return true;
}

void ContactBook::catchUpShown()
{
    try {
        ensureCurrent(shownGroup());
    } catch (const GroupChanged& e) {
        if (e.kind() == GroupChanged::Kind::Gone)
            throw;
    }
}

void ContactBook::showWhatIsThere()
{
    relist();
    if (m_groups.isEmpty()) {
        clearContacts();
    } else {
        load(true);
    }
}

void ContactBook::ensureCurrent(QString group)
{
    if (group.isEmpty())
        return;
    const QString path = m_files.pathOf(group);
    const std::optional<fileio::Stamp> now = fileio::stampOf(path);
    if (!now) {
        // Never written anew: the group lives on under its new name, or was deleted.
        showWhatIsThere();
        throw GroupChanged(GroupChanged::Kind::Gone, group, path);
    }
    // Something that is no file any more (a folder in its place) fails the write, which
    // says why.
    if (group == shownGroup() && now != m_file.stamp() && fileio::isRegular(path)) {
        load(false);
        throw GroupChanged(GroupChanged::Kind::Changed, group, path);
    }
}

void ContactBook::refuseStale(QString group)
{
    const QString path = m_files.pathOf(group);
    if (!fileio::stampOf(path)) {
        showWhatIsThere();
        throw GroupChanged(GroupChanged::Kind::Gone, group, path);
    }
    if (group == shownGroup())
        load(false);
    throw GroupChanged(GroupChanged::Kind::Changed, group, path);
}

void ContactBook::writeChecked(QString acted, const std::function<void()>& write)
{
    try {
        write();
    } catch (const StaleGroupFile&) {
        refuseStale(acted);
    }
}

void ContactBook::putTick(qsizetype row, bool ticked)
{
    m_file.putTick(row, ticked);
    m_ticked += ticked ? 1 : -1;
    Q_EMIT ticksChanged(int(row), int(row));
}

void ContactBook::writeTicks()
{
    try {
        writeChecked(shownGroup(), [this] { m_file.saveTicks(); });
    } catch (const GroupChanged&) {
        throw;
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
    try {
        writeChecked(group, [&] { m_file.rewrite(added); });
    } catch (const GroupChanged&) {
        throw;
    } catch (const FileError&) {
        restoreFromFile();
        throw;
    }
    // The file holds them: now the rows.
    showAddedRows();
}

void ContactBook::setTick(qsizetype row, bool ticked)
{
    if (m_file.ticked(row) == ticked)
        return;
    ensureCurrent(shownGroup());
    putTick(row, ticked);
    const int section = m_file.section(row);
    if (m_file.mayShareSections() && section >= 0) {
        // They show one section and so one tick; left apart, the write of the ticks
        // would put the other row's old tick over this one.
        for (qsizetype other = 0; other < m_file.count(); ++other) {
            if (other != row && m_file.section(other) == section && m_file.ticked(other) != ticked)
                putTick(other, ticked);
        }
    }
    writeTicks();
}

void ContactBook::setAllTicks(bool ticked)
{
    if (m_ticked == (ticked ? m_file.count() : 0))
        return;  // nothing changes, nothing written
    ensureCurrent(shownGroup());
    for (qsizetype row = 0; row < m_file.count(); ++row) {
        if (m_file.ticked(row) != ticked)
            m_file.putTick(row, ticked);
    }
    m_ticked = ticked ? m_file.count() : 0;
    Q_EMIT ticksChanged(0, int(m_file.count()) - 1);
    writeTicks();
}

void ContactBook::setTicks(const QList<int>& rows, bool ticked)
{
    const bool changes = std::any_of(rows.cbegin(), rows.cend(), [&](int row) { return m_file.ticked(row) != ticked; });
    if (!changes)
        return;
    ensureCurrent(shownGroup());
    QSet<int> sections;
    int first = int(m_file.count());
    int last = -1;
    const auto put = [&](qsizetype row) {
        m_file.putTick(row, ticked);
        m_ticked += ticked ? 1 : -1;
        first = std::min(first, int(row));
        last = std::max(last, int(row));
    };
    for (const int row : rows) {
        if (m_file.ticked(row) == ticked)
            continue;
        put(row);
        if (m_file.mayShareSections() && m_file.section(row) >= 0)
            sections.insert(m_file.section(row));
    }
    // Rows that show one of those sections share its tick (see setTick).
    if (!sections.isEmpty()) {
        for (qsizetype other = 0; other < m_file.count(); ++other) {
            if (m_file.ticked(other) != ticked && sections.contains(m_file.section(other)))
                put(other);
        }
    }
    Q_EMIT ticksChanged(first, last);
    writeTicks();
}

void ContactBook::removeRows(QString acted, quint64 generation, QList<int> rows)
{
    ensureCurrent(acted);
    // Rows chosen on a list read since then name other contacts now.
    if (acted != shownGroup() || generation != m_generation)
        throw GroupChanged(GroupChanged::Kind::Changed, acted, m_files.pathOf(acted));
    // Kept before anything goes: nothing is deleted without it.
    const quint64 kept = keepRemoved(rows);
    try {
        removeRowsKept(std::move(rows));
    } catch (const FileError&) {
        forgetKept(kept);
        throw;
    }
    markKept(kept);
}

void ContactBook::removeRowsKept(QList<int> rows)
{
    if (!rows.isEmpty()) {
        std::sort(rows.begin(), rows.end());
        // One pass that keeps the survivors in order; a reset is far cheaper than one
        // removal signal per row when thousands of rows go.
        Q_EMIT contactsAboutToBeReset();
        qsizetype kept = 0;
        qsizetype next = 0;
        const QHash<qsizetype, QString> reasons = std::exchange(m_statusReasons, {});
        for (qsizetype i = 0; i < m_status.size(); ++i) {
            if (next < rows.size() && rows[next] == i) {
                ++next;
                continue;
            }
            if (!reasons.isEmpty() && reasons.contains(i))
                m_statusReasons.insert(kept, reasons.value(i));
            m_status[kept++] = m_status[i];
        }
        m_status.resize(kept);
        m_status.squeeze();
        m_file.removeRows(rows);
        ++m_generation;
        m_ticked = 0;
        for (qsizetype row = 0; row < m_file.count(); ++row)
            m_ticked += m_file.ticked(row) ? 1 : 0;
        Q_EMIT contactsReset();
    }
    if (!shownGroup().isEmpty())
        rewrite(shownGroup());
}

void ContactBook::deleteSelectedGroup()
{
    if (m_selected < 0)
        return;
    std::optional<FileError> failed;
    try {
        dropGroupFile(selectedGroup());
    } catch (const FileError& e) {
        // The group stays listed by the start-up loading below.
        failed = e;
    }
    clearContacts();
    startUp();
    if (failed)
        throw *failed;
}

void ContactBook::addContact(const QString& phone, const QString& fio)
{
    // Without a selected group there is no file to write to, and a row must never
    // appear in the contact list without its section.
    if (m_selected < 0)
        return;
    const QString group = selectedGroup();
    ensureCurrent(group);
    if (!m_unreadable.isEmpty() && shownGroup().isEmpty())
        throw FileError(QDir::toNativeSeparators(m_files.pathOf(group)), m_unreadable);
    // The section first: a row appears only when its contact is in the file.
    writeChecked(group, [&] { m_file.append(group, phone, fio); });
    if (shownGroup() == group) {
        showAddedRows();
    } else {
        // The list mirrors no file of this group (its load failed): load it afresh
        // rather than add a row beside contacts of another file.
        load(true);
    }
}

bool ContactBook::editContact(QString acted, const Person& who, const QString& phone, const QString& fio)
{
    if (acted.isEmpty())
        return false;
    ensureCurrent(acted);
    // The person is looked for where the user saw them: a list read since then may hold
    // them elsewhere or not at all, and the edit never lands on a neighbour.
    const qsizetype row = acted == shownGroup() ? rowOf(who) : -1;
    if (row < 0)
        throw GroupChanged(GroupChanged::Kind::Changed, acted, m_files.pathOf(acted));
    // The section whose values the row shows (with a repeated section name, not the one
    // at the row's position).
    const int section = m_file.section(row);
    if (section < 0)
        return false;
    bool made = false;
    writeChecked(acted, [&] { made = m_file.edit(section, phone, fio); });
    return made;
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
    m_file.holdEmpty(name, fileio::stampOf(m_files.pathOf(name)));
    return true;
}

bool ContactBook::renameSelectedGroup(const QString& name)
{
    if (m_selected < 0)
        return false;
    const QString old = selectedGroup();
    // A file moved or deleted by another program: the listing shows what there is.
    const QString oldPath = m_files.pathOf(old);
    if (!fileio::stampOf(oldPath)) {
        showWhatIsThere();
        throw GroupChanged(GroupChanged::Kind::Gone, old, oldPath);
    }
    const std::optional<fileio::Stamp> before = fileio::stampOf(oldPath);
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
    if (shownGroup() == old)
        m_file.renamed(name, before == m_file.stamp());
    if (m_deleted) {
        try {
            m_deleted->groupRenamed(old, name);
        } catch (const FileError&) {
            // Its deleted contacts stay under the old name: a restore says the group is gone.
        }
    }
    m_groups[m_selected] = name;
    Q_EMIT groupRenamed(m_selected);
    Q_EMIT groupNameChanged(old, name);
    return true;
}

bool ContactBook::importContacts(const QString& group, const csvimport::ImportedContacts& contacts)
{
    if (group.isEmpty() || group != shownGroup())
        return false;
    rewrite(group, &contacts);
    return true;
}

void ContactBook::setStatus(qsizetype row, ContactOutcome status, const QString& reason)
{
    m_status[row] = rowStatus(status);
    if (reason.isEmpty())
        m_statusReasons.remove(row);
    else
        m_statusReasons.insert(row, reason);
    Q_EMIT statusChanged(int(row));
}

void ContactBook::beginRun(const QList<int>& rows)
{
    for (RowStatus& s : m_status) {
        if (outcomeOf(s) != ContactOutcome::NotProcessed)
            s = RowStatus(quint8(s) | kEarlier);
    }
    for (const int row : rows) {
        if (row < 0 || row >= m_status.size())
            continue;
        m_status[row] = rowStatus(ContactOutcome::NotProcessed);
        m_statusReasons.remove(row);
    }
    Q_EMIT statusesChanged();
}
