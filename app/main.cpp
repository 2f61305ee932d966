#include "about/programversion.h"
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "app/programlocation.h"
#include "widgets/translations.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    // The one option of the program's own, answered without a display: packagers and bug
    // reports ask which version this is. Every other argument is left to Qt.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("lunopochta %s\n", programVersion().toUtf8().constData());
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lunopochta"));
    installRussianTranslations();
    ProgramWindows windows(programlocation::programFolder(QApplication::applicationDirPath()));
    windows.main()->show();
    QTimer::singleShot(0, windows.main(), [&windows] { windows.tellUnfinishedRuns(); });
    return app.exec();
}
