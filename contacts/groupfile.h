#pragma once

#include "base/fileio.h"
#include "contacts/groupfiles.h"
#include "contacts/grouptext.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace csvimport {
struct ImportedContacts;
}

// A write called off at its last moment: the path no longer names the file the held bytes
// stand for (another program changed, moved or removed it while the write was made).
// Nothing was replaced and nothing made; the temporary file is gone.
class StaleGroupFile : public FileError {
public:
    explicit StaleGroupFile(const QString& path);
};

// The shown group's file, held as the bytes a write of every tick makes of it
// (grouptext.h) with each contact a place in them, and the stamp of the file those bytes
// stand for. Every change of a group file is written here, each in one atomic save:
// the ticks (one, all, none), an edit, an added contact, and the rewrite of the whole list
// that a delete and an import end with; a load writes the ticks back here too. After each
// write the held bytes are those of the file written, so the next tick is always the held
// bytes with one byte changed. Failures throw FileError.
// Every write works on the bytes whose stamp it compared (the held ones, or for an edit
// and an added contact the file's own bytes, read only while it bears the held stamp), and
// lands only on the file they stand for: right before the new file is moved over the old one, the
// path's stamp (device, inode, size, times) is compared with the held one; any other
// file there, or none, calls the write off (StaleGroupFile). The window left lies
// between that comparison and the rename, a few system calls long: a change landing
// there is replaced. Whether the file is still the one held is for the caller to ask
// first too (stamp()), so that nothing is even begun on an old list.
class GroupFile {
public:
    explicit GroupFile(const GroupFiles& folder)
        : m_folder(&folder)
    {}

    // The group whose file is held; empty when none.
    const QString& group() const { return m_group; }
    QString path() const { return m_folder->pathOf(m_group); }
    // The file as the rows show it (as read, or as written here since); nullopt when there
    // was no file or it can't be told.
    const std::optional<fileio::Stamp>& stamp() const { return m_stamp; }

    // Reads the group's file (a missing file is an empty group) and writes its ticks back
    // as setting each of them would: those of the rows up to the last ticked one; the
    // write is left out when it would leave the file as it is, and a failed one is let be
    // (the file holds these ticks already). A file holding a value of
    // grouptext::kMaxValueBytes or more is refused. On a throw nothing is held.
    void load(const QString& group);
    // Holds nothing.
    void clear();
    // Holds an empty group whose (new, empty) file bears that stamp.
    void holdEmpty(const QString& group, const std::optional<fileio::Stamp>& stamp);
    // The held group's file was moved to the new name. asHeld: it was the file held when
    // it moved, and is held under its new stamp; otherwise the next change reads it again.
    void renamed(const QString& group, bool asHeld);

    qsizetype count() const { return m_rows.size(); }
    bool ticked(qsizetype row) const { return m_rows.at(row).checked; }
    // The section whose values the row shows (with a repeated section name, the last one).
    int section(qsizetype row) const { return m_rows.at(row).section; }
    // A row's phone or full name as the file's Windows-1251 bytes (a view into the held
    // bytes: valid until the next change), and as text.
    QByteArray phoneBytes(qsizetype row) const;
    QByteArray fioBytes(qsizetype row) const;
    QString phone(qsizetype row) const;
    QString fio(qsizetype row) const;
    // Some row may show another row's section: a row's section differs from its place.
    bool mayShareSections() const { return m_mayShareSections; }

    // Sets a row's tick in the held bytes; nothing is written until saveTicks().
    void putTick(qsizetype row, bool ticked);
    // Writes every row's tick: the held bytes, as they are. Something in the file's place
    // that is no file (a folder, a FIFO) is never replaced.
    void saveTicks();

    // Fio then Telefon set in the section at that position in file order of the held
    // group's file, read while it still bears the held stamp (else StaleGroupFile); false
    // (nothing written) when it has no section there.
    bool edit(int section, const QString& phone, const QString& fio);
    // A new section after the greatest section number, with Telefon and Fio, in the
    // group's file: the held one only while it bears the held stamp, another as read now
    // (a missing file is never made: StaleGroupFile). The held rows follow the file
    // written when it is the held group's.
    void append(const QString& group, const QString& phone, const QString& fio);

    // Drops the rows at these places (ascending, no repeats) from the held rows; nothing
    // is written until rewrite().
    void removeRows(const QList<int>& rows);
    // Writes the held rows, then the imported contacts when given (ticked as the file
    // said), as sections
    // 1..N; then holds the file written. Nothing is written when a value holds a line
    // break or NUL.
    void rewrite(const csvimport::ImportedContacts* added = nullptr);
    // Writes the held rows in `order`, as sections 1..N, where a place -1-i stands for the
    // values inserted[i] (a restored contact); then holds the file written.
    void rewriteInOrder(const QList<qsizetype>& order, const QList<grouptext::Values>& inserted);

    // Test seam: called with the path right before each write's last check, while the new
    // file waits to replace the old one (empty: none).
    static void setBeforeReplaceSeam(std::function<void(const QString& path)> seam);

private:
    // Writes the bytes over the file that bears `expected` (StaleGroupFile when the path
    // names another file, or none, right before the rename); *written as for
    // fileio::saveAtomically.
    static void writeOver(const QString& path, const QByteArray& bytes, const std::optional<fileio::Stamp>& expected,
                          std::optional<fileio::Stamp>* written);
    // The bytes of the file at `target` and their stamp; StaleGroupFile when nothing is
    // there, or, for the held group, another file than the one held.
    QByteArray readAsHeld(const QString& target, std::optional<fileio::Stamp>* stamp) const;
    // Writes `total` rows with the values `at` gives, as sections 1..N; then holds them.
    void writeRows(qsizetype total, const std::function<grouptext::Values(qsizetype)>& at);
    // Holds `text`, the bytes of the file that bears `stamp`.
    void hold(grouptext::Text text, const std::optional<fileio::Stamp>& stamp);
    // Writes the bytes over the file that bears `expected`, then holds them when `group`
    // is the held one.
    void saveAndHold(const QString& group, const QByteArray& bytes, const std::optional<fileio::Stamp>& expected);

    const GroupFiles* m_folder;
    QString m_group;
    QByteArray m_text;
    QList<grouptext::Place> m_rows;
    std::optional<fileio::Stamp> m_stamp;
    bool m_mayShareSections = false;
};
