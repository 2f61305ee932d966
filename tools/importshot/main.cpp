// lunopochta-importshot: the picture of the import window in README (docs/import.png),
// made from the program's own window over a five-column CSV file.
//   lunopochta-importshot <file.png>
// Runs without a display (QT_QPA_PLATFORM=offscreen, as scripts/make-import-picture sets).
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "base/codepage.h"
#include "contacts/gui/csvimportdialog.h"
#include "tests/support/fakeui.h"
#include "tests/support/programdialogs.h"
#include "widgets/translations.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

// Saves a picture of the program's CSV import window. It builds a temporary program folder holding
// one empty group file and a five-column CSV, then opens the program's windows on it. The fake UI
// catches the import dialog when it is opened, shows it and grabs it into the given PNG. The exit
// code is 1 when the picture was not written.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    installRussianTranslations();
    if (argc != 2) {
        std::fprintf(stderr, "usage: lunopochta-importshot <file.png>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir dir;
    // The trailing slash lets the paths below be joined by plain concatenation.
    const QString folder = dir.path() + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("Base"));
    // This creates an empty group file, so the book starts with one group.
    QFile(folder + QStringLiteral("Base/Клиенты.dat")).open(QIODevice::WriteOnly);
    const QString csv = folder + QStringLiteral("Клиенты салона.csv");
    QFile file(csv);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // The sample is encoded with codepage::fromUnicode rather than written as UTF-8.
    file.write(
        codepage::fromUnicode(QStringLiteral("№;ФИО;Телефон;Дата визита;Комментарий\r\n"
                                             "1;Орлов Олег Петрович;+7 916 555-00-01;12.10.2026;стрижка\r\n"
                                             "2;Белова Анна Сергеевна;8 (916) 555-00-02;13.10.2026;окрашивание\r\n"
                                             "3;Кузнецова Мария;79165550003;14.10.2026;\r\n"
                                             "4;Сидоров Иван;+7 916 555-00-04;15.10.2026;маникюр\r\n"
                                             "5;Павлова Елена;89165550005;16.10.2026;постоянный клиент\r\n")));
    // The file is closed so its contents are on disk before the import reads it.
    file.close();

    ProgramWindows windows(folder, {ProgramWindows::Dialog::Import});
    auto* dialog = dialogOf<CsvImportDialog>(windows.main(), "TForm8");
    FakeUi fake;
    bool saved = false;
    // The dialog is shown and events are processed once so that it is laid out and painted before
    // grab. Returning 0 is the dialog's result.
    fake.onDialog = [&](QDialog* shown) {
        shown->show();
        QCoreApplication::processEvents();
        saved = shown->grab().save(out);
        shown->hide();
        return 0;
    };
    dialog->openImportOf(csv);
    // saved stays false when no dialog was shown or when the PNG could not be saved.
    if (!saved) {
        std::fprintf(stderr, "lunopochta-importshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
