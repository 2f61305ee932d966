#pragma once

#include "base/codepage.h"
#include "base/inidocument.h"
#include "contacts/contact.h"
#include "contacts/groupfiles.h"
#include "contacts/grouptext.h"

#include <QString>

// A group file read and written the plain way, by the INI document, apart from the
// program's own GroupFile: what a test compares the program's files with, and how it lays
// out a group before the program starts.
namespace groupondisk {

// The file of `group` in the contacts folder, found as the program finds it.
inline QString pathOf(const QString& folder, const QString& group)
{
    GroupFiles files(folder);
    files.discover();
    return files.pathOf(group);
}

// The contacts in file order, each with the section it shows (the last of its name); a
// missing file is an empty group.
inline ContactList read(const QString& folder, const QString& group)
{
    const IniDocument doc = inifile::read(pathOf(folder, group));
    ContactList contacts;
    for (const IniDocument::Section& section : doc.sections()) {
        const qsizetype s = doc.findSection(section.name);
        Contact c;
        c.section = int(s);
        if (const QByteArray* v = doc.findValue(s, "Telefon"))
            c.phone = codepage::toUnicode(*v);
        if (const QByteArray* v = doc.findValue(s, "Fio"))
            c.fio = codepage::toUnicode(*v);
        if (const QByteArray* v = doc.findValue(s, "Checked")) {
            const auto number = iniToInt(*v);
            c.checked = number && *number != 0;
        }
        contacts.append(c);
    }
    return contacts;
}

// "Checked" of the section at that index, which is the last of its name (the one its rows
// show), set to 1 or 0.
inline void setChecked(IniDocument& doc, qsizetype section, bool ticked)
{
    Q_ASSERT(doc.findSection(doc.sections().at(section).name) == section);
    doc.setValue(doc.sections().at(section).name, "Checked", ticked ? "1" : "0");
}

// The file replaced by sections 1..N with the contacts in list order, saved atomically.
inline void rewrite(const QString& folder, const QString& group, const ContactList& contacts)
{
    const QString path = pathOf(folder, group);
    QByteArray text;
    const bool safe = grouptext::rewritten(
        contacts.size(),
        [&contacts](qsizetype i) {
            const Contact& c = contacts[i];
            return grouptext::Values{codepage::fromUnicode(c.phone), codepage::fromUnicode(c.fio), c.checked};
        },
        &text);
    if (!safe)
        throw inifile::unsafeTextError(path);
    fileio::saveAtomically(path, text);
}

}  // namespace groupondisk
