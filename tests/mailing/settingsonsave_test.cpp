// Settings take effect when saved: a run reads Settings.ini again as it starts, so a proxy
// saved in «Настройки» carries the next run without a restart, and a hand's edit of the
// file counts from the next run too.
#include "app/gui/mainwindow.h"
#include "mailing/gui/mailingdialog.h"
#include "settings/gui/settingsdialog.h"
#include "settings/programsettings.h"
#include "tests/support/gatewaysimulator.h"
#include "tests/support/mailingprogram.h"
#include "tests/support/tinyproxy.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString urlOf(const GatewaySimulator& sim) { return QStringLiteral("http://127.0.0.1:%1").arg(sim.port()); }

// The simulator's lines for the sends, "request GET /send_mobile.php?...".
QList<QByteArray> sendRequests(GatewaySimulator& sim)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : sim.printed().split('\n'))
        if (line.startsWith("request ") && line.contains("/send_mobile.php"))
            lines << line;
    return lines;
}

struct Program : MailingProgram {
    Program()
        : MailingProgram({true, true})
    {
        open({ProgramWindows::Dialog::Mailing, ProgramWindows::Dialog::Settings});
        settings = dialogOf<SettingsDialog>(main, "TForm5");
    }

    // «Настройки» opened from the main window, these proxy fields typed, «Сохранить».
    void saveSettings(const QString& gateway, const QString& server, const QString& port)
    {
        fake.onDialog = [&](QDialog*) {
            settings->server->setText(server);
            settings->port->setText(port);
            settings->login->setText(QString::fromLatin1(Tinyproxy::user));
            settings->password->setText(QString::fromLatin1(Tinyproxy::password));
            settings->key->setText(QStringLiteral("demo"));
            settings->gateway->setText(gateway);
            settings->SaveClick();
            return 0;
        };
        main->settingsClick();
        fake.onDialog = {};
    }

    void runMailing()
    {
        fake.onDialog = [&](QDialog* d) {
            if (d == form) {
                controlOf<QLineEdit>(form, "from")->setText(QStringLiteral("Shop"));
                controlOf<QPlainTextEdit>(form, "TEXT")->setPlainText(QStringLiteral("Привет"));
                form->startClick();
            }
            return 0;
        };
        main->bulkClick();
        fake.onDialog = {};
        dropSummaries();
    }

    SettingsDialog* settings = nullptr;
};

}  // namespace

class SettingsOnSaveTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first run goes straight to the gateway; the proxy saved after it carries the
    // second, in the same program: tinyproxy passes on every send (its Via header reaches
    // the gateway). A hand that empties Server= sends the third straight again.
    void proxySavedWithoutRestart_carriesTheNextRun()
    {
        REQUIRE_TINYPROXY();
        GatewaySimulator sim({QStringLiteral("--log-requests")});
        QVERIFY(sim.port() != 0);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Tinyproxy proxy(dir.path());
        QVERIFY2(proxy.port() != 0, proxy.error().constData());
        Program p;

        p.saveSettings(urlOf(sim), QString(), QString());
        p.runMailing();
        QTRY_COMPARE(sim.messages().size(), 2);
        QList<QByteArray> sends = sendRequests(sim);
        QCOMPARE(sends.size(), 2);
        for (const QByteArray& line : sends)
            QVERIFY2(!line.contains(" via="), line.constData());

        p.fake.messages.clear();
        p.saveSettings(urlOf(sim), QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
        QVERIFY(p.fake.messages.isEmpty());  // saved without a word
        p.runMailing();
        QTRY_COMPARE(sim.messages().size(), 4);
        sends = sendRequests(sim).mid(2);
        QCOMPARE(sends.size(), 2);
        for (const QByteArray& line : sends)
            QVERIFY2(line.contains(" via=") && line.contains("tinyproxy"), line.constData());

        // Changed by hand while the program runs: the next run reads it.
        QByteArray file = p.folder.read(QStringLiteral("Settings.ini"));
        file.replace("Server=127.0.0.1", "Server=");
        p.folder.write(QStringLiteral("Settings.ini"), file);
        p.runMailing();
        QTRY_COMPARE(sim.messages().size(), 6);
        sends = sendRequests(sim).mid(4);
        QCOMPARE(sends.size(), 2);
        for (const QByteArray& line : sends)
            QVERIFY2(!line.contains(" via="), line.constData());
    }
};

QTEST_MAIN(SettingsOnSaveTest)
#include "settingsonsave_test.moc"
