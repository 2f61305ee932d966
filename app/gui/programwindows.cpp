/*
 * Owns the program's objects and creates them in the order their references need: settings, the
 * deletion store and the contact book, each under the program folder, then the main window, which
 * borrows the book and the settings. The constructor links the book to the deletion store, runs
 * the main window's start-up loading, and then builds each requested dialog through wire. wire
 * makes the dialog a child of the main window and connects it to the signal that opens it.
 * tellUnfinishedRuns is a later, separate step, run once the window can show a message.
 */
#include "app/gui/programwindows.h"

#include "about/gui/aboutdialog.h"
#include "app/gui/mainwindow.h"
#include "contacts/contactbook.h"
#include "contacts/csvnumbers.h"
#include "contacts/deletedstore.h"
#include "contacts/gui/addcontactdialog.h"
#include "contacts/gui/addgroupdialog.h"
#include "contacts/gui/contactpane.h"
#include "contacts/gui/csvimportdialog.h"
#include "contacts/gui/editcontactdialog.h"
#include "contacts/gui/grouppane.h"
#include "contacts/gui/renamegroupdialog.h"
#include "mailing/gatewayaddress.h"
#include "mailing/gui/mailingdialog.h"
#include "mailing/recordedruns.h"
#include "mailing/runjournal.h"
#include "settings/gui/settingsdialog.h"
#include "settings/gui/stoplistdialog.h"
#include "settings/programsettings.h"
#include "widgets/onelinefield.h"
#include "widgets/uiseam.h"

#include <QTreeView>

// Lists every Dialog value in the enum's declared order.
ProgramWindows::Dialogs ProgramWindows::everyDialog()
{
    return {Dialog::AddContact,  Dialog::Mailing, Dialog::AddGroup, Dialog::Settings, Dialog::EditContact,
            Dialog::RenameGroup, Dialog::Import,  Dialog::About,    Dialog::StopList};
}

// The unique_ptrs are initialised in declaration order (m_settings, m_deleted, m_book, m_main), so
// *m_book and *m_settings exist before MainWindow takes them, and the main window is destroyed
// first. programFolder must end with a separator, because names are appended directly:
// "/home/u/data/" gives "/home/u/data/Settings.ini".
ProgramWindows::ProgramWindows(const QString& programFolder, const Dialogs& dialogs)
    : m_folder(programFolder)
    , m_settings(std::make_unique<ProgramSettings>(programFolder + QStringLiteral("Settings.ini")))
    , m_deleted(std::make_unique<DeletedStore>(programFolder + QStringLiteral("Deleted/")))
    , m_book(std::make_unique<ContactBook>(programFolder + QStringLiteral("Base/")))
    , m_main(std::make_unique<MainWindow>(*m_book, *m_settings))
{
    // The book is linked to the store before start-up loading, so the store is in place before the
    // book starts up.
    m_book->keepDeletionsIn(m_deleted.get());
    // A failure to read the deletion list is swallowed here, so start-up goes on.
    try {
        // Deletions past their time go at every start, whatever else happens.
        m_deleted->entries();
    } catch (const FileError&) {
        // Said when a deletion or a restore needs the list.
    }
    m_main->startupLoading();
    // Only the listed dialogs are built. A command whose dialog is not listed stays unconnected,
    // and its signal opens nothing.
    for (const Dialog dialog : dialogs)
        wire(dialog);
    // Every one-line field of every window, whoever builds it.
    onelinefield::applyToAll(m_main.get());
}

ProgramWindows::~ProgramWindows() = default;

void ProgramWindows::tellUnfinishedRuns()
{
    // Completion runs on the Reports folder. An empty text means there is nothing to tell, so no
    // message box appears.
    const QString text = unfinishedRunsText(completeAtStartup(m_folder + QStringLiteral("Reports/")));
    if (!text.isEmpty())
        ui::information(m_main.get(), text);
}

// One dialog, made hidden as a child of the main window and opened by its command.
void ProgramWindows::wire(Dialog dialog)
{
    // Every dialog made here is parented to the main window, which deletes it. ProgramWindows
    // keeps no pointer to any of them.
    MainWindow* f = m_main.get();
    GroupPane* groups = f->groupPane();
    ContactPane* contacts = f->contactPane();
    // The switch has no default, so a Dialog value without a case is silently not built.
    switch (dialog) {
    case Dialog::AddContact:
        QObject::connect(contacts, &ContactPane::addContactRequested, new AddContactDialog(f, *m_book),
                         &AddContactDialog::openAdd);
        return;
    case Dialog::Mailing: {
        auto* mailing = new MailingDialog(f, *m_book, *m_settings, contacts->Base);
        mailing->setReportsFolder(m_folder + QStringLiteral("Reports/"));
        QObject::connect(f, &MainWindow::mailingRequested, mailing, &MailingDialog::openMailing);
        return;
    }
    case Dialog::AddGroup:
        QObject::connect(groups, &GroupPane::addGroupRequested, new AddGroupDialog(f, *m_book),
                         &AddGroupDialog::openAdd);
        return;
    case Dialog::Settings: {
        auto* settings = new SettingsDialog(f, *m_settings);
        // The settings dialog receives the standard gateway base URL and a check that hands each
        // entered text to gatewaySettingProblem.
        settings->setGatewayRules(QString::fromStdString(GatewayAddress::standard().baseUrl()),
                                  [](const QString& text) { return gatewaySettingProblem(text); });
        QObject::connect(f, &MainWindow::settingsRequested, settings, &SettingsDialog::openSettings);
        return;
    }
    case Dialog::EditContact:
        QObject::connect(contacts, &ContactPane::editContactRequested, new EditContactDialog(f, *m_book),
                         &EditContactDialog::openEdit);
        return;
    case Dialog::RenameGroup:
        QObject::connect(groups, &GroupPane::renameGroupRequested, new RenameGroupDialog(f, *m_book),
                         &RenameGroupDialog::openRename);
        // The group's unfinished runs follow it: their offers come on the new name.
        QObject::connect(m_book.get(), &ContactBook::groupNameChanged, f,
                         [reports = m_folder + QStringLiteral("Reports/")](const QString& from, const QString& to) {
                             renameJournals(reports, from, to);
                         });
        return;
    case Dialog::Import: {
        auto* import = new CsvImportDialog(f, *m_book);
        QObject::connect(f, &MainWindow::importRequested, import, &CsvImportDialog::openImport);
        // Import opens two ways: from the main window's command, or with a file named by the
        // contact pane.
        QObject::connect(contacts, &ContactPane::importFileRequested, import, &CsvImportDialog::openImportOf);
        return;
    }
    case Dialog::About: {
        auto* about = new AboutDialog(f);
        // About has no opening slot of its own, so the lambda runs it through ui::exec.
        QObject::connect(f, &MainWindow::aboutRequested, about, [about] { ui::exec(about); });
        return;
    }
    case Dialog::StopList: {
        auto* stopList = new StopListDialog(f, *m_settings);
        // The reader adapts csvnumbers::read to the dialog's FileNumbers, moving the numbers
        // across and passing the skipped value along unchanged.
        stopList->setNumbersReader([](const QString& path) {
            csvnumbers::Numbers read = csvnumbers::read(path);
            return StopListDialog::FileNumbers{std::move(read.numbers), read.skipped};
        });
        QObject::connect(contacts, &ContactPane::stopListRequested, stopList, &StopListDialog::openStopList);
        return;
    }
    }
}
