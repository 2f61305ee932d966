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

}  // namespace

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
    if (regularfile::exists(path))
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
    return m_deleted->keepContacts(shownGroup(), starts.size(), runAt);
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
    if (!regularfile::exists(kept)) {
        // Its file went astray: the deletion is of no use any more.
        forgetKept(entry.id);
        throw FileError(QDir::toNativeSeparators(kept), systemreason::ofError(ENOENT));
    }
    // A name taken since (by a new group or another program) is never replaced.
    QString name = entry.group;
    for (int n = 2; regularfile::exists(m_files.pathOf(name)) || m_files.nameTaken(name); ++n)
        name = QStringLiteral("%1 (%2)").arg(entry.group).arg(n);
    m_deleted->unlist(entry.id);
    try {
        moveFileNoReplace(kept, m_files.pathOf(name));
    } catch (const FileError&) {
        try {
            m_deleted->relist(entry);
        } catch (const FileError&) {
            // The file stays where it was kept; only the list of deletions lost it.
        }
        throw;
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
    if (!m_groups.contains(group) || !regularfile::exists(m_files.pathOf(group)))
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
    return Restored{Restored::What::Contacts, group, group, back.size(), atEnd};
}

void ContactBook::writeRestored(const DeletedStore::Entry& entry, const QList<qsizetype>& order,
                                const QList<grouptext::Values>& back)
{
    // Unlisted while written: a crash in between leaves it out rather than twice.
    m_deleted->unlist(entry.id);
    try {
        m_file.rewriteInOrder(order, back);
    } catch (const FileError&) {
        try {
            m_deleted->relist(entry);
        } catch (const FileError&) {
            // Its contacts file stays until the next listing of deletions.
        }
        restoreFromFile();
        throw;
    }
    forgetKept(entry.id);

    Q_EMIT contactsAboutToBeReset();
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
