// The About window: its texts, its two links and the labels that are no links.
#include "about/gui/aboutdialog.h"
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "tests/support/fakeui.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"

#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QtTest>

// Each private slot is one test case, and QTEST_MAIN runs them in turn; clicks runs once per row
// that clicks_data adds.
class AboutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clicks_data();
    void clicks();
    void opensAgainWithSameContent();
    void versionAndLicence_shownFromTheBuild();
    void versionOption_printsTheSameVersion();
};

// Each row names one label of the About window and the one address a click on it must open. The
// home page and e-mail labels are links; the seven labels added by the loop are not.
void AboutTest::clicks_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("url");  // empty: no action
    QTest::newRow("home page") << QStringLiteral("Label6") << QStringLiteral(LUNOPOCHTA_GATEWAY_URL "/rudavez.php");
    QTest::newRow("e-mail") << QStringLiteral("Label9") << QStringLiteral("mailto:help@lunasms.ru");
    // An empty url makes clicks expect that no address is opened at all, so a plain label that
    // reacted to a click would fail its row.
    for (const char* plain : {"Label7", "Label8", "Label10", "Label11", "Label1", "Label2", "Label3"})
        QTest::newRow(plain) << QString::fromLatin1(plain) << QString();
}

// The click happens inside FakeUi's onDialog hook, which runs while AboutClick is showing the
// dialog. The label is clicked once normally, then pressed and released off to its right. A link
// row must therefore give exactly one address, and a plain row none.
void AboutTest::clicks()
{
    QFETCH(QString, label);
    QFETCH(QString, url);

    ProgramFolder folder;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::About});
    MainWindow* main = windows.main();
    FakeUi fake;
    // When the label is missing, the hook skips the clicks, and the findChild check after
    // AboutClick fails the row with a clearer message.
    fake.onDialog = [&](QDialog* dialog) {
        auto* target = dialog->findChild<QLabel*>(label);
        if (!target)
            return -1;
        QTest::mouseClick(target, Qt::LeftButton);
        // A press that ends outside the link is no click.
        QTest::mousePress(target, Qt::LeftButton);
        // The release lands 20 pixels past the label's right edge. If this counted as a click, a
        // link row would record two addresses instead of one.
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(target->width() + 20, 2));
        return 0;
    };
    main->AboutClick();

    // Exactly one dialog was shown, and it is the main window's AboutDialog named "TForm9", not a
    // new window built for this call.
    QCOMPARE(fake.dialogs.size(), 1);
    QCOMPARE(fake.dialogs[0], static_cast<QDialog*>(dialogOf<AboutDialog>(main, "TForm9")));
    QVERIFY(dialogOf<AboutDialog>(main, "TForm9")->findChild<QLabel*>(label));
    const QList<QUrl> expected = url.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(url)};
    QCOMPARE(fake.urls, expected);
    QVERIFY(fake.messages.isEmpty());
}

// Opens the About window three times. Each time, the hook records the title, the size and every
// label text, then clicks the home page link. All three records must be equal, so reopening
// neither loses nor repeats content.
void AboutTest::opensAgainWithSameContent()
{
    ProgramFolder folder;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::About});
    MainWindow* main = windows.main();
    FakeUi fake;
    QList<QStringList> seen;
    fake.onDialog = [&](QDialog* dialog) {
        // Width and height go in as text so that the whole record compares as one QStringList.
        QStringList texts{dialog->windowTitle(), QString::number(dialog->width()), QString::number(dialog->height())};
        for (const char* name :
             {"Label1", "Label2", "Label3", "Label6", "Label7", "Label8", "Label9", "Label10", "Label11"})
            texts.append(dialog->findChild<QLabel*>(QString::fromLatin1(name))->text());
        texts.append(dialog->findChild<QGroupBox*>()->title());
        seen.append(texts);
        // One click on the home page link for each opening, so three openings must leave three
        // addresses, as checked after the loop.
        QTest::mouseClick(dialogOf<AboutDialog>(main, "TForm9")->Label6, Qt::LeftButton);
        return 0;
    };
    for (int i = 0; i < 3; ++i)
        main->AboutClick();

    QCOMPARE(seen.size(), 3);
    // In order: the title, the size 238 by 173, the nine label texts in the order the hook reads
    // them, then the group box title.
    const QStringList expected{QStringLiteral("О программе"),
                               QStringLiteral("238"),
                               QStringLiteral("173"),
                               QStringLiteral("Лунопочта"),
                               QStringLiteral("Разработчики Лунопочты"),
                               QStringLiteral("© 2026 Лунопочта"),
                               QStringLiteral(LUNOPOCHTA_GATEWAY_URL),
                               QStringLiteral("Home Page  - "),
                               QStringLiteral("EmailSupport -"),
                               QStringLiteral("help@lunasms.ru"),
                               QStringLiteral("ICQ Support - "),
                               QStringLiteral("123456789"),
                               QStringLiteral("Контактная информация")};
    for (const QStringList& texts : seen)
        QCOMPARE(texts, expected);
    QCOMPARE(fake.urls.size(), 3);
    // The two link labels show a pointing hand, while a plain label such as Label11 keeps the
    // arrow.
    QCOMPARE(dialogOf<AboutDialog>(main, "TForm9")->Label6->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(dialogOf<AboutDialog>(main, "TForm9")->Label9->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(dialogOf<AboutDialog>(main, "TForm9")->Label11->cursor().shape(), Qt::ArrowCursor);
}

// The version is the project's, as CMakeLists.txt gives it to the build, beside the name;
// the licence is named under the contacts; both lie within the window.
void AboutTest::versionAndLicence_shownFromTheBuild()
{
    ProgramFolder folder;
    ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::About});
    auto* about = dialogOf<AboutDialog>(windows.main(), "TForm9");
    QCOMPARE(about->version->text(), QStringLiteral("версия " EXPECTED_VERSION));
    // The version label must start to the right of Label1's right edge, so the two never overlap.
    QVERIFY(about->version->geometry().left()
            > about->findChild<QLabel*>(QStringLiteral("Label1"))->geometry().right());
    QCOMPARE(about->licence->text(), QStringLiteral("Свободная программа: GNU GPL 3 или новее"));
    QVERIFY(about->licence->toolTip().contains(QStringLiteral("GPL-3.0-or-later")));
    for (QLabel* label : {about->version, about->licence}) {
        // The space each label needs: its place in the window, its width, and a height taken from
        // heightForWidth when the label wraps, else from its size hint. The check also allows the
        // hint's width to exceed the label's by one pixel.
        const QRect needed(label->mapTo(about, QPoint(0, 0)),
                           QSize(label->width(),
                                 label->heightForWidth(label->width()) > 0 ? label->heightForWidth(label->width())
                                                                           : label->sizeHint().height()));
        QVERIFY2(about->rect().contains(needed) && label->sizeHint().width() <= label->width() + 1,
                 qPrintable(label->objectName()));
    }
}

// `lunopochta --version`, the program's one option: the same version, without a display.
void AboutTest::versionOption_printsTheSameVersion()
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables are removed only in the child's environment, so the child sees no platform
    // or display, whatever this test process runs with.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PROGRAM_BINARY), {QStringLiteral("--version")});
    // Waits at most 60 seconds; a run that hangs fails here rather than blocking the suite.
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Standard output must be exactly the program name, a space, the build's version and one
    // newline.
    QCOMPARE(program.readAllStandardOutput(), QByteArray("lunopochta " EXPECTED_VERSION "\n"));
}

QTEST_MAIN(AboutTest)
#include "about_test.moc"
