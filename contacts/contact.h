#pragma once

#include <QList>
#include <QString>

// One contact of a group: a section of its group file.
struct Contact {
    QString phone;    // Telefon
    QString fio;      // Fio
    bool checked = false;  // Checked

    bool operator==(const Contact&) const = default;
};

using ContactList = QList<Contact>;
