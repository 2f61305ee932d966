// Saving under faults. A child process (lunopochta-faultwriter) does the saving, so that
// it can lose its rights (as nobody when the tests run as root: root passes every
// permission check), run into a full disk (a low RLIMIT_FSIZE with SIGXFSZ ignored) or
// be killed in the middle. Whatever happens, the file on disk is the old one or the new
// one byte for byte, nothing is left beside it, and a lost change of the user is shown.

#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "contacts/contactbook.h"
#include "contacts/groupfile.h"
#include "contacts/groupfiles.h"
#include "contacts/gui/contactlistmodel.h"
#include "contacts/gui/contactpane.h"
#include "contacts/gui/csvimportdialog.h"
#include "settings/settingsfile.h"
#include "tests/faults/faultcontacts.h"
#include "tests/support/fakeui.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/groupondisk.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QTreeView>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void setMode(const QString& path, QFileDevice::Permissions mode) { QFile::setPermissions(path, mode); }

const QFileDevice::Permissions kOpenFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;  // 0755
const QFileDevice::Permissions kReadOnlyFolder = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;  // 0555
const QFileDevice::Permissions kSharedFolder = kOpenFolder | QFileDevice::WriteGroup | QFileDevice::WriteOther;
const QFileDevice::Permissions kSharedFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
    | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;  // 0666

struct Run {
    int exitCode = -1;
    QByteArray output;
};

Run runWriter(const QStringList& arguments)
{
    QProcess writer;
    writer.setProgram(QStringLiteral(LUNOPOCHTA_FAULTWRITER));
    writer.setArguments(arguments);
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start();
    Run run;
    if (!writer.waitForFinished(120000) || writer.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = writer.exitCode();
    run.output = writer.readAllStandardOutput();
    return run;
}

}  // namespace

class FaultsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void failedSaveLeavesTheFile_data();
    void failedSaveLeavesTheFile();
    void brokenPathsFail_data();
    void brokenPathsFail();
    void killedWhileSaving();
    void fullDiskOnListWrite_listShowsTheFile_data();
    void fullDiskOnListWrite_listShowsTheFile();
};

void FaultsTest::failedSaveLeavesTheFile_data()
{
    QTest::addColumn<QString>("operation");  // ticks, rewrite, settings
    QTest::addColumn<QString>("fault");      // none, readOnlyFolder, unreadableFile, diskFull

    // The first rows show that the writer, as nobody, can reach and change the files,
    // so that the failures below come from the fault and nothing else.
    QTest::newRow("ticks, no fault") << "ticks"
                                     << "none";
    QTest::newRow("settings, no fault") << "settings"
                                        << "none";
    QTest::newRow("ticks, folder without write access") << "ticks"
                                                        << "readOnlyFolder";
    QTest::newRow("rewrite, folder without write access") << "rewrite"
                                                          << "readOnlyFolder";
    QTest::newRow("settings, folder without write access") << "settings"
                                                           << "readOnlyFolder";
    QTest::newRow("ticks, file can't be read") << "ticks"
                                               << "unreadableFile";
    QTest::newRow("settings, file can't be read") << "settings"
                                                  << "unreadableFile";
    QTest::newRow("ticks, disk runs full") << "ticks"
                                           << "diskFull";
    QTest::newRow("rewrite, disk runs full") << "rewrite"
                                             << "diskFull";
    QTest::newRow("settings, disk runs full") << "settings"
                                              << "diskFull";
}

void FaultsTest::failedSaveLeavesTheFile()
{
    QFETCH(QString, operation);
    QFETCH(QString, fault);

    ProgramFolder folder;
    QVERIFY(folder.isValid());
    folder.makeBase();
    const bool settings = operation == QLatin1String("settings");
    const QString dir = settings ? folder.path() : folder.base();
    const QString file =
        settings ? folder.path() + QStringLiteral("Settings.ini") : folder.groupPath(QStringLiteral("g"));
    if (settings)
        folder.write(QStringLiteral("Settings.ini"), "[Settings]\r\nServer=old.example\r\nPort=1\r\n\r\n");
    else
        groupondisk::rewrite(folder.base(), QStringLiteral("g"), faultContacts(3, QStringLiteral("old")));
    const QByteArray before = readAll(file);
    const QStringList entriesBefore = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    // The writer runs as nobody: it must reach the folders and, where no fault is meant,
    // change the file.
    setMode(folder.path(), kOpenFolder);
    setMode(dir, kSharedFolder);
    setMode(file, kSharedFile);
    QStringList arguments{QStringLiteral("--as-nobody")};
    if (fault == QLatin1String("readOnlyFolder"))
        setMode(dir, kReadOnlyFolder);
    else if (fault == QLatin1String("unreadableFile"))
        setMode(file, {});
    else if (fault == QLatin1String("diskFull"))
        arguments << QStringLiteral("--fsize") << QStringLiteral("64");

    if (settings)
        arguments << QStringLiteral("settings") << file;
    else if (operation == QLatin1String("ticks"))
        arguments << QStringLiteral("ticks") << folder.base() << QStringLiteral("g");
    else
        arguments << QStringLiteral("rewrite") << folder.base() << QStringLiteral("g") << QStringLiteral("2000")
                  << QStringLiteral("new");
    const Run run = runWriter(arguments);
    setMode(dir, kOpenFolder);
    setMode(file, kSharedFile);

    const QStringList entriesAfter = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QCOMPARE(entriesAfter, entriesBefore);  // no temporary file left behind
    if (fault == QLatin1String("none")) {
        QCOMPARE(run.exitCode, 0);
        QVERIFY(readAll(file) != before);
        return;
    }
    // The failure reaches the caller, naming the file; the old content is whole.
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.output.contains(QFile::encodeName(QDir::toNativeSeparators(file))), run.output.constData());
    QCOMPARE(readAll(file), before);
}

