#pragma once

#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "mailing/gui/mailingdialog.h"
#include "tests/support/fakeui.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"
#include "tests/support/runrows.h"

#include <QList>
#include <QMessageBox>
#include <QRegularExpression>

#include <memory>

// A program folder for a test of the mailing: the group «Друзья» of runGroup(ticks) (no
// file when there are no ticks) and the recording UI; open() makes the main window and
// the dialogs the test needs (the mailing dialog alone unless it says otherwise), made
// and wired by ProgramWindows as the program makes them.
struct MailingProgram {
    explicit MailingProgram(const QList<bool>& ticks)
    {
        if (!ticks.isEmpty())
            folder.writeGroup(QStringLiteral("Друзья"), runGroup(ticks));
    }

    void open(const ProgramWindows::Dialogs& dialogs = {ProgramWindows::Dialog::Mailing})
    {
        windows = std::make_unique<ProgramWindows>(folder.path(), dialogs);
        main = windows->main();
        form = dialogOf<MailingDialog>(main, "TForm3");
    }

    // The summary before each run (pressed «Начать» by the stand-in) and the line of the
    // final message that names the run's report are looked at in sendsummary_test; the
    // other tests drop them and look at the rest.
    void dropSummaries()
    {
        fake.messages.removeIf(
            [](const FakeUi::Message& m) { return m.buttonTexts.value(QMessageBox::Ok) == QStringLiteral("Начать"); });
        static const QRegularExpression reportLine(QStringLiteral("\nОтчёт: \"[^\"\n]*\\.csv\""));
        for (FakeUi::Message& m : fake.messages)
            m.text.remove(reportLine);
    }

    FakeUi fake;
    ProgramFolder folder;
    std::unique_ptr<ProgramWindows> windows;
    MainWindow* main = nullptr;
    MailingDialog* form = nullptr;
};
