#pragma once

#include "mailing/placeholders.h"

#include <QLabel>

#include <functional>
#include <optional>

class QCheckBox;
class QPlainTextEdit;

// The line under the mailing dialog's controls: characters of the message, SMS per
// contact and SMS of the whole mailing, for the text and Translit as they are at every
// keystroke and every change of the box. A text that greets each contact by name is
// counted for the longest name (and phone) among the contacts, and says so.
class SmsSizeLabel : public QLabel {
    Q_OBJECT
public:
    SmsSizeLabel(QWidget* parent, QRect geometry, QPlainTextEdit* text, QCheckBox* translit,
                 std::function<qsizetype()> tickedContacts);

    // Where the longest name and phone come from; asked only for a text with a
    // placeholder, once until the next refresh().
    void setSample(std::function<placeholders::Sample()> sample) { m_sampleSource = std::move(sample); }

    // Counts again; also when the ticked contacts may have changed (the dialog opens).
    void refresh();
    // The name and phone the line counts for, as refresh() last took them.
    const placeholders::Sample& sample();

private:
    void recount();

    QPlainTextEdit* m_text;
    QCheckBox* m_translit;
    std::function<qsizetype()> m_tickedContacts;
    std::function<placeholders::Sample()> m_sampleSource;
    std::optional<placeholders::Sample> m_sample;
};
