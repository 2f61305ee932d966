#pragma once

#include <QLabel>

#include <functional>

class QCheckBox;
class QPlainTextEdit;

// The line under the mailing dialog's controls: characters of the message, SMS per
// contact and SMS of the whole mailing, for the text and Translit as they are at every
// keystroke and every change of the box.
class SmsSizeLabel : public QLabel {
    Q_OBJECT
public:
    SmsSizeLabel(QWidget* parent, QRect geometry, QPlainTextEdit* text, QCheckBox* translit,
                 std::function<qsizetype()> tickedContacts);

    // Counts again; also when the ticked contacts may have changed (the dialog opens).
    void refresh();

private:
    QPlainTextEdit* m_text;
    QCheckBox* m_translit;
    std::function<qsizetype()> m_tickedContacts;
};
