#pragma once

#include <QList>
#include <QString>

// One contact of a group: a section of its group file.
struct Contact {
    QString phone;         // Telefon
    QString fio;           // Fio
    bool checked = false;  // Checked
    // Index, in file order, of the section whose values the contact shows (with a
    // repeated section name, the last section of that name); -1 while the contact is
    // in no file. Tick writes go there. Not part of the contact's values.
    int section = -1;

    bool operator==(const Contact& other) const
    {
        return phone == other.phone && fio == other.fio && checked == other.checked;
    }
};

using ContactList = QList<Contact>;
