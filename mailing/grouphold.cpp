#include "mailing/grouphold.h"

#include "base/platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cerrno>

QString GroupHold::pathOf(const QString& folder, const QString& group)
{
    // Named by a digest: any group name gives a short name that fits every file system.
    const QByteArray digest = QCryptographicHash::hash(group.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return folder + QStringLiteral(".group-") + QString::fromLatin1(digest) + QStringLiteral(".lock");
}

std::unique_ptr<GroupHold> GroupHold::take(const QString& folder, const QString& group)
{
    QDir().mkpath(folder);
    const QByteArray name = QFile::encodeName(pathOf(folder, group));
    int fd = platform::openToAppend(name);
    if (fd < 0 && errno == ENOENT) {
        fd = platform::createToAppend(name);
        if (fd < 0 && errno == EEXIST)  // made by another copy meanwhile
            fd = platform::openToAppend(name);
    }
    std::unique_ptr<GroupHold> hold(new GroupHold);
    // A folder where nothing can be written holds no lock; a run there writes no record
    // either, and says so before anything is sent.
    if (fd < 0)
        return hold;
    if (platform::tryLock(fd) != 0) {
        platform::close(fd);
        return nullptr;
    }
    hold->m_fd = fd;
    return hold;
}

GroupHold::~GroupHold()
{
    if (m_fd >= 0)
        platform::close(m_fd);
}
