/*
 * Dialog that adds a group: openAdd empties the name field and shows it, and AddClick makes the
 * book's folder, checks the name, and accepts only once the book has added the group.
 */
#include "contacts/gui/addgroupdialog.h"

#include "base/fileerrortext.h"
#include "contacts/contactbook.h"
#include "widgets/uiseam.h"

#include <QLineEdit>
#include <QPushButton>

AddGroupDialog::AddGroupDialog(QWidget* parent, ContactBook& book)
    : GroupNameDialog(parent, book, QStringLiteral("Добавить группу"))
{
    setObjectName(QStringLiteral("TForm4"));
    Add = makeButton("Add", QStringLiteral("Добавить"));
    connect(Add, &QPushButton::clicked, this, &AddGroupDialog::AddClick);
}

void AddGroupDialog::openAdd()
{
    group->clear();
    group->setFocus();
    ui::exec(this);
}

void AddGroupDialog::AddClick()
{
    // The folder comes first: without it no group file can be made, and the name is not checked
    // when it fails.
    try {
        m_book.ensureFolder();
    } catch (const FileError& e) {
        ui::error(this, cannotCreateFolderText(e));
        return;
    }
    QString name;
    if (!nameChecks(name))
        return;
    try {
        // False means a group of that name exists: the dialog stays open after the warning.
        if (!m_book.addGroup(name)) {
            warnExists();
            return;
        }
    } catch (const FileError& e) {
        ui::warning(this, cannotCreateText(e));
        return;
    }
    accept();
}
