#include "app/gui/programwindows.h"

#include "about/gui/aboutdialog.h"
#include "widgets/onelinefield.h"
#include "app/gui/mainwindow.h"
#include "contacts/gui/addcontactdialog.h"
#include "contacts/gui/addgroupdialog.h"
#include "contacts/gui/editcontactdialog.h"
#include "contacts/gui/renamegroupdialog.h"
#include "contacts/gui/csvimportdialog.h"
#include "mailing/gui/mailingdialog.h"
#include "settings/gui/settingsdialog.h"

ProgramWindows::ProgramWindows(const QString& programFolder)
    : m_main(std::make_unique<MainWindow>(programFolder))
{
    MainWindow* f = m_main.get();
    f->Form2 = new AddContactDialog(f);
    f->Form3 = new MailingDialog(f);
    f->Form4 = new AddGroupDialog(f);
    f->Form5 = new SettingsDialog(f);
    f->Form6 = new EditContactDialog(f);
    f->Form7 = new RenameGroupDialog(f);
    f->Form8 = new CsvImportDialog(f);
    f->Form9 = new AboutDialog(f);
    // Every one-line field of every window, whoever builds it.
    onelinefield::applyToAll(f);
}

ProgramWindows::~ProgramWindows() = default;
