#pragma once

#include "widgets/fixeddialog.h"

#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
class ContactBook;

// Импорт из CSV: contacts from a text file appended to the shown group.
class CsvImportDialog : public FixedDialog {
    Q_OBJECT
public:
    CsvImportDialog(QWidget* parent, ContactBook& book);

    // Run by the main window's command: an empty path, then the dialog, modally.
    void openImport();

    // Components.
    QLineEdit* Path = nullptr;
    QPushButton* ch = nullptr;
    QComboBox* telefon = nullptr;
    QComboBox* fio = nullptr;
    QComboBox* sep = nullptr;
    QPushButton* Start = nullptr;

    // The lines of the last imported file, as records: lines that a quoted field
    // carries over are one.
    const QStringList& lines() const { return m_lines; }
    bool importRunning() const { return m_running; }

    static QString chooseGroupText();  // the warning when no group file stands behind the list
    // The final message: lines taken as contacts, and lines skipped (a header).
    static QString doneText(qsizetype taken, qsizetype skipped);

public Q_SLOTS:
    void chClick();
    void telefonChange();
    void fioChange();
    void StartClick();

protected:
    // While an import runs, closing waits for its end.
    void done(int result) override;

private:
    void runImport(const QString& group);
    // Whether the records may go on: none holds a character that a group file can't
    // keep, or the user, told how many do, says yes; then those characters become '?'.
    bool keepableOrAccepted(QStringList& records);

    ContactBook& m_book;
    QString m_lastFile;
    QStringList m_lines;
    bool m_running = false;
    bool m_closeRequested = false;
    int m_closeResult = 0;
};
