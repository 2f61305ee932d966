#include "app/programlocation.h"
#include "app/tform1.h"
#include "app/translations.h"
#include "app/windows.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lunopochta"));
    installRussianTranslations();
    ProgramWindows windows(programlocation::programFolder(QApplication::applicationDirPath()));
    windows.main()->show();
    return app.exec();
}
