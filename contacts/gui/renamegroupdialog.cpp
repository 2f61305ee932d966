#include "contacts/gui/renamegroupdialog.h"

#include "contacts/contactbook.h"
#include "widgets/uiseam.h"

#include <QLineEdit>
#include <QPushButton>

RenameGroupDialog::RenameGroupDialog(QWidget* parent, ContactBook& book)
    : GroupNameDialog(parent, book, QStringLiteral("Изменить группу"))
{
    setObjectName(QStringLiteral("TForm7"));
    save = makeButton("save", QStringLiteral("Сохранить"));
    connect(save, &QPushButton::clicked, this, &RenameGroupDialog::saveClick);
}

void RenameGroupDialog::openRename()
{
    if (!m_book.hasSelectedGroup())
        return;
    group->setText(m_book.selectedGroup());
    group->setFocus();
    ui::exec(this);
}

void RenameGroupDialog::saveClick()
{
    if (!m_book.hasSelectedGroup())
        return;
    QString name;
    if (!nameChecks(name))  // the group's own name is tested too
        return;
    try {
        if (!m_book.renameSelectedGroup(name)) {
            warnExists();
            return;
        }
    } catch (const GroupChanged& e) {
        // Moved or deleted by another program: the group list shows what there is now.
        ui::warning(this, e.message());
        reject();
        return;
    } catch (const FileError&) {
        // Any other failure: the group keeps its name.
    }
    accept();
}
