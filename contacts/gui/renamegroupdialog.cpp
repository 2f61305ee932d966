#include "contacts/gui/renamegroupdialog.h"

#include "app/gui/mainwindow.h"
#include "widgets/uiseam.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

RenameGroupDialog::RenameGroupDialog(MainWindow* main)
    : GroupNameDialog(main, QStringLiteral("Изменить группу"))
{
    setObjectName(QStringLiteral("TForm7"));
    save = makeButton("save", QStringLiteral("Сохранить"));
    connect(save, &QPushButton::clicked, this, &RenameGroupDialog::saveClick);
}

void RenameGroupDialog::openRename()
{
    if (m_main->Groups->topLevelItemCount() == 0 || !m_main->hasSelectedGroup())
        return;
    group->setText(m_main->selectedGroup());
    group->setFocus();
    ui::exec(this);
}

void RenameGroupDialog::saveClick()
{
    if (!m_main->hasSelectedGroup())
        return;
    QString name;
    if (!nameChecks(name))  // the group's own entry is tested too
        return;
    const GroupFiles& files = m_main->groupFiles();
    // Another file whose name differs in letter case only: the listing would show one of
    // the two. The group's own file is no other file, so a change of case still works.
    const QString ownFile = QFileInfo(files.pathOf(m_main->selectedGroup())).fileName();
    if (files.nameTaken(name, ownFile)) {
        warnExists();
        return;
    }
    try {
        // Never replaces: a file of the new name stays as it is.
        files.rename(m_main->selectedGroup(), name);
    } catch (const FileError&) {
        if (pathTaken(files.pathOf(name))) {
            warnExists();
            return;
        }
        // Any other failure: the entry keeps its name.
        accept();
        return;
    }
    m_main->renameSelectedGroupEntry(name);
    accept();
}
