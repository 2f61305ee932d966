#include "app/tform1.h"
#include "app/windows.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lunopochta"));
    ProgramWindows windows(QDir(QApplication::applicationDirPath()).absolutePath() + QLatin1Char('/'));
    windows.main()->show();
    return app.exec();
}