void FaultsTest::brokenPathsFail_data()
{
    QTest::addColumn<QString>("broken");  // what stands where a folder or a file should be

    QTest::newRow("contacts folder is a file") << "Base";
    QTest::newRow("group file is a folder") << "Base/g.dat";
    QTest::newRow("Settings.ini is a folder") << "Settings.ini";
}

void FaultsTest::brokenPathsFail()
{
    QFETCH(QString, broken);
    ProgramFolder folder;
    if (broken == QLatin1String("Base"))
        folder.write(QStringLiteral("Base"), "not a folder");
    else
        QVERIFY(QDir().mkpath(folder.path() + broken));
    const QByteArray before = folder.read(broken);

    const GroupFiles files(folder.base());
    const ContactList contacts = faultContacts(2, QStringLiteral("x"));
    const QString settingsPath = folder.path() + QStringLiteral("Settings.ini");
    int failures = 0;
    const auto expectFileError = [&](auto&& operation) {
        try {
            operation();
        } catch (const FileError& e) {
            QVERIFY(!e.path().isEmpty() && !e.reason().isEmpty());
            ++failures;
        }
    };
    if (broken == QLatin1String("Settings.ini")) {
        expectFileError([&] { settingsfile::open(settingsPath); });
        expectFileError([&] {
            settingsfile::save(settingsPath, IniDocument(), {QStringLiteral("h"), {}, {}, {}, {}});
        });
        QCOMPARE(failures, 2);
        QVERIFY(QFileInfo(settingsPath).isDir());
        return;
    }
    GroupFile file(files);
    file.holdEmpty(QStringLiteral("g"), std::nullopt);
    expectFileError([&] { file.saveTicks(); });
    expectFileError([&] { groupondisk::rewrite(folder.base(), QStringLiteral("g"), contacts); });
    expectFileError([&] { file.append(QStringLiteral("g"), QStringLiteral("1"), QStringLiteral("2")); });
    expectFileError([&] { files.create(QStringLiteral("g")); });
    QCOMPARE(failures, 4);
    QCOMPARE(folder.read(broken), before);
    QCOMPARE(QFileInfo(folder.path() + broken).isDir(), broken != QLatin1String("Base"));
}

void FaultsTest::killedWhileSaving()
{
    // A group large enough that a save takes a while; the writer replaces it by the
    // contacts tagged A and B in turn until it is killed.
    constexpr int kContacts = 20000;
    constexpr int kKills = 20;
    ProgramFolder folder;
    folder.makeBase();
    const GroupFiles files(folder.base());
    groupondisk::rewrite(folder.base(), QStringLiteral("b"), faultContacts(kContacts, QStringLiteral("B")));
    const QByteArray versionB = readAll(folder.groupPath(QStringLiteral("b")));
    files.remove(QStringLiteral("b"));
    groupondisk::rewrite(folder.base(), QStringLiteral("g"), faultContacts(kContacts, QStringLiteral("A")));
    const QByteArray versionA = readAll(folder.groupPath(QStringLiteral("g")));
    QVERIFY(versionA.size() > 500000 && versionA != versionB);

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    int sawA = 0;
    int sawB = 0;
    qint64 saves = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess writer;
        writer.setProgram(QStringLiteral(LUNOPOCHTA_FAULTWRITER));
        writer.setArguments({QStringLiteral("loop"), folder.base(), QStringLiteral("g"), QString::number(kContacts)});
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start();
        QVERIFY(writer.waitForStarted(10000));
        // Sometimes before the first save is through, mostly in the middle of later ones.
        if (kill % 4 != 0) {
            while (!writer.canReadLine() && writer.state() == QProcess::Running)
                writer.waitForReadyRead(100);
        }
        QThread::msleep(random.bounded(120));
        QVERIFY2(writer.state() == QProcess::Running, "the writer stopped by itself");
        writer.kill();  // SIGKILL
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        saves += writer.readAllStandardOutput().count("saved");

        const QByteArray now = readAll(folder.groupPath(QStringLiteral("g")));
        QVERIFY2(now == versionA || now == versionB,
                 qPrintable(QStringLiteral("kill %1 (seed %2) left %3 bytes that are neither version")
                                .arg(kill)
                                .arg(seed)
                                .arg(now.size())));
        ++(now == versionA ? sawA : sawB);
        // What a kill may leave beside the file is never taken for a group.
        QCOMPARE(files.discover(), QStringList{QStringLiteral("g")});
    }
    const QStringList left = QDir(folder.base()).entryList(QDir::Files | QDir::Hidden);
    qInfo(
        "%d kills (seed %u) during %lld completed saves: old or new every time (A %d, B %d); "
        "files in the contacts folder afterwards: %lld",
        kKills, seed, saves, sawA, sawB, qint64(left.size()));
    QCOMPARE(groupondisk::read(folder.base(), QStringLiteral("g")).size(), kContacts);
}

