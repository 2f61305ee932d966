/*
 * Records every message box, modal dialog, file chooser and opened URL in FakeUi's public lists,
 * and answers each from the test's callbacks or queues. When those are empty it falls back to Yes
 * or Ok, result 0, and an empty file name. whileShown ties execDialog to a test body that runs
 * while the dialog counts as shown.
 */
#include "tests/support/fakeui.h"

#include <QDialog>
#include <QTest>
#include <QWidget>
#include <QtAlgorithms>

QStringList FakeUi::texts() const
{
    QStringList list;
    for (const Message& m : messages)
        list.append(m.text);
    return list;
}

bool FakeUi::entersSafely(const Buttons& buttons)
{
    // Counts the set bits of the button flags; fewer than two means a single button and no choice.
    if (qPopulationCount(uint(buttons.buttons.toInt())) < 2)
        return true;  // a message with its one button: nothing to choose
    switch (buttons.defaultButton) {
    case QMessageBox::NoButton:  // the box would pick its first accepting button
    case QMessageBox::Yes:
    case QMessageBox::YesToAll:
    case QMessageBox::Ok:
    case QMessageBox::Save:
    case QMessageBox::SaveAll:
    case QMessageBox::Open:
    case QMessageBox::Apply: return false;
    // Any other default is safe only when it is one of the box's own buttons.
    default: return buttons.buttons.testFlag(buttons.defaultButton);
    }
}

QMessageBox::StandardButton FakeUi::message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                            const QString& text, const Buttons& buttons)
{
    // Every question of the program that a test brings up is held to the rule: Enter or
    // Space on a box just shown never agrees to what it asks (a deletion, a send).
    if (!entersSafely(buttons) && QTest::currentTestFunction())
        QTest::qFail(qPrintable(QStringLiteral("Enter would agree to the question: ") + text), __FILE__, __LINE__);
    // parentShown is sampled at the moment the box comes up.
    messages.append({icon, caption, text, buttons.buttons, buttons.defaultButton, buttons.texts, parent,
                     parent && parent->isVisible()});
    if (onMessage)
        onMessage(messages.last());
    if (answerFor) {
        if (const auto pressed = answerFor(messages.last()))
            return *pressed;
    }
    // Only boxes offering Yes take from answers, returning Yes when the queue is empty; every
    // other box returns Ok.
    if (buttons.buttons.testFlag(QMessageBox::Yes))
        return answers.isEmpty() ? QMessageBox::Yes : answers.dequeue();
    return QMessageBox::Ok;
}

int FakeUi::execDialog(QDialog* dialog)
{
    dialogs.append(dialog);
    // Starting from result 0 means a body that never accepts leaves the dialog rejected.
    dialog->setResult(0);
    dialog->show();
    const int result = onDialog ? onDialog(dialog) : 0;
    dialog->hide();
    return result;
}

QString FakeUi::openFileName(QWidget*, const QString& title, const QString& startFile, const QStringList& filters)
{
    fileTitles.append(title);
    fileStarts.append(startFile);
    fileFilters.append(filters);
    fileSaves.append(false);
    // An empty queue returns an empty string, which reads as a cancel.
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString FakeUi::saveFileName(QWidget* parent, const QString& title, const QString& startFile,
                             const QStringList& filters)
{
    const QString chosen = openFileName(parent, title, startFile, filters);
    // The save chooser reuses the open chooser's records and only flips the entry it just
    // appended.
    fileSaves.last() = true;
    return chosen;
}

bool FakeUi::openUrl(const QUrl& url)
{
    urls.append(url);
    return true;
}

bool whileShown(FakeUi& fake, const std::function<void()>& open, const std::function<void()>& body)
{
    bool stillOpen = false;
    // The lambda holds body and stillOpen by reference, so it is valid only during open(); that is
    // why onDialog is reset right after.
    fake.onDialog = [&](QDialog* d) {
        body();
        // Sampled before execDialog hides the dialog, so it tells whether the body closed it.
        stillOpen = d->isVisible();
        return d->result();
    };
    open();
    fake.onDialog = nullptr;
    return stillOpen;
}
