#pragma once

#include "contacts/grouptext.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What «Восстановить удалённое» can bring back: the last deletions of groups and of
// contacts, kept in a folder of their own beside the contacts folder (never inside it, so
// it is never listed as a group). A deleted group's file is moved there as it is; the
// contacts of one delete go to one file there with the neighbours they had, so that they
// can go back to their place. An index file lists the deletions, oldest first.
//
// Personal data is not hoarded: at most kMaxKept deletions are kept, and none older than
// kMaxAgeDays days (nor one dated more than that ahead of the clock); the rest go, files
// and all, at every change and at every listing. Every write is atomic; failures throw
// FileError and leave the kept deletions as they were.
class DeletedStore {
public:
    static constexpr int kMaxKept = 20;
    static constexpr int kMaxAgeDays = 30;

    enum class Kind : quint8 { Group, Contacts };

    // Where a deletion stands. A delete of contacts is recorded Deleting before the group
    // is written without them, a restore Restoring before the group is written with
    // them; each becomes Kept, or goes, once its group write is done. A record left
    // Deleting or Restoring by a crash is settled at the next start by the group's
    // contacts (see ContactBook::settleDeletions): their hash before and after the write.
    enum class State : quint8 { Kept, Deleting, Restoring };

    struct Entry {
        quint64 id = 0;
        Kind kind = Kind::Group;
        qint64 deletedAtMs = 0;  // UTC, milliseconds since the epoch
        QString group;
        State state = State::Kept;
        // The fingerprint (grouptext::ContactsHash) of the group's contacts before and after the write
        // under way; empty when none is.
        QByteArray before;
        QByteArray after;
        // For contacts: the deletion of their whole group that took them along (0: none);
        // a restore of that group sets `group` to the name it comes back under.
        quint64 follows = 0;
        // For a group being restored: the name it comes back as, which the deletions of
        // contacts that follow it take on should a crash leave the record behind.
        QString restoredAs;
    };

    // The contact right before or after a run of deleted contacts, as it stood in the
    // file; absent when the run began or ended the group.
    struct Neighbour {
        bool present = false;
        QByteArray phone;  // Windows-1251, as in the file
        QByteArray fio;
    };
    // Contacts deleted together that stood side by side.
    struct Run {
        Neighbour before;
        Neighbour after;
        QList<grouptext::Values> contacts;
    };

    using Clock = std::function<QDateTime()>;

    // folder ends with a path separator. The clock gives the time of a deletion and
    // judges the age of those kept.
    explicit DeletedStore(QString folder, Clock clock = {});

    const QString& folder() const { return m_folder; }

    // The deletions kept now, oldest first, after those past the limits have gone.
    QList<Entry> entries() const;
    std::optional<Entry> last() const;

    // Moves the group's file here and records it; a failure leaves the file where it was
    // and nothing recorded.
    void keepGroup(const QString& group, const QString& path) const;
    // Moves the group's file here and records it; a failure leaves the file where it was
    // and nothing recorded. Deletions of contacts from that group follow it from then on.
    // (keepGroup above.)
    // Records deleted contacts of the group (Deleting, with the hashes of the group's
    // contacts before and after) and returns the deletion's id; the caller writes the
    // group without them next, then marks it Kept (update), or takes the deletion back
    // (forget) when that write fails.
    // `runAt` gives run 0, 1, ... runCount - 1 in turn, each once, while they are
    // written: a deletion of half a million rows is never held as runs all at once.
    using RunAt = std::function<Run(qsizetype)>;
    quint64 keepContacts(const QString& group, qsizetype runCount, const RunAt& runAt, const QByteArray& before,
                         const QByteArray& after) const;

    // Where a kept group's file lies.
    QString groupFile(const Entry& entry) const;
    // The contacts of a kept deletion of contacts.
    QList<Run> contactsOf(const Entry& entry) const;

    // The record of that deletion (same id) replaced by `entry`; nothing when it is gone.
    void update(const Entry& entry) const;
    // A kept group's file put back as `name`: the record gone, and the deletions of
    // contacts that followed the group follow it to `name` (one write of the index).
    void groupRestored(const Entry& entry, const QString& name) const;
    // A group renamed: deletions of its contacts follow it.
    void groupRenamed(const QString& from, const QString& to) const;
    // Whether a deletion of that id is recorded.
    bool holds(quint64 id) const;
    // The deletion gone with its files.
    void forget(quint64 id) const;
    // Every kept deletion gone.
    void clear() const;

private:
    QString indexPath() const;
    QString contactsFile(quint64 id) const;
    QList<Entry> readIndex() const;
    void writeIndex(const QList<Entry>& entries) const;
    // Those past the limits dropped from the list (their files removed once the index
    // no longer names them).
    QList<Entry> withinLimits(QList<Entry> entries, QList<Entry>* dropped) const;
    void removeFiles(const Entry& entry) const;
    void ensureFolder() const;
    quint64 nextId(const QList<Entry>& entries) const;

    QString m_folder;
    Clock m_clock;
};

// Moves a file to a path nothing bears, never replacing anything there; across file
// systems it is copied and the original removed. Throws FileError naming `to` or `from`.
void moveFileNoReplace(const QString& from, const QString& to);
