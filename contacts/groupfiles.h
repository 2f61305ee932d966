#pragma once

#include "base/fileerror.h"
#include "base/regularfile.h"
#include "contacts/contact.h"
#include "contacts/grouptext.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// The contact book on disk: one INI group file per group, "<name>.dat" in the contacts
// folder, one section per contact numbered 1..N in file order. Every operation reads
// or writes the whole file; failures throw FileError.
class GroupFiles {
public:
    // contactsFolder ends with a path separator.
    explicit GroupFiles(QString contactsFolder);

    const QString& folder() const { return m_folder; }
    QString pathOf(const QString& group) const;

    // Group names in listing order: "*.dat" regardless of letter case, a name repeated
    // in other letters listed once. Only regular files and links to regular files are
    // group files: folders, FIFOs, devices, sockets and dangling links are left out, and
    // so is a file named just ".dat" (no name). Nothing is opened. Missing folder: none.
    QStringList discover() const;

    // Whether anything in the contacts folder (a file of any kind, a folder, a link)
    // bears the group's file name in other letters: "<group>.dat" compared regardless of
    // letter case, as the listing compares names, so a group made beside it would hide
    // it or be hidden at the next start. exceptFile, a file name, is left out: the
    // renamed group's own file.
    bool nameTaken(const QString& group, const QString& exceptFile = QString()) const;

    // Creates the contacts folder when it is missing.
    void ensureFolder() const;

    // The contacts in file order, each with the section it shows; a missing file is an
    // empty group.
    ContactList load(const QString& group) const;

    // The group held as the bytes the program writes for it (grouptext.h), the file read
    // once; a missing file is an empty group. A load writes the ticks back as setting each
    // of them would: those of the rows up to the last ticked one; the write is left out
    // when it would leave the file as it is, and a failed one is let be (the file holds
    // these ticks already). *stamp gets the file the text stands for (see
    // ContactBook), nullopt when that can't be told; *fileStamp, when given, the file as
    // the rows show it (as read, or as written back), nullopt for a missing file.
    // A file holding a value of kMaxValueBytes or more is refused (FileError).
    grouptext::Text loadText(const QString& group, std::optional<regularfile::Stamp>* stamp,
                             std::optional<regularfile::Stamp>* fileStamp = nullptr) const;

    // The tick of each of `count` rows, given by tickOf(row) as (section, ticked), goes
    // to that section of the file as read now; no section is ever created.
    // *written, when given, gets the stamp of the file written (as inifile::writeBytes).
    void writeTicks(const QString& group, qsizetype count, const std::function<std::pair<int, bool>(qsizetype)>& tickOf,
                    std::optional<regularfile::Stamp>* written = nullptr) const;

    // Checked of contacts[i] for i < count (all when count < 0) goes to the section the
    // contact shows (Contact::section); no section is ever created.
    void writeTicks(const QString& group, const ContactList& contacts, qsizetype count = -1) const;

    // The file's content replaced by sections 1..N in list order.
    void rewrite(const QString& group, const ContactList& contacts) const;

    // A new section after the greatest section number, with Telefon and Fio; returns
    // its index in file order (the last). *written as for writeTicks.
    int append(const QString& group, const QString& phone, const QString& fio,
               std::optional<regularfile::Stamp>* written = nullptr) const;

    // Fio then Telefon set in the section at that position in file order;
    // false (nothing written) when the file has no section there. *written as for writeTicks.
    bool update(const QString& group, qsizetype position, const QString& phone, const QString& fio,
                std::optional<regularfile::Stamp>* written = nullptr) const;

    // An empty file; never replaces or empties an existing one (throws instead).
    void create(const QString& group) const;

    // Moves the file to the new name; never replaces an existing file.
    void rename(const QString& from, const QString& to) const;

    void remove(const QString& group) const;

private:
    QString m_folder;
    // Groups whose file bears another name than "<group>.dat": one that is not UTF-8 (its
    // group name read as Windows-1251) or ends in ".DAT"; kept by the last listing.
    mutable QHash<QString, QString> m_namedOtherwise;
};
