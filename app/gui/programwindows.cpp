#include "app/gui/programwindows.h"

#include "about/gui/aboutdialog.h"
#include "app/gui/mainwindow.h"
#include "contacts/contactbook.h"
#include "contacts/deletedstore.h"
#include "contacts/gui/addcontactdialog.h"
#include "contacts/gui/addgroupdialog.h"
#include "contacts/gui/csvimportdialog.h"
#include "contacts/gui/editcontactdialog.h"
#include "contacts/gui/renamegroupdialog.h"
#include "mailing/gatewayaddress.h"
#include "mailing/gui/mailingdialog.h"
#include "settings/gui/settingsdialog.h"
#include "settings/programsettings.h"
#include "widgets/onelinefield.h"
#include "widgets/uiseam.h"

#include <QTreeView>

ProgramWindows::ProgramWindows(const QString& programFolder)
    : m_settings(std::make_unique<ProgramSettings>(programFolder + QStringLiteral("Settings.ini")))
    , m_deleted(std::make_unique<DeletedStore>(programFolder + QStringLiteral("Deleted/")))
    , m_book(std::make_unique<ContactBook>(programFolder + QStringLiteral("Base/")))
    , m_main(std::make_unique<MainWindow>(*m_book, *m_settings))
{
    m_book->keepDeletionsIn(m_deleted.get());
    try {
        // Deletions past their time go at every start, whatever else happens.
        m_deleted->entries();
    } catch (const FileError&) {
        // Said when a deletion or a restore needs the list.
    }
    MainWindow* f = m_main.get();
    f->startupLoading();
    auto* addContact = new AddContactDialog(f, *m_book);
    auto* mailing = new MailingDialog(f, *m_book, *m_settings, f->Base);
    mailing->setReportsFolder(programFolder + QStringLiteral("Reports/"));
    auto* addGroup = new AddGroupDialog(f, *m_book);
    auto* settings = new SettingsDialog(f, *m_settings);
    settings->setGatewayRules(QString::fromStdString(GatewayAddress::standard().baseUrl()),
                              [](const QString& text) { return gatewaySettingProblem(text); });
    auto* editContact = new EditContactDialog(f, *m_book);
    auto* renameGroup = new RenameGroupDialog(f, *m_book);
    auto* import = new CsvImportDialog(f, *m_book);
    auto* about = new AboutDialog(f);

    QObject::connect(f, &MainWindow::addContactRequested, addContact, &AddContactDialog::openAdd);
    QObject::connect(f, &MainWindow::mailingRequested, mailing, &MailingDialog::openMailing);
    QObject::connect(f, &MainWindow::addGroupRequested, addGroup, &AddGroupDialog::openAdd);
    QObject::connect(f, &MainWindow::settingsRequested, settings, &SettingsDialog::openSettings);
    QObject::connect(f, &MainWindow::editContactRequested, editContact, &EditContactDialog::openEdit);
    QObject::connect(f, &MainWindow::renameGroupRequested, renameGroup, &RenameGroupDialog::openRename);
    QObject::connect(f, &MainWindow::importRequested, import, &CsvImportDialog::openImport);
    QObject::connect(f, &MainWindow::importFileRequested, import, &CsvImportDialog::openImportOf);
    QObject::connect(f, &MainWindow::aboutRequested, about, [about] { ui::exec(about); });
    // Every one-line field of every window, whoever builds it.
    onelinefield::applyToAll(f);
}

ProgramWindows::~ProgramWindows() = default;
