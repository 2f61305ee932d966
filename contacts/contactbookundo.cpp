// The contact book's deletions kept for «Восстановить удалённое», and their restore.
#include "contacts/contactbook.h"

#include "base/inidocument.h"

#include <QDir>
#include <QHash>

#include <algorithm>

#include <cerrno>

namespace {

QByteArray pairKey(const QByteArray& phone, const QByteArray& fio) { return phone + '\x01' + fio + '\x02'; }

// The rows of a group with its deleted contacts put back: each old row (>= 0) and each
// restored contact (-1 - its index in *back), a run before the row its place names, the
// runs without a place (-1) at the end.
QList<qsizetype> orderWithRestored(qsizetype rowCount, const QList<DeletedStore::Run>& runs,
                                   const QList<qsizetype>& places, QList<grouptext::Values>* back, qsizetype* atEnd)
{
    QList<QList<qsizetype>> atRow(rowCount + 1);
    QList<qsizetype> last;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        QList<qsizetype>& into = places[r] >= 0 ? atRow[places[r]] : last;
        for (const grouptext::Values& v : runs[r].contacts) {
            into.append(-1 - back->size());
            back->append(v);
        }
    }
    *atEnd = last.size();
    QList<qsizetype> order;
    order.reserve(rowCount + back->size());
    for (qsizetype row = 0; row <= rowCount; ++row) {
        order.append(atRow[row]);
        if (row < rowCount)
            order.append(row);
    }
    order.append(last);
    return order;
}

// Whether each run stands in the text between the neighbours it had (at the start or end
// where it had none there): found by those places, never by equal rows alone.
bool runsInPlace(const grouptext::Text& text, const QList<DeletedStore::Run>& runs)
{
    const qsizetype count = text.places.size();
    const auto phone = [&](qsizetype row) {
        const grouptext::Place& p = text.places.at(row);
        return QByteArrayView(text.bytes.constData() + p.phoneAt, p.phoneLen);
    };
    const auto fio = [&](qsizetype row) {
        const grouptext::Place& p = text.places.at(row);
        return QByteArrayView(text.bytes.constData() + p.fioAt, p.fioLen);
    };
    const auto is = [&](qsizetype row, const QByteArray& ph, const QByteArray& f) {
        return row >= 0 && row < count && phone(row) == ph && fio(row) == f;
    };
    for (const DeletedStore::Run& run : runs) {
        const qsizetype k = run.contacts.size();
        bool found = false;
        for (qsizetype at = 0; at + k <= count && !found; ++at) {
            if (run.before.present ? !is(at - 1, run.before.phone, run.before.fio) : at != 0)
                continue;
            if (run.after.present ? !is(at + k, run.after.phone, run.after.fio) : at + k != count)
                continue;
            found = true;
            for (qsizetype i = 0; i < k && found; ++i)
                found = is(at + i, run.contacts.at(i).phone, run.contacts.at(i).fio);
        }
        if (!found)
            return false;
    }
    return true;
}

}  // namespace

QStringList ContactBook::settleDeletions()
{
    QStringList notes;
    if (!m_deleted)
        return notes;
    QList<DeletedStore::Entry> list;
    try {
        list = m_deleted->entries();
    } catch (const FileError&) {
        return notes;
    }
    for (const DeletedStore::Entry& e : std::as_const(list)) {
        try {
            settle(e, notes);
        } catch (const FileError&) {
            // Left as it is: settled at a later start.
        }
    }
    return notes;
}

