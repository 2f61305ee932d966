#include "contacts/gui/addcontactdialog.h"

#include "contacts/fileerrortext.h"
#include "app/gui/mainwindow.h"
#include "widgets/uiseam.h"
#include "contacts/gui/contactlistmodel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

AddContactDialog::AddContactDialog(MainWindow* main)
    : ContactDialog(main, QStringLiteral("Добавить контакт"))
{
    setObjectName(QStringLiteral("TForm2"));
    add = makeButton("add", QStringLiteral("Добавить"));
    connect(add, &QPushButton::clicked, this, &AddContactDialog::addClick);
}

void AddContactDialog::openAdd()
{
    if (m_main->Groups->topLevelItemCount() == 0)
        return;
    telefon->clear();
    fio->clear();
    telefon->setFocus();
    ui::exec(this);
}

void AddContactDialog::addClick()
{
    // Without a focused group there is no file to write to, and a row must never
    // appear in the contact list without its section.
    if (!m_main->hasSelectedGroup())
        return;
    if (!commonChecks(-1))
        return;
    const QString group = m_main->selectedGroup();
    const GroupFiles& files = m_main->groupFiles();
    try {
        files.ensureFolder();
    } catch (const FileError& e) {
        ui::warning(this, cannotCreateFolderText(e));
        return;
    }
    int section = -1;
    try {
        // The section first: a row appears only when its contact is in the file.
        section = files.append(group, telefon->text(), fio->text());
    } catch (const FileError& e) {
        ui::warning(this, notSavedText(e));
        return;
    }
    if (m_main->shownGroup() == group) {
        m_main->BaseModel->appendContact(Contact{telefon->text(), fio->text(), false, section});
        m_main->updateStatus();
    } else {
        // The list mirrors no file of this group (its load failed): load it afresh
        // rather than add a row beside contacts of another file.
        m_main->buttonClick();
    }
    accept();
}
