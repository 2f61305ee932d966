#pragma once

#include <QString>

#include <memory>

class MainWindow;

// The nine windows of the program, created in order at start-up and kept to the end:
// the main window first (it runs its start-up loading while it is created), then the
// eight dialogs, hidden. Every one-line field of them keeps one line (app/onelinefield.h).
class ProgramWindows {
public:
    explicit ProgramWindows(const QString& programFolder);
    ~ProgramWindows();

    MainWindow* main() const { return m_main.get(); }

private:
    std::unique_ptr<MainWindow> m_main;
};