void ContactBook::settle(const DeletedStore::Entry& e, QStringList& notes)
{
    DeletedStore::Entry kept = e;
    kept.state = DeletedStore::State::Kept;
    kept.before.clear();
    kept.after.clear();
    kept.restoredAs.clear();
    if (e.kind == DeletedStore::Kind::Group) {
        // A group's file is moved in one step: where it lies tells everything. Not kept,
        // it is back among the groups (or never left them); back through a restore, the
        // contacts deleted from it follow it to its name, as the restore would have done.
        if (!fileio::exists(m_deleted->groupFile(e))) {
            if (e.state == DeletedStore::State::Restoring && !e.restoredAs.isEmpty())
                m_deleted->groupRestored(e, e.restoredAs);
            else
                m_deleted->forget(e.id);
        } else if (e.state != DeletedStore::State::Kept)
            m_deleted->update(kept);
        return;
    }
    if (e.state == DeletedStore::State::Kept)
        return;
    const bool deleting = e.state == DeletedStore::State::Deleting;
    const std::optional<QByteArray> raw = fileio::read(m_files.pathOf(e.group));
    if (!raw) {
        // No group to hold them: they stay with the deletions.
        m_deleted->update(kept);
        return;
    }
    const grouptext::Text text = grouptext::read(*raw);
    bool inGroup = false;
    if (grouptext::contactsMatch(text, e.before)) {
        inGroup = deleting;  // the write never happened
    } else if (grouptext::contactsMatch(text, e.after)) {
        inGroup = !deleting;  // the write happened
    } else {
        // Changed since by someone else: the runs are looked for at their places.
        inGroup = runsInPlace(text, m_deleted->contactsOf(e));
        const QString what = deleting ? QStringLiteral("Удаление контактов из группы \"%1\"")
                                      : QStringLiteral("Восстановление контактов в группу \"%1\"");
        notes.append((what
                      + (inGroup ? QStringLiteral(" было прервано, а группа с тех пор изменена. Контакты найдены в "
                                                  "группе на своих местах и оставлены в ней.")
                                 : QStringLiteral(" было прервано, а группа с тех пор изменена. Контакты не найдены "
                                                  "в группе на своих местах и оставлены среди удалённых: их можно "
                                                  "восстановить.")))
                         .arg(e.group));
    }
    if (inGroup)
        m_deleted->forget(e.id);
    else
        m_deleted->update(kept);
}

void ContactBook::dropGroupFile(const QString& group)
{
    const QString path = m_files.pathOf(group);
    if (!m_deleted) {
        try {
            m_files.remove(group);
        } catch (const FileError&) {
            // Without a store a failure only leaves the group listed.
        }
        return;
    }
    // A file another program took away leaves nothing to keep.
    if (fileio::exists(path))
        m_deleted->keepGroup(group, path);
}

quint64 ContactBook::keepRemoved(QList<int> rows)
{
    if (!m_deleted || rows.isEmpty() || shownGroup().isEmpty())
        return 0;
    std::sort(rows.begin(), rows.end());
    // Views into the held text: the runs are written out before anything changes it.
    const auto values = [this](qsizetype row) {
        return grouptext::Values{m_file.phoneBytes(row), m_file.fioBytes(row), m_file.ticked(row), false};
    };
    const auto neighbour = [&](qsizetype row) {
        if (row < 0 || row >= m_file.count())
            return DeletedStore::Neighbour{};
        return DeletedStore::Neighbour{true, m_file.phoneBytes(row), m_file.fioBytes(row)};
    };
    // Where each run of rows side by side begins in `rows`; each run is made only as it
    // is written.
    QList<qsizetype> starts;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i == 0 || rows[i] != rows[i - 1] + 1)
            starts.append(i);
    }
    const auto runAt = [&](qsizetype r) {
        const qsizetype first = starts[r];
        const qsizetype last = (r + 1 < starts.size() ? starts[r + 1] : rows.size()) - 1;
        DeletedStore::Run run;
        run.before = neighbour(rows[first] - 1);
        run.after = neighbour(rows[last] + 1);
        run.contacts.reserve(last - first + 1);
        for (qsizetype k = first; k <= last; ++k)
            run.contacts.append(values(rows[k]));
        return run;
    };
    // The group's contacts before and after the delete, for a crash between the record
    // and the group's write (settleDeletions).
    grouptext::ContactsHash before;
    grouptext::ContactsHash after;
    qsizetype next = 0;
    for (qsizetype row = 0; row < m_file.count(); ++row) {
        const QByteArray phone = m_file.phoneBytes(row);
        const QByteArray fio = m_file.fioBytes(row);
        before.add(phone, fio);
        if (next < rows.size() && rows[next] == row)
            ++next;
        else
            after.add(phone, fio);
    }
    return m_deleted->keepContacts(shownGroup(), starts.size(), runAt, before.result(), after.result());
}

