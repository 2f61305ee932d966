#include "contacts/gui/addgroupdialog.h"

#include "app/gui/mainwindow.h"
#include "contacts/fileerrortext.h"
#include "widgets/uiseam.h"
#include "contacts/gui/contactlistmodel.h"

#include <QLineEdit>
#include <QPushButton>

AddGroupDialog::AddGroupDialog(MainWindow* main)
    : GroupNameDialog(main, QStringLiteral("Добавить группу"))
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
    const GroupFiles& files = m_main->groupFiles();
    try {
        files.ensureFolder();
    } catch (const FileError& e) {
        ui::error(this, cannotCreateFolderText(e));
        return;
    }
    QString name;
    if (!nameChecks(name))
        return;
    // A file of that name that no entry shows (it appeared meanwhile) belongs to
    // somebody: it is never emptied. One whose name differs in letter case only would
    // hide the new group at the next start, or be hidden by it.
    const QString path = files.pathOf(name);
    if (pathTaken(path) || files.nameTaken(name)) {
        warnExists();
        return;
    }
    try {
        files.create(name);
    } catch (const FileError& e) {
        if (pathTaken(path))
            warnExists();
        else
            ui::warning(this, cannotCreateText(e));
        return;
    }
    // The file exists: now the entry, selected, with an empty contact list.
    m_main->appendGroupEntry(name);
    m_main->BaseModel->clear();
    m_main->setShownGroup(name);
    m_main->updateStatus();
    accept();
}
