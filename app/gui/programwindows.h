#pragma once

#include <QList>
#include <QString>

#include <memory>

class ContactBook;
class DeletedStore;
class MainWindow;
class ProgramSettings;

// The program's objects and its ten windows, created in order at start-up and kept to
// the end: the settings and the contact book, the main window (its start-up loading runs
// while it is created), then the nine dialogs, hidden, each made and wired to the main
// window's command by wire(). Every one-line field of them keeps one line
// (widgets/onelinefield.h).
class ProgramWindows {
public:
    // The dialogs, in the order the program makes them.
    enum class Dialog { AddContact, Mailing, AddGroup, Settings, EditContact, RenameGroup, Import, About, StopList };
    using Dialogs = QList<Dialog>;
    static Dialogs everyDialog();

    // The program makes every dialog; a test of the main window or of one dialog makes
    // only those it needs, through the same steps.
    explicit ProgramWindows(const QString& programFolder, const Dialogs& dialogs = everyDialog());
    ~ProgramWindows();

    MainWindow* main() const { return m_main.get(); }
    ContactBook& book() const { return *m_book; }
    ProgramSettings& settings() const { return *m_settings; }

    // Once the main window shows: every unfinished run's report gets the lines it lacks,
    // whatever its group is called now, and a message tells of the runs still unfinished
    // (group, start, counts).
    void tellUnfinishedRuns();

private:
    void wire(Dialog dialog);

    QString m_folder;
    std::unique_ptr<ProgramSettings> m_settings;
    std::unique_ptr<DeletedStore> m_deleted;
    std::unique_ptr<ContactBook> m_book;
    std::unique_ptr<MainWindow> m_main;
};
