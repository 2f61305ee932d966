#pragma once

#include "base/contactoutcome.h"
#include "base/fileerror.h"
#include "base/fileio.h"
#include "contacts/contact.h"
#include "contacts/csvimport.h"
#include "contacts/deletedstore.h"
#include "contacts/groupfile.h"
#include "contacts/groupfiles.h"
#include "contacts/grouptext.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// A change refused because the group's file is no longer what the list shows. Another
// program changed it (Changed: the list has been read again from the file) or moved or
// deleted it (Gone: the groups have been listed again; the file is never made anew).
// Nothing was written; message() says so to the user.
class GroupChanged : public FileError {
public:
    enum class Kind : quint8 { Changed, Gone };
    GroupChanged(Kind kind, const QString& group, const QString& path);
    Kind kind() const { return m_kind; }
    const QString& message() const { return reason(); }

private:
    Kind m_kind;
};

// The contact book as the program works on it: the groups, the selected group, and the
// contacts of the shown group with their ticks and mailing statuses. The shown group's
// file is held and written by its GroupFile; the book keeps the rows' statuses and the
// rules around every change. Every change that reaches a file writes it at once; a write
// that fails throws FileError, after the list has been brought back to what the file
// holds where the list had run ahead of it.
// Before every change of the shown group (a tick, all ticks, an edit, a delete, an
// import, an added contact) the file's stamp is compared with the one the list was read
// at: a file changed or gone since throws GroupChanged and nothing is written.
class ContactBook : public QObject {
    Q_OBJECT
public:
    // contactsFolder ends with a path separator.
    explicit ContactBook(const QString& contactsFolder, QObject* parent = nullptr);

    // Groups in listing order, and the selected one (-1, empty name: none).
    const QStringList& groups() const { return m_groups; }
    int selectedIndex() const { return m_selected; }
    bool hasSelectedGroup() const { return m_selected >= 0; }
    QString selectedGroup() const { return m_selected >= 0 ? m_groups.at(m_selected) : QString(); }
    // The group whose file the contact list mirrors; empty when the list stands for no
    // file (nothing loaded, or the load failed). Writes of the list go only there.
    const QString& shownGroup() const { return m_file.group(); }

    // A contact as the user saw it: its phone and full name as the file's bytes, and which
    // of the rows equal to it in both it was (0: the first in list order). It names the
    // same person after the list is read again, wherever that person's row is then.
    struct Person {
        QByteArray phone;
        QByteArray fio;
        qsizetype nth = 0;
        bool operator==(const Person&) const = default;
    };
    Person person(qsizetype row) const;
    // The row of that person now; -1 when the list holds no such contact.
    qsizetype rowOf(const Person& who) const;
    // The same for many, in one pass over the list: each person's row or -1.
    QList<qsizetype> rowsOf(const QList<Person>& people) const;
    QList<Person> people(const QList<int>& rows) const;
    // Counts the times the rows were read or rearranged: a row number taken at one count
    // names the same contact only at that count.
    quint64 generation() const { return m_generation; }

    // Why the selected group's file can't be read (no permission, a read error); empty
    // when it was read, or is no group at all. The list then shows no contact and every
    // command on its contacts is refused; deleting and renaming the group still work.
    const QString& unreadable() const { return m_unreadable; }

    // The rows the list shows: those of the held file, once the list has been told of them.
    qsizetype count() const { return m_status.size(); }
    qsizetype tickedCount() const { return m_ticked; }
    // The rows are held as places in the file's bytes; these make contacts of them.
    ContactList contacts() const;
    Contact contact(qsizetype row) const;
    QString phone(qsizetype row) const;
    QString fio(qsizetype row) const;
    // The same as the file's Windows-1251 bytes.
    QByteArray phoneBytes(qsizetype row) const { return m_file.phoneBytes(row); }
    QByteArray fioBytes(qsizetype row) const { return m_file.fioBytes(row); }
    bool ticked(qsizetype row) const { return m_file.ticked(row); }
    // The mailing run's mark on a row, and the reason a send of it failed without an
    // answer (empty for the others).
    ContactOutcome status(qsizetype row) const { return outcomeOf(m_status.at(row)); }
    QString statusReason(qsizetype row) const { return m_statusReasons.value(row); }
    // Whether the row's mark is an earlier run's: the row was outside the last run begun.
    bool earlierResult(qsizetype row) const { return isEarlier(m_status.at(row)); }
    // The first row other than exceptRow (-1: none left out) whose phone is the same
    // number (phonekey::sameNumber), or -1.
    qsizetype rowOfNumber(const QString& phone, qsizetype exceptRow = -1) const;
    bool phoneTaken(const QString& phone, qsizetype exceptRow = -1) const { return rowOfNumber(phone, exceptRow) >= 0; }

    // The start-up loading: the groups listed afresh, the first selected and loaded.
    void startUp();
    // Selects a group without loading it (-1: none).
    void select(int index);
    // Loads the selected group; when that fails, the first group is selected and loaded
    // instead. Nothing happens while there are no groups.
    void loadSelected() { load(true); }

