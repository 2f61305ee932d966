#pragma once

#include "widgets/fixeddialog.h"

#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class ContactBook;

// Импорт из CSV: contacts from a text file appended to the shown group. The import itself
// is csvimport::importFile(); the window reads its fields, asks its questions and shows
// the outcome.
class CsvImportDialog : public FixedDialog {
    Q_OBJECT
public:
    CsvImportDialog(QWidget* parent, ContactBook& book);

    // Run by the main window's command: an empty path, then the dialog, modally.
    void openImport();
    // A file dropped on the contact list: the dialog opens with it chosen, as "..." would
    // choose it.
    void openImportOf(const QString& path);

    // Components.
    QLineEdit* Path = nullptr;
    QPushButton* ch = nullptr;
    QComboBox* telefon = nullptr;
    QComboBox* fio = nullptr;
    QComboBox* sep = nullptr;
    QPushButton* Start = nullptr;

    bool importRunning() const { return m_running; }
    // The separator chosen in `sep`.
    QChar separator() const;

    static QString chooseGroupText();  // the warning when no group file stands behind the list
    // The names of the buttons of the question about lines with bytes that aren't UTF-8.
    static QString skipLinesText() { return QStringLiteral("Пропустить строки"); }
    static QString replaceBytesText() { return QStringLiteral("Заменить байты"); }
    // ... and of the question about repeated numbers and lines without one.
    static QString skipDoubtfulText() { return QStringLiteral("Пропустить"); }
    static QString importAllText() { return QStringLiteral("Импортировать все"); }

public Q_SLOTS:
    void chClick();
    void telefonChange();
    void fioChange();
    void StartClick();

protected:
    // While an import runs, closing waits for its end.
    void done(int result) override;

private:
    void runImport();
    // The file in the path field, and the separator its first lines show preselected.
    void takeFile(const QString& file);

    ContactBook& m_book;
    QString m_lastFile;
    bool m_running = false;
    bool m_closeRequested = false;
    int m_closeResult = 0;
};
