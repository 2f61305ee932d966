#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

// A fresh program folder for one test: Base/ for groups, Settings.ini beside it.
class ProgramFolder {
public:
    // The user's configuration (the key of the protected settings) goes to a home of
    // this test's own, so tests running side by side never share it.
    ProgramFolder()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", QFile::encodeName(m_home.path()));
    }

    bool isValid() const { return m_dir.isValid(); }
    // Ends with a separator, as the program folder does.
    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    QString base() const { return path() + QStringLiteral("Base/"); }
    QString groupPath(const QString& group) const { return base() + group + QStringLiteral(".dat"); }

    void makeBase() const { QDir().mkpath(base()); }

    // Writes a file under the program folder, creating folders on the way.
    void write(const QString& relative, const QByteArray& bytes) const
    {
        const QString full = path() + relative;
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile f(full);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }
    void writeGroup(const QString& group, const QByteArray& bytes) const
    {
        write(QStringLiteral("Base/") + group + QStringLiteral(".dat"), bytes);
    }

    QByteArray read(const QString& relative) const
    {
        QFile f(path() + relative);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray readGroup(const QString& group) const
    {
        return read(QStringLiteral("Base/") + group + QStringLiteral(".dat"));
    }
    bool exists(const QString& relative) const { return QFile::exists(path() + relative); }

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_home;
};