void FaultsTest::fullDiskOnListWrite_listShowsTheFile_data()
{
    QTest::addColumn<QString>("command");

    QTest::newRow("tick") << "tick";
    QTest::newRow("tick all") << "tick all";
    QTest::newRow("untick all") << "untick all";
    QTest::newRow("delete") << "delete";
    QTest::newRow("import") << "import";
}

void FaultsTest::fullDiskOnListWrite_listShowsTheFile()
{
    QFETCH(QString, command);
    ProgramFolder folder;
    folder.makeBase();
    const ContactList contacts = faultContacts(3, QStringLiteral("t"));  // the first one ticked
    groupondisk::rewrite(folder.base(), QStringLiteral("g"), contacts);
    folder.write(QStringLiteral("in.csv"), "1;a\r\n2;b\r\n");
    const QByteArray before = folder.readGroup(QStringLiteral("g"));
    ProgramWindows windows(folder.path());
    MainWindow* w = windows.main();
    FakeUi fake;
    {
        FileSizeLimit full(64);
        QVERIFY(full.ok());
        if (command == QLatin1String("tick")) {
            w->contactPane()->BaseModel->setData(w->contactPane()->BaseModel->index(1, 0), Qt::Checked,
                                                 Qt::CheckStateRole);
        } else if (command == QLatin1String("tick all")) {
            w->contactPane()->checkallClick();
        } else if (command == QLatin1String("untick all")) {
            w->contactPane()->uncheckallClick();
        } else if (command == QLatin1String("delete")) {
            w->contactPane()->Base->selectionModel()->select(
                w->contactPane()->BaseModel->index(0, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            w->contactPane()->N14Click();
        } else {
            dialogOf<CsvImportDialog>(w, "TForm8")->Path->setText(folder.path() + QStringLiteral("in.csv"));
            dialogOf<CsvImportDialog>(w, "TForm8")->StartClick();
        }
    }
    // One warning that names the file and says the change is not saved; no success.
    QList<FakeUi::Message> warnings;
    for (const FakeUi::Message& m : fake.messages) {
        QVERIFY(m.icon != QMessageBox::Information);
        if (m.icon == QMessageBox::Warning)
            warnings.append(m);
    }
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings[0].text.startsWith(QStringLiteral("Изменения не сохранены")));
    // A delete first writes what «Восстановить удалённое» needs, and the full disk stops
    // that write: nothing is deleted without it.
    const QString named = command == QLatin1String("delete") ? folder.path() + QStringLiteral("Deleted/")
                                                             : folder.groupPath(QStringLiteral("g"));
    QVERIFY2(warnings[0].text.contains(QDir::toNativeSeparators(named)), qPrintable(warnings[0].text));
    QCOMPARE(folder.readGroup(QStringLiteral("g")), before);
    QCOMPARE(QDir(folder.base()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("g.dat")});

    // The list is back to what the file holds, rows and ticks, and still stands for it.
    QCOMPARE(w->book().contacts(), contacts);
    QCOMPARE(w->book().shownGroup(), QStringLiteral("g"));
    QCOMPARE(w->contactPane()->status->text(), QStringLiteral("В группе контактов: 3, выбрано: 1"));
    // So the next tick lands on the contact the user sees.
    w->contactPane()->BaseModel->setData(w->contactPane()->BaseModel->index(2, 0), Qt::Checked, Qt::CheckStateRole);
    ContactList expected = contacts;
    expected[2].checked = true;
    QCOMPARE(groupondisk::read(folder.base(), QStringLiteral("g")), expected);
}

QTEST_MAIN(FaultsTest)
#include "faults_test.moc"
