#include "contacts/tform4.h"

#include "app/tform1.h"
#include "app/fileerrortext.h"
#include "app/uiseam.h"
#include "contacts/contactlistmodel.h"

#include <QLineEdit>
#include <QPushButton>

TForm4::TForm4(TForm1* main)
    : GroupDialog(main, QStringLiteral("Добавить группу"))
{
    setObjectName(QStringLiteral("TForm4"));
    Add = makeButton("Add", QStringLiteral("Добавить"));
    connect(Add, &QPushButton::clicked, this, &TForm4::AddClick);
}

void TForm4::openAdd()
{
    group->clear();
    group->setFocus();
    ui::exec(this);
}

void TForm4::AddClick()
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