void ContactBook::markKept(quint64 id)
{
    if (!m_deleted || id == 0)
        return;
    try {
        for (DeletedStore::Entry e : m_deleted->entries()) {
            if (e.id == id) {
                e.state = DeletedStore::State::Kept;
                e.before.clear();
                e.after.clear();
                m_deleted->update(e);
            }
        }
    } catch (const FileError&) {
        // Left as under way: the next start finds the group written and keeps it.
    }
}

void ContactBook::forgetKept(quint64 id)
{
    if (!m_deleted || id == 0)
        return;
    try {
        m_deleted->forget(id);
    } catch (const FileError&) {
        // A restore of it brings back what the group still holds: nothing is lost.
    }
}

void ContactBook::clearDeletions()
{
    if (m_deleted)
        m_deleted->clear();
}

ContactBook::Restored ContactBook::restoreLastDeletion()
{
    if (!m_deleted)
        return {};
    const std::optional<DeletedStore::Entry> last = m_deleted->last();
    if (!last)
        return {};
    return last->kind == DeletedStore::Kind::Group ? restoreGroup(*last) : restoreContacts(*last);
}

ContactBook::Restored ContactBook::restoreGroup(const DeletedStore::Entry& entry)
{
    const QString kept = m_deleted->groupFile(entry);
    if (!fileio::exists(kept)) {
        // Its file went astray: the deletion is of no use any more.
        forgetKept(entry.id);
        throw FileError(QDir::toNativeSeparators(kept), ENOENT);
    }
    // A name taken since (by a new group or another program) is never replaced.
    QString name = entry.group;
    for (int n = 2; fileio::exists(m_files.pathOf(name)) || m_files.nameTaken(name); ++n)
        name = QStringLiteral("%1 (%2)").arg(entry.group).arg(n);
    // Recorded as under way, the file moved back, and only then the record dropped: a
    // crash in between leaves the file in one of the two places and its record telling
    // which (settleDeletions).
    DeletedStore::Entry restoring = entry;
    restoring.state = DeletedStore::State::Restoring;
    restoring.restoredAs = name;
    m_deleted->update(restoring);
    try {
        moveFileNoReplace(kept, m_files.pathOf(name));
    } catch (const FileError&) {
        try {
            m_deleted->update(entry);
        } catch (const FileError&) {
            // Settled at the next start: the file is still kept.
        }
        throw;
    }
    try {
        m_deleted->groupRestored(entry, name);
    } catch (const FileError&) {
        // Settled at the next start: the kept file is gone, so is the record.
    }
    m_groups = m_files.discover();
    m_selected = int(m_groups.indexOf(name));
    Q_EMIT groupsReset();
    load(true);
    return Restored{Restored::What::Group, name, entry.group, 0, 0};
}

QList<qsizetype> ContactBook::placesOf(const QList<DeletedStore::Run>& runs) const
{
    const qsizetype count = m_file.count();
    const auto key = [this](qsizetype row) { return pairKey(m_file.phoneBytes(row), m_file.fioBytes(row)); };
    const auto is = [&](qsizetype row, const DeletedStore::Neighbour& n) {
        return row >= 0 && row < count && key(row) == pairKey(n.phone, n.fio);
    };
    // Two neighbours side by side, found by the pair of them; built only when needed.
    QHash<QByteArray, qsizetype> pairs;
    const bool anyInside = std::any_of(runs.cbegin(), runs.cend(),
                                       [](const DeletedStore::Run& r) { return r.before.present && r.after.present; });
    if (anyInside) {
        for (qsizetype row = count - 2; row >= 0; --row)
            pairs.insert(key(row) + key(row + 1), row + 1);
    }
    QList<qsizetype> places;
    for (const DeletedStore::Run& run : runs) {
        qsizetype at = -1;
        if (!run.before.present && !run.after.present)
            at = count == 0 ? 0 : -1;
        else if (!run.before.present)
            at = is(0, run.after) ? 0 : -1;
        else if (!run.after.present)
            at = is(count - 1, run.before) ? count : -1;
        else
            at = pairs.value(pairKey(run.before.phone, run.before.fio) + pairKey(run.after.phone, run.after.fio), -1);
        places.append(at);
    }
    return places;
}

