#pragma once

#include <QMap>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QDialog;
class QFileDialog;
class QWidget;

// Everything that would stop a test in a real modal loop or reach outside the program
// goes through here: message boxes, modal dialogs, the file chooser, the shell's "open".
// Tests install their own backend that records and answers.
class UiBackend {
public:
    // A message box's buttons: which ones, the one that Enter and Space press on a box
    // just shown (NoButton: the box's own choice), and texts for buttons whose stock text
    // doesn't say what they do.
    struct Buttons {
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QMap<QMessageBox::StandardButton, QString> texts;
        // The one that Escape and the close box press (NoButton: the box's own choice).
        QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    };

    virtual ~UiBackend() = default;
    virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                                const QString& text, const Buttons& buttons) = 0;
    virtual int execDialog(QDialog* dialog) = 0;
    // Returns the chosen file, or an empty text when the user cancelled. The first of the
    // filters ("Файлы CSV (*.csv *.txt)") is the one chosen.
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& startFile,
                                 const QStringList& filters) = 0;
    // The file to write, or an empty text when the user cancelled. The chooser doesn't
    // ask about a file that exists: the caller does, through message().
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& startFile,
                                 const QStringList& filters) = 0;
    virtual bool openUrl(const QUrl& url) = 0;
};

namespace ui {

// The backend in use; nullptr restores the real one.
void setBackend(UiBackend* backend);

// Caption of every message box.
inline const QString kTitle = QStringLiteral("Лунопочта");

// The real message box: texts name files, reasons and what came from outside, so they
// are shown as plain text, never as markup.
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                            const QString& text, const UiBackend::Buttons& buttons);

void warning(QWidget* parent, const QString& text);
void information(QWidget* parent, const QString& text);
void error(QWidget* parent, const QString& text);  // the stop icon
// Yes and No, with No pressed by Enter: a question's Yes may delete or send, and a
// keystroke meant for another window must never do that.
bool askYesNo(QWidget* parent, const QString& text);
// A message with this icon and the buttons given; returns the one pressed.
QMessageBox::StandardButton tell(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                 const UiBackend::Buttons& buttons);
// A question with the buttons given; returns the one pressed.
QMessageBox::StandardButton ask(QWidget* parent, const QString& text, const UiBackend::Buttons& buttons);

int exec(QDialog* dialog);

// The filters of the program's file chooser, which opens CSV files: those first (with
// .txt, as spreadsheets also save them), then every file.
QStringList csvFilters();
// The real file chooser, made but not shown. Where the desktop offers a chooser of its
// own, that one is shown; otherwise it is Qt's, in Russian, its columns as wide as
// their titles and texts.
std::unique_ptr<QFileDialog> makeFileChooser(QWidget* parent, const QString& title, const QString& startFile,
                                             const QStringList& filters);
QString openFileName(QWidget* parent, const QString& title, const QString& startFile,
                     const QStringList& filters = csvFilters());
// The chooser of a file to write (CSV first), as makeFileChooser() makes it but for
// saving; a name typed without an ending gets ".csv".
QString saveFileName(QWidget* parent, const QString& title, const QString& startFile,
                     const QStringList& filters = csvFilters());
bool openUrl(const QUrl& url);

}  // namespace ui
