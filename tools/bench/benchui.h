#pragma once

#include "widgets/uiseam.h"

#include <QDialog>
#include <QString>

#include <functional>

// The bench's stand-in for message boxes and dialogs while it lives: Yes to every
// question, OK to every other box (the last text is kept), no file chosen, no shell.
// A modal dialog is shown only while `onDialog` runs; without it, it returns at once.
class BenchUi final : public UiBackend {
public:
    BenchUi() { ui::setBackend(this); }
    ~BenchUi() override { ui::setBackend(nullptr); }
    BenchUi(const BenchUi&) = delete;
    BenchUi& operator=(const BenchUi&) = delete;

    std::function<void()> onDialog;
    QString lastText;

    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                                        QMessageBox::StandardButtons buttons) override
    {
        lastText = text;
        return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    }
    int execDialog(QDialog* dialog) override
    {
        if (!onDialog)
            return 0;
        dialog->show();
        onDialog();
        dialog->hide();
        return 0;
    }
    QString openFileName(QWidget*, const QString&, const QString&) override { return {}; }
    bool openUrl(const QUrl&) override { return true; }
};