    // A tick changed by the user, written at once. Rows that show the same section of
    // the file (a repeated section name) change with it. The same value does nothing.
    void setTick(qsizetype row, bool ticked);
    // Every tick set, in one write; nothing written when nothing changes.
    void setAllTicks(bool ticked);
    // The ticks of these rows (any order) set, with the rows that show their sections, in
    // one write; nothing written when nothing changes.
    void setTicks(const QList<int>& rows, bool ticked);
    // Removes the rows (any order, no repeats) of `group`, chosen at `generation`, and
    // writes the file anew. A list read again since (or showing another group) throws
    // GroupChanged naming `group`: nothing is removed.
    void removeRows(QString group, quint64 generation, QList<int> rows);
    void removeRows(QList<int> rows) { removeRows(shownGroup(), m_generation, std::move(rows)); }
    // Removes the selected group's file (kept for a restore when a store is given), then
    // the start-up loading; a failure leaves it listed, and with a store throws FileError.
    void deleteSelectedGroup();

    // Creates the contacts folder when it is missing.
    void ensureFolder() const { m_files.ensureFolder(); }
    const QString& folder() const { return m_files.folder(); }
    // The file the shown group's list stands for; empty when none.
    QString shownPath() const { return shownGroup().isEmpty() ? QString() : m_file.path(); }

    // Before a read of the shown group's rows that must be true now (an export): a file
    // changed by another program since the list was read is read again (the list then
    // shows it, or no file when it can't be read); a file moved or deleted throws
    // GroupChanged (Gone) after the groups were listed again.
    void catchUpShown();
    // Catches up with changes made by other programs: the groups listed afresh (the
    // selection stays on its group while that is listed, otherwise the first is loaded)
    // and the shown group read again when its file is not the one the list was read from.
    // True when the contact list was read again; `aboutToReload`, when given, is called
    // right before that, while the old rows are still there.
    bool refresh(const std::function<void()>& aboutToReload = {});
    // A new contact in the selected group's file, then in the list: as a row when the
    // list mirrors that file, otherwise by loading the group afresh.
    void addContact(const QString& phone, const QString& fio);
    // Writes the phone and full name into the section the person's row shows in `group`.
    // A person the list no longer holds, or a list showing another group, throws
    // GroupChanged naming `group` after the list was read again: nothing is written.
    // False, nothing written, when the file has no such section. The list is not
    // reloaded here.
    bool editContact(QString group, const Person& who, const QString& phone, const QString& fio);
    bool editContact(qsizetype row, const QString& phone, const QString& fio)
    {
        if (row < 0 || row >= count())
            return false;
        return editContact(shownGroup(), person(row), phone, fio);
    }
    // A new empty group, appended and selected, shown with an empty list. False when a
    // file of that name (or of the name in other letters) is in the way.
    bool addGroup(const QString& name);
    // Renames the selected group's file. False when another file bears the new name.
    bool renameSelectedGroup(const QString& name);

    // Appends imported contacts to `group`, which must be the shown group: the whole list
    // and then the new contacts (ticked as the file's column «Отмечен» says, else not) are written as sections 1..N in
    // one write, and only then do the new rows appear. False, nothing written, when `group` is not the shown group. A
    // failed write throws FileError after the list has been read again from the file.
    bool importContacts(const QString& group, const csvimport::ImportedContacts& contacts);

    // The mailing run's mark on a row.
    void setStatus(qsizetype row, ContactOutcome status, const QString& reason = {});
    // A run begins on these rows: each shows «Не обработано» until this run judges it,
    // and every other row that shows an outcome keeps it as an earlier run's.
    void beginRun(const QList<int>& rows);

