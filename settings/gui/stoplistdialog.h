#pragma once

#include "settings/stoplist.h"
#include "widgets/fixeddialog.h"

#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class ProgramSettings;

// «Стоп-лист»: the numbers that never get a message, as StopList.txt beside Settings.ini
// holds them, with their count and a search; a number typed by hand or the numbers of a
// CSV file are added, the highlighted ones removed (after a question whose default is
// «Нет»: a removed number may be sent to again). Every change goes to the file at once,
// and the list then shows what the file holds.
class StopListDialog : public FixedDialog {
    Q_OBJECT
public:
    StopListDialog(QWidget* parent, const ProgramSettings& settings);

    // The numbers of a CSV file and how many records held none; throws FileError. The
    // window that creates this one gives it (the CSV reading belongs to the contacts).
    struct FileNumbers {
        QStringList numbers;
        qsizetype skipped = 0;
    };
    void setNumbersReader(std::function<FileNumbers(const QString& path)> reader) { m_reader = std::move(reader); }

    // Run by the main window's command: reads the file afresh and shows the dialog.
    void openStopList();

    // Components.
    QLineEdit* search = nullptr;
    QLabel* count = nullptr;
    QListWidget* numbers = nullptr;
    QLabel* failure = nullptr;  // why the file can't be read; hidden when it can
    QLineEdit* number = nullptr;
    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* import = nullptr;
    QPushButton* close = nullptr;

public Q_SLOTS:
    void addClick();
    void removeClick();
    void importClick();
    // The list read from the file again and shown through the search.
    void reload();
    void showFound();

private:
    void buildLayout();
    QString path() const;

    const ProgramSettings& m_settings;
    stoplist::List m_list;
    std::function<FileNumbers(const QString&)> m_reader;
};
