#pragma once

#include "contacts/contactbook.h"
#include "tests/support/programfolder.h"

#include <QStringList>

// The phones of the rows the book shows, in list order.
inline QStringList phones(const ContactBook& book)
{
    QStringList list;
    for (const Contact& c : book.contacts())
        list.append(c.phone);
    return list;
}

// A program folder and a contact book on its Base/, started once the test has written
// its groups.
struct BookFixture {
    ProgramFolder folder;
    ContactBook book{folder.base()};

    void start() { book.startUp(); }
    // Selects the group and shows its contacts.
    void show(const QString& group)
    {
        book.select(int(book.groups().indexOf(group)));
        book.loadSelected();
    }
};
