#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "app/programlocation.h"
#include "widgets/translations.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lunopochta"));
    installRussianTranslations();
    ProgramWindows windows(programlocation::programFolder(QApplication::applicationDirPath()));
    windows.main()->show();
    QTimer::singleShot(0, windows.main(), [&windows] { windows.tellUnfinishedRuns(); });
    return app.exec();
}
