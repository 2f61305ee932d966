#pragma once

#include "base/fileerror.h"
#include "base/fileio.h"
#include "contacts/contact.h"
#include "contacts/grouptext.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The contacts folder: one INI group file per group, "<name>.dat", one section per
// contact numbered 1..N in file order. Here groups are listed, named, made, renamed and
// removed; what a group file holds is read and written by GroupFile (groupfile.h).
// Failures throw FileError.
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
