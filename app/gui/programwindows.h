#pragma once

#include <QString>

#include <memory>

class ContactBook;
class DeletedStore;
class MainWindow;
class ProgramSettings;

// The program's objects and its ten windows, created in order at start-up and kept to
// the end: the settings and the contact book, the main window (its start-up loading runs
// while it is created), then the nine dialogs, hidden, each wired to the main window's
// command here. Every one-line field of them keeps one line (widgets/onelinefield.h).
class ProgramWindows {
public:
    explicit ProgramWindows(const QString& programFolder);
    ~ProgramWindows();

    MainWindow* main() const { return m_main.get(); }
    ContactBook& book() const { return *m_book; }
    ProgramSettings& settings() const { return *m_settings; }

private:
    std::unique_ptr<ProgramSettings> m_settings;
    std::unique_ptr<DeletedStore> m_deleted;
    std::unique_ptr<ContactBook> m_book;
    std::unique_ptr<MainWindow> m_main;
};
