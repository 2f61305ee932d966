/*
 * Decides where the program's files live from the executable's folder alone. Normally they sit
 * beside the executable; when that folder looks installed, they go under the user's generic data
 * location, which is created on demand.
 */
#include "app/programlocation.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace programlocation {

bool isInstalled(const QString& executableFolder)
{
    const QDir bin(executableFolder);
    // Both tests must hold. For example, /usr/bin counts as installed only if
    // /usr/share/applications/lunopochta.desktop is a file; a folder named bin without it does
    // not.
    return bin.dirName() == QLatin1String("bin")
        && QFileInfo(bin.filePath(QStringLiteral("../share/applications/lunopochta.desktop"))).isFile();
}

QString programFolder(const QString& executableFolder)
{
    if (!isInstalled(executableFolder))
        return QDir(executableFolder).absolutePath() + QLatin1Char('/');
    const QString data =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/lunopochta");
    QDir().mkpath(data);  // a failure shows at the first save, with the system's reason
    return QDir(data).absolutePath() + QLatin1Char('/');
}

}  // namespace programlocation
