#include "tests/support/fakeui.h"

#include <QDialog>
#include <QWidget>

QStringList FakeUi::texts() const
{
    QStringList list;
    for (const Message& m : messages)
        list.append(m.text);
    return list;
}

QMessageBox::StandardButton FakeUi::message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                            const QString& text, const Buttons& buttons)
{
    messages.append({icon, caption, text, buttons.buttons, buttons.defaultButton, buttons.texts, parent,
                     parent && parent->isVisible()});
    if (onMessage)
        onMessage(messages.last());
    if (buttons.buttons.testFlag(QMessageBox::Yes))
        return answers.isEmpty() ? QMessageBox::Yes : answers.dequeue();
    return QMessageBox::Ok;
}

int FakeUi::execDialog(QDialog* dialog)
{
    dialogs.append(dialog);
    dialog->setResult(0);
    dialog->show();
    const int result = onDialog ? onDialog(dialog) : 0;
    dialog->hide();
    return result;
}

QString FakeUi::openFileName(QWidget*, const QString& title, const QString& startFile)
{
    fileTitles.append(title);
    fileStarts.append(startFile);
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

bool FakeUi::openUrl(const QUrl& url)
{
    urls.append(url);
    return true;
}

bool whileShown(FakeUi& fake, const std::function<void()>& open, const std::function<void()>& body)
{
    bool stillOpen = false;
    fake.onDialog = [&](QDialog* d) {
        body();
        stillOpen = d->isVisible();
        return d->result();
    };
    open();
    fake.onDialog = nullptr;
    return stillOpen;
}
