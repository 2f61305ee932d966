#include "contacts/gui/addcontactdialog.h"

#include "base/fileerrortext.h"
#include "contacts/contactbook.h"
#include "widgets/uiseam.h"

#include <QLineEdit>
#include <QPushButton>

AddContactDialog::AddContactDialog(QWidget* parent, ContactBook& book)
    : ContactDialog(parent, book, QStringLiteral("Добавить контакт"))
{
    setObjectName(QStringLiteral("TForm2"));
    add = makeButton("add", QStringLiteral("Добавить"));
    connect(add, &QPushButton::clicked, this, &AddContactDialog::addClick);
}

void AddContactDialog::openAdd()
{
    if (m_book.groups().isEmpty())
        return;
    telefon->clear();
    fio->clear();
    telefon->setFocus();
    ui::exec(this);
}

void AddContactDialog::addClick()
{
    // Without a selected group there is no file to write to.
    if (!m_book.hasSelectedGroup())
        return;
    if (!commonChecks(-1))
        return;
    try {
        m_book.ensureFolder();
    } catch (const FileError& e) {
        ui::warning(this, cannotCreateFolderText(e));
        return;
    }
    try {
        m_book.addContact(telefon->text(), fio->text());
    } catch (const GroupChanged& e) {
        // Read again, the list may show the phone now; a group that went takes nothing.
        ui::warning(this, e.message());
        if (e.kind() == GroupChanged::Kind::Gone)
            reject();
        return;
    } catch (const FileError& e) {
        ui::warning(this, notSavedText(e));
        return;
    }
    accept();
}