ContactBook::Restored ContactBook::restoreContacts(const DeletedStore::Entry& entry)
{
    const QString& group = entry.group;
    // Their group was deleted after them: it is kept among the deletions, and they go
    // back only with it (under the name it comes back as). A group of that name made
    // later takes them only once the original is gone for good.
    const bool laterGroup = entry.follows != 0;
    if (laterGroup && m_deleted->holds(entry.follows))
        return Restored{Restored::What::GroupMissing, group, group, 0, 0};
    if (!m_groups.contains(group) || !fileio::exists(m_files.pathOf(group)))
        showWhatIsThere();
    if (!m_groups.contains(group))
        return Restored{Restored::What::GroupMissing, group, group, 0, 0};
    QList<DeletedStore::Run> runs;
    try {
        runs = m_deleted->contactsOf(entry);
    } catch (const FileError&) {
        // Its file is gone or damaged: the deletion can't be brought back.
        forgetKept(entry.id);
        throw;
    }
    if (shownGroup() != group) {
        m_selected = int(m_groups.indexOf(group));
        Q_EMIT selectionChanged(m_selected);
        load(false);
        if (shownGroup() != group)
            return Restored{Restored::What::NotRead, group, group, 0, 0};
    }
    ensureCurrent(group);

    QList<grouptext::Values> back;
    qsizetype atEnd = 0;
    const QList<qsizetype> order = orderWithRestored(m_file.count(), runs, placesOf(runs), &back, &atEnd);
    writeRestored(entry, order, back);
    Restored done{Restored::What::Contacts, group, group, back.size(), atEnd};
    done.laterGroup = laterGroup;
    return done;
}

QByteArray ContactBook::rowsHash(const QList<qsizetype>& order, const QList<grouptext::Values>& back,
                                 bool withRestored) const
{
    grouptext::ContactsHash hash;
    for (const qsizetype from : order) {
        if (from >= 0)
            hash.add(m_file.phoneBytes(from), m_file.fioBytes(from));
        else if (withRestored)
            hash.add(back.at(-1 - from).phone, back.at(-1 - from).fio);
    }
    return hash.result();
}

void ContactBook::writeRestored(const DeletedStore::Entry& entry, const QList<qsizetype>& order,
                                const QList<grouptext::Values>& back)
{
    // Recorded as under way with the group's contacts before and after, the group
    // written, and only then the record dropped: a crash anywhere leaves each contact in
    // the group or in the record, which the next start tells apart (settleDeletions).
    DeletedStore::Entry restoring = entry;
    restoring.state = DeletedStore::State::Restoring;
    restoring.before = rowsHash(order, back, false);
    restoring.after = rowsHash(order, back, true);
    m_deleted->update(restoring);
    try {
        writeChecked(entry.group, [&] { m_file.rewriteInOrder(order, back); });
    } catch (const FileError& e) {
        try {
            m_deleted->update(entry);
        } catch (const FileError&) {
            // Settled at the next start: the group is as it was.
        }
        if (dynamic_cast<const GroupChanged*>(&e) == nullptr)
            restoreFromFile();
        throw;
    }
    forgetKept(entry.id);

    Q_EMIT contactsAboutToBeReset();
    ++m_generation;
    QList<RowStatus> status;
    status.reserve(order.size());
    QHash<qsizetype, QString> reasons;
    for (const qsizetype from : std::as_const(order)) {
        if (from >= 0 && m_statusReasons.contains(from))
            reasons.insert(status.size(), m_statusReasons.value(from));
        status.append(from >= 0 ? m_status.at(from) : rowStatus(ContactOutcome::NotProcessed));
    }
    m_status = std::move(status);
    m_statusReasons = std::move(reasons);
    m_ticked = 0;
    for (qsizetype row = 0; row < m_file.count(); ++row)
        m_ticked += m_file.ticked(row) ? 1 : 0;
    Q_EMIT contactsReset();
}
