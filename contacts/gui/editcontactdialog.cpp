#include "contacts/gui/editcontactdialog.h"

#include "contacts/fileerrortext.h"
#include "app/gui/mainwindow.h"
#include "widgets/uiseam.h"
#include "contacts/gui/contactlistmodel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

EditContactDialog::EditContactDialog(MainWindow* main)
    : ContactDialog(main, QStringLiteral("Редактирование контакта"))
{
    setObjectName(QStringLiteral("TForm6"));
    save = makeButton("save", QStringLiteral("Сохранить"));
    connect(save, &QPushButton::clicked, this, &EditContactDialog::saveClick);
}

void EditContactDialog::openEdit()
{
    if (m_main->BaseModel->count() == 0)
        return;
    const QModelIndex current = m_main->Base->currentIndex();
    if (!current.isValid())
        return;
    const Contact& contact = m_main->BaseModel->contact(current.row());
    setPhone(contact.phone);  // a phone longer than can be typed is shown whole
    fio->setText(contact.fio);
    telefon->setFocus();
    ui::exec(this);
}

void EditContactDialog::saveClick()
{
    const QModelIndex current = m_main->Base->currentIndex();
    if (!current.isValid() || !m_main->hasSelectedGroup())
        return;
    const qsizetype row = current.row();
    if (!commonChecks(row))
        return;
    try {
        // The section whose values the row shows (with a repeated section name, not the
        // one at the row's position).
        const qsizetype section = m_main->BaseModel->contact(row).section;
        if (section < 0 || !m_main->groupFiles().update(m_main->selectedGroup(), section, telefon->text(), fio->text()))
            return;  // the file has no section there: nothing written
    } catch (const FileError& e) {
        ui::warning(this, notSavedText(e));
        return;
    }
    accept();
    m_main->buttonClick();
}
