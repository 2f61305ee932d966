/*
 * Builds the main window around a contact book and settings that it borrows by reference, then
 * connects the group and contact panes so that requests from one reach the other, the settings or
 * the stop list. startupLoading is a separate step after construction: it starts the book,
 * refreshes the contact status, shows each of the book's notes as a warning, and then loads the
 * settings. The command slots only emit signals, and ProgramWindows connects those signals to the
 * dialogs.
 */
#include "app/gui/mainwindow.h"

#include "contacts/contactbook.h"
#include "contacts/gui/contactpane.h"
#include "contacts/gui/grouppane.h"
#include "settings/programsettings.h"
#include "settings/stoplist.h"
#include "widgets/imagelist.h"
#include "widgets/uiseam.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

MainWindow::MainWindow(ContactBook& book, ProgramSettings& settings, QWidget* parent)
    : QMainWindow(parent)
    , m_book(book)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Лунопочта"));
    setWindowIcon(imagelist::programIcon());
    // buildLayout creates m_groups and m_contacts, so wirePanes must follow it or it would connect
    // null pointers.
    buildLayout();
    wirePanes();
}

MainWindow::~MainWindow() = default;

void MainWindow::wirePanes()
{
    // The export of the shown group stands at the end of the group list's menu.
    auto* menu = m_groups->Groups->findChild<QMenu*>(QStringLiteral("G"));
    auto* exportAction = findChild<QAction*>(QStringLiteral("exportCsv"), Qt::FindDirectChildrenOnly);
    // If the group menu or the export action is not found, the menu simply lacks the export entry.
    if (menu && exportAction) {
        menu->addSeparator();
        menu->addAction(exportAction);
    }
    // Both lists' menus restore and clear the deleted alike.
    connect(m_contacts, &ContactPane::restoreDeletedRequested, m_groups, &GroupPane::restoreDeletedClick);
    connect(m_contacts, &ContactPane::clearDeletedRequested, m_groups, &GroupPane::clearDeletedClick);
    connect(m_groups, &GroupPane::contactsChanged, m_contacts, &ContactPane::updateStatus);
    connect(m_groups, &GroupPane::groupDeleted, this, &MainWindow::loadSettings);
    connect(m_contacts, &ContactPane::addToStopListRequested, this, &MainWindow::addToStopList);
}

void MainWindow::startupLoading()
{
    m_book.startUp();
    m_contacts->updateStatus();
    for (const QString& note : m_book.takeNotes())
        ui::warning(this, note);
    loadSettings();
}

void MainWindow::loadSettings()
{
    try {
        m_settings.load();
    } catch (const FileError&) {
        // A settings file that can't be read leaves the settings as they are.
    }
}

void MainWindow::addToStopList(const QStringList& phones)
{
    // An empty selection gets a hint, and the stop-list file is not touched.
    if (phones.isEmpty()) {
        ui::warning(this, QStringLiteral("Выделите в списке контакты, номера которых нужно добавить в стоп-лист."));
        return;
    }
    try {
        // The stop list lives beside the settings file. Whatever stoplist::add returns is turned
        // into the message shown, and a file error becomes a warning instead.
        ui::information(this, stoplist::addedText(stoplist::add(stoplist::pathBeside(m_settings.path()), phones)));
    } catch (const FileError& e) {
        ui::warning(this, stoplist::notChangedText(e));
    }
}

// Commands whose windows do their own work.
void MainWindow::importClick() { Q_EMIT importRequested(); }
void MainWindow::settingsClick() { Q_EMIT settingsRequested(); }
void MainWindow::bulkClick() { Q_EMIT mailingRequested(); }
void MainWindow::AboutClick() { Q_EMIT aboutRequested(); }
