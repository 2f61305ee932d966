#pragma once

#include "widgets/fixeddialog.h"

#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class ContactBook;

// Импорт из CSV: contacts from a text file or a spreadsheet (.xlsx, .ods) appended to the
// shown group. The window shows the first rows of the file with every column, and the
// user picks the column of the phone and the column or columns of the name; the import
// itself is csvimport::importFile(), the window reads its fields, asks its questions and
// shows the outcome.
class CsvImportDialog : public FixedDialog {
    Q_OBJECT
public:
    CsvImportDialog(QWidget* parent, ContactBook& book);

    // Run by the main window's command: an empty path, then the dialog, modally.
    void openImport();
    // A file dropped on the contact list: the dialog opens with it chosen, as the file
    // button would choose it.
    void openImportOf(const QString& path);

    // Components.
    QLineEdit* Path = nullptr;
    QPushButton* ch = nullptr;
    QComboBox* sheet = nullptr;  // of a spreadsheet
    QComboBox* sep = nullptr;    // of a CSV file
    QComboBox* telefon = nullptr;
    QComboBox* fio = nullptr;
    QComboBox* fio2 = nullptr;  // further columns of the name, «—» for none
    QComboBox* fio3 = nullptr;
    QTableWidget* preview = nullptr;
    QLabel* previewNote = nullptr;
    QPushButton* Start = nullptr;

    bool importRunning() const { return m_running; }
    // The separator chosen in `sep`.
    QChar separator() const;
    // The name's columns as chosen, the phone's left out.
    QList<qsizetype> nameColumns() const;

    static QString chooseGroupText();  // the warning when no group file stands behind the list
    // The names of the buttons of the question about lines with bytes that aren't UTF-8.
    static QString skipLinesText() { return QStringLiteral("Пропустить строки"); }
    static QString replaceBytesText() { return QStringLiteral("Заменить байты"); }
    // ... of the question about the encoding.
    static QString utf8Text() { return QStringLiteral("UTF-8"); }
    static QString cp1251Text() { return QStringLiteral("Windows-1251"); }
    // ... and of the question about repeated numbers and lines without one.
    static QString skipDoubtfulText() { return QStringLiteral("Пропустить"); }
    static QString importAllText() { return QStringLiteral("Импортировать все"); }
    static QString noColumnText() { return QStringLiteral("—"); }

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
    // The file in the path field, the separator its first lines show preselected, the
    // sheets of a spreadsheet, and its preview.
    void takeFile(const QString& file);
    // The preview of the file's first rows as chosen, and the columns preset from them.
    void showPreview();
    void fillColumns(const QStringList& names);
    void keepApart(QComboBox* changed, QComboBox* other, int changedBefore);

    ContactBook& m_book;
    QString m_lastFile;
    int m_phone = 0;  // the columns chosen before the last change
    int m_fio = 1;
    bool m_running = false;
    bool m_closeRequested = false;
    int m_closeResult = 0;
};
