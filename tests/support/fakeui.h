#pragma once

#include "widgets/uiseam.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Stands in for message boxes, modal dialogs, the file chooser and the shell while it
// lives: records what the program showed and answers from queues. Tests and the bench
// use it alike.
class FakeUi final : public UiBackend {
public:
    struct Message {
        QMessageBox::Icon icon;
        QString caption;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;  // what Enter presses
        QMap<QMessageBox::StandardButton, QString> buttonTexts;
        QWidget* parent = nullptr;  // the window the box is centred on
        bool parentShown = false;   // that window was on the screen when the box came up
    };

    FakeUi() { ui::setBackend(this); }
    ~FakeUi() override { ui::setBackend(nullptr); }
    FakeUi(const FakeUi&) = delete;
    FakeUi& operator=(const FakeUi&) = delete;

    QList<Message> messages;
    // For questions; Yes when empty (the box's default button is recorded, not pressed).
    QQueue<QMessageBox::StandardButton> answers;
    std::function<void(const Message&)> onMessage;  // runs inside the "box"
    // Asked first for every box: the button it presses, or nullopt for the rules above.
    std::function<std::optional<QMessageBox::StandardButton>(const Message&)> answerFor;

    QList<QDialog*> dialogs;  // every dialog shown modally, in order
    // Runs while the dialog is "shown"; its result is the dialog's result. When unset,
    // the dialog is shown and closed at once.
    std::function<int(QDialog*)> onDialog;

    QQueue<QString> fileAnswers;  // chosen files; "" is a cancel (both choosers)
    QList<bool> fileSaves;        // for each chooser shown: whether it chose a file to write
    QList<QString> fileTitles;
    QList<QString> fileStarts;
    QList<QStringList> fileFilters;

    QList<QUrl> urls;

    // Whether Enter and Space on a box just shown with these buttons agree to nothing: a
    // box with a choice names its default, and that is no button that agrees (Yes,
    // OK...). Every question a test brings up is checked; a test whose question fails
    // the check fails.
    static bool entersSafely(const Buttons& buttons);

    QStringList texts() const;
    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }

    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                        const QString& text, const Buttons& buttons) override;
    int execDialog(QDialog* dialog) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& startFile,
                         const QStringList& filters) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& startFile,
                         const QStringList& filters) override;
    bool openUrl(const QUrl& url) override;
};

// Runs `open`, a command that shows a dialog modally, and `body` while that dialog is
// shown; true when the dialog is still open after `body`.
bool whileShown(FakeUi& fake, const std::function<void()>& open, const std::function<void()>& body);