    // Deleted groups and contacts are kept there from now on, for restoreLastDeletion()
    // (contactbookundo.cpp); without a store they are gone for good.
    void keepDeletionsIn(const DeletedStore* store) { m_deleted = store; }
    struct Restored {
        enum class What : quint8 {
            Nothing,       // nothing kept to restore
            Group,         // the group's file is back, as `group`
            Contacts,      // `contacts` contacts are back in `group`
            GroupMissing,  // the group the contacts were deleted from is gone: kept
            NotRead,       // that group could not be read (said through loadRefused): kept
        };
        What what = What::Nothing;
        QString group;
        QString deletedAs;  // the group's name when deleted (another when that was taken)
        qsizetype contacts = 0;
        qsizetype atEnd = 0;  // restored contacts put at the end: their neighbours were gone
        // Their own group is gone for good: they went to a group of its name made later.
        bool laterGroup = false;
    };
    // Brings back the last deletion kept: a group's file under its name (or, when that is
    // taken, the first free "<name> (N)"), selected and shown; contacts into their group,
    // each run of them between the neighbours it had where the group still holds those
    // side by side, otherwise at the end, and the group shown. The group's file is checked
    // as for every change (GroupChanged). A failure throws FileError and keeps the deletion.
    Restored restoreLastDeletion();
    // Every kept deletion gone for good.
    void clearDeletions();
    // What the start-up found of deletions and restores a crash cut short, for the user
    // (empty: nothing to say); taking them empties the list.
    QStringList takeNotes() { return std::exchange(m_notes, {}); }

Q_SIGNALS:
    // The group list was listed afresh (the selection with it).
    void groupsReset();
    void groupAppended(int index);
    void groupRenamed(int index);
    // The same rename by the names: what follows a group by its name follows it.
    void groupNameChanged(const QString& from, const QString& to);
    // The book moved the selection itself.
    void selectionChanged(int index);
    // The whole contact list changes.
    void contactsAboutToBeReset();
    // A group could not be read; the list stands for another group or for none.
    void loadRefused(const QString& path, const QString& reason);
    void contactsReset();
    void contactsAboutToBeAppended(int first, int last);
    void contactsAppended();
    void ticksChanged(int first, int last);
    void statusChanged(int row);
    // Many rows' marks changed at once (a run began).
    void statusesChanged();

private:
    // quiet: a failure is not reported (loadRefused); the caller says what went wrong.
    void load(bool fallbackAllowed, bool quiet = false);
    void clearContacts();
    // The shown rows and everything about them gone, without a word to the list.
    void forgetRows();
    // Sets a row's tick in the list and in the held bytes.
    void putTick(qsizetype row, bool ticked);
    // Writes the ticks of the list; a failure brings the list back to the file.
    void writeTicks();
    // Writes the whole list, then the imported contacts when given (as new rows, unticked),
    // as sections 1..N into the group's file.
    void rewrite(const QString& group, const csvimport::ImportedContacts* added = nullptr);
    // The rows the held file has beyond those the list shows appear, with their statuses.
    void showAddedRows();
    // A write of the list failed: the list is loaded again from the file (rows and
    // ticks); a file that can't be read either leaves the list standing for no file.
    void restoreFromFile();
    // Throws GroupChanged, after reading the list or the groups again, when the group's
    // file is gone or (for the shown group) not the file the list was read from. The
    // group is taken by value: the reading again changes the names the book holds.
    void ensureCurrent(QString group);
    // A write of the group's file was called off at its last check (StaleGroupFile): the
    // groups or the list read again, then GroupChanged naming the group.
    [[noreturn]] void refuseStale(QString group);
    // Runs a write of the group's file; one called off at its last check ends in
    // refuseStale(). The names taken by value are copies of what the user acted on: a
    // reading again changes the names the book holds.
    void writeChecked(QString group, const std::function<void()>& write);
    // The groups listed afresh, the selection kept on its group where it can be; true
    // when the selected group is no longer listed (the first is selected then).
    bool relist();
    // After a group's file went: the groups listed afresh and the selected one loaded.
    void showWhatIsThere();
    // The deletions kept (contactbookundo.cpp).
    void dropGroupFile(const QString& group);
    void removeRowsKept(QList<int> rows);
    quint64 keepRemoved(QList<int> rows);
    void forgetKept(quint64 id);
    // Deletions and restores a crash cut short, settled by the group's contacts: each
    // contact left either in its group or among the deletions, never both. What can't be
    // told by the hashes is told to the user (the notes returned).
    QStringList settleDeletions();
    void settle(const DeletedStore::Entry& e, QStringList& notes);
    // A deletion of contacts whose group has been written without them: Kept.
    void markKept(quint64 id);
    // The hash of the rows in `order` (see writeRestored), with or without the restored.
    QByteArray rowsHash(const QList<qsizetype>& order, const QList<grouptext::Values>& back, bool withRestored) const;
    Restored restoreGroup(const DeletedStore::Entry& entry);
    Restored restoreContacts(const DeletedStore::Entry& entry);
    // Writes the shown group with the restored contacts in `order` (old rows >= 0, the
    // contacts of `back` as -1 - index) and shows it; a failure keeps the deletion.
    void writeRestored(const DeletedStore::Entry& entry, const QList<qsizetype>& order,
                       const QList<grouptext::Values>& back);
    // Where each run goes back: a row before which it goes in place, or -1 for the end.
    QList<qsizetype> placesOf(const QList<DeletedStore::Run>& runs) const;

    GroupFiles m_files;
    QStringList m_groups;
    int m_selected = -1;
    // The shown group's file and its rows; its group is the shown group.
    GroupFile m_file{m_files};
    // A row's outcome in the low bits and, in the top one, whether it is an earlier run's:
    // one byte a row, moved along with the row by every change of the list.
    enum class RowStatus : quint8 {};
    static constexpr quint8 kEarlier = 0x80;
    static RowStatus rowStatus(ContactOutcome outcome) { return RowStatus(quint8(outcome)); }
    static ContactOutcome outcomeOf(RowStatus s) { return ContactOutcome(quint8(s) & ~kEarlier); }
    static bool isEarlier(RowStatus s) { return (quint8(s) & kEarlier) != 0; }
    QList<RowStatus> m_status;
    QHash<qsizetype, QString> m_statusReasons;  // by row, for the few rows that have one
    qsizetype m_ticked = 0;
    quint64 m_generation = 0;
    QStringList m_notes;
    QString m_unreadable;
    const DeletedStore* m_deleted = nullptr;
};
