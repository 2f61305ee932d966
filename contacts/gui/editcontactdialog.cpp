#include "contacts/gui/editcontactdialog.h"

#include "base/fileerrortext.h"
#include "contacts/contactbook.h"
#include "widgets/uiseam.h"

#include <QLineEdit>
#include <QPushButton>

EditContactDialog::EditContactDialog(QWidget* parent, ContactBook& book)
    : ContactDialog(parent, book, QStringLiteral("Редактирование контакта"))
{
    setObjectName(QStringLiteral("TForm6"));
    save = makeButton("save", QStringLiteral("Сохранить"));
    connect(save, &QPushButton::clicked, this, &EditContactDialog::saveClick);
}

void EditContactDialog::openEdit(int row)
{
    if (m_book.count() == 0 || row < 0 || row >= m_book.count())
        return;
    m_group = m_book.shownGroup();
    m_person = m_book.person(row);
    m_open = true;
    const Contact& contact = m_book.contact(row);
    setPhone(contact.phone);  // a phone longer than can be typed is shown whole
    fio->setText(contact.fio);
    telefon->setFocus();
    ui::exec(this);
}

void EditContactDialog::saveClick()
{
    if (!m_open || !m_book.hasSelectedGroup())
        return;
    // The checks leave the contact itself out wherever its row is now; one gone is found
    // out by the edit, which says so.
    if (!commonChecks(m_group == m_book.shownGroup() ? m_book.rowOf(m_person) : -1))
        return;
    try {
        if (!m_book.editContact(m_group, m_person, telefon->text(), fio->text()))
            return;  // the file has no section there: nothing written
    } catch (const GroupChanged& e) {
        // The list was read again: the row may show another contact now.
        ui::warning(this, e.message());
        reject();
        return;
    } catch (const FileError& e) {
        ui::warning(this, notSavedText(e));
        return;
    }
    accept();
    m_book.loadSelected();
}
