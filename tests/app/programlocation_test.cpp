/*
 * Checks where the program keeps its data and how system errors read. programFolder and
 * isInstalled are fed made-up folder layouts under a temporary root, with XDG_DATA_HOME pointed at
 * a temporary folder and QStandardPaths test mode switched off only around the call. ofError is
 * checked against Russian texts per errno code, and FileError against both a code and the
 * program's own reason.
 */
#include "app/programlocation.h"
#include "base/fileerror.h"
#include "base/systemreason.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

// Where the program keeps its files, and the system's reasons in Russian.
class ProgramLocationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function, so QStandardPaths never reaches the user's real folders
    // unless a test turns test mode off around a call.
    void init() { QStandardPaths::setTestModeEnabled(true); }

    void programFolder_data();
    void programFolder();
    void installedProgram_createsItsDataFolder();

    void reasonOfError_data();
    void reasonOfError();
    void fileError_carriesTheCodeAndItsRussianText();
};

void ProgramLocationTest::programFolder_data()
{
    QTest::addColumn<QString>("executableFolder");  // relative to a temporary root
    QTest::addColumn<bool>("desktopEntry");         // share/applications/lunopochta.desktop beside bin/
    QTest::addColumn<bool>("installed");
    // The rows expect installed only with both conditions: the executable in a bin folder and the
    // desktop entry at ../share/applications; the last two rows each keep one of the two.
    QTest::newRow("installed: bin beside share/applications") << "usr/bin" << true << true;
    QTest::newRow("build folder: no desktop entry") << "build" << false << false;
    QTest::newRow("a bin folder without the entry") << "home/bin" << false << false;
    QTest::newRow("the entry, but not in a bin folder") << "opt/lunopochta" << true << false;
}

void ProgramLocationTest::programFolder()
{
    QFETCH(QString, executableFolder);
    QFETCH(bool, desktopEntry);
    QFETCH(bool, installed);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString exe = root.filePath(executableFolder);
    QVERIFY(QDir().mkpath(exe));
    if (desktopEntry) {
        // The path holds "..", which mkpath resolves; for usr/bin it gives usr/share/applications
        // under the root.
        const QString apps = QDir(exe).filePath(QStringLiteral("../share/applications"));
        QVERIFY(QDir().mkpath(apps));
        QFile entry(apps + QStringLiteral("/lunopochta.desktop"));
        // Opening for writing creates an empty file; only its existence is needed, and it closes
        // at the end of the block.
        QVERIFY(entry.open(QIODevice::WriteOnly));
    }
    QTemporaryDir dataHome;
    // Set before test mode goes off, so QStandardPaths reads this folder as the data home.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    QStandardPaths::setTestModeEnabled(false);  // the real XDG_DATA_HOME, pointed at this test's folder

    QCOMPARE(programlocation::isInstalled(exe), installed);
    const QString folder = programlocation::programFolder(exe);
    // Test mode goes back on right after the call, before the checks, so later lookups use the
    // test paths.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(folder.endsWith(QLatin1Char('/')));
    // Installed: the data home plus /lunopochta/; otherwise the executable's own folder, both
    // absolute and ending in a slash.
    if (installed)
        QCOMPARE(folder, QDir(dataHome.path()).absolutePath() + QStringLiteral("/lunopochta/"));
    else
        QCOMPARE(folder, QDir(exe).absolutePath() + QLatin1Char('/'));
}

void ProgramLocationTest::installedProgram_createsItsDataFolder()
{
    QTemporaryDir root;
    const QString exe = root.filePath(QStringLiteral("usr/bin"));
    QVERIFY(QDir().mkpath(exe) && QDir().mkpath(root.filePath(QStringLiteral("usr/share/applications"))));
    QFile entry(root.filePath(QStringLiteral("usr/share/applications/lunopochta.desktop")));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.close();
    QTemporaryDir dataHome;
    // Two levels that do not exist yet, so programFolder has to create the whole chain.
    const QString missing = dataHome.filePath(QStringLiteral("not/yet"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(missing));
    QStandardPaths::setTestModeEnabled(false);
    const QString folder = programlocation::programFolder(exe);
    QStandardPaths::setTestModeEnabled(true);
    QCOMPARE(folder, missing + QStringLiteral("/lunopochta/"));
    // Proves the folder was created, not only named.
    QVERIFY(QFileInfo(folder).isDir());
}

void ProgramLocationTest::reasonOfError_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    QTest::newRow("ENOENT") << ENOENT << QStringLiteral("Нет такого файла или папки.");
    QTest::newRow("EACCES") << EACCES << QStringLiteral("Доступ запрещён.");
    QTest::newRow("ENOSPC") << ENOSPC << QStringLiteral("На диске не осталось места.");
    QTest::newRow("EROFS") << EROFS << QStringLiteral("Файловая система доступна только для чтения.");
    QTest::newRow("EISDIR") << EISDIR << QStringLiteral("Это папка.");
    QTest::newRow("EDQUOT") << EDQUOT << QStringLiteral("Превышена квота на диске.");
    // Anything else keeps the system's own text.
    QTest::newRow("EPIPE") << EPIPE << QStringLiteral("Канал разорван.");
    // Worked out at run time from strerror, so the expected text matches whatever the current
    // locale gives.
    QTest::newRow("EDOM") << EDOM << QString::fromLocal8Bit(std::strerror(EDOM));
}

void ProgramLocationTest::reasonOfError()
{
    QFETCH(int, error);
    QFETCH(QString, reason);
    QCOMPARE(systemreason::ofError(error), reason);
}

void ProgramLocationTest::fileError_carriesTheCodeAndItsRussianText()
{
    // Built from an errno code: error() keeps the code, and reason() gives the same Russian text
    // as ofError for ENOSPC.
    const FileError system(QStringLiteral("/x/g.dat"), ENOSPC);
    QCOMPARE(system.error(), ENOSPC);
    QCOMPARE(system.reason(), QStringLiteral("На диске не осталось места."));
    // A reason of the program's own has no code and stays as it is.
    const QString own = QStringLiteral("Файл повреждён.");
    const FileError program(QStringLiteral("/x/g.dat"), own);
    // Built from a text: error() is 0 and the text is returned unchanged.
    QCOMPARE(program.error(), 0);
    QCOMPARE(program.reason(), own);
}

// Runs without a GUI application, since nothing here shows a widget.
QTEST_GUILESS_MAIN(ProgramLocationTest)
#include "programlocation_test.moc"
