// mailing: the mailing dialog sends to 10,000 ticked contacts through the gateway
// simulator, shown over the main window and painting as it goes, started by a press of
// its start button inside its own modal loop; mailing-client: the same contacts through
// the mailing run alone, without windows. The difference is the windows' own work per
// contact. Both write a report and a journal of every run.
//
// mailing-latency-c1 and -c8: 400 contacts through the mailing run against a simulator
// that takes 50 ms over every request, as a gateway on the internet does, with one
// connection and with eight, each run with its report and journal.
#include "settings/programsettings.h"
#include "tests/support/programdialogs.h"
#include "tools/bench/bench.h"

#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "base/codepage.h"
#include "mailing/gui/mailingdialog.h"
#include "mailing/mailingrun.h"
#include "mailing/messagetext.h"
#include "mailing/runrecord.h"
#include "tests/support/fakeui.h"
#include "tests/support/gatewaysimulator.h"
#include "widgets/uiseam.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kContacts = 10000;
constexpr int kRuns = 5;

void run()
{
    QTemporaryDir dir;
    // The simulator's record of messages goes to a file that nothing reads.
    GatewaySimulator simulator({}, dir.filePath(QStringLiteral("gateway.log")));
    const unsigned short port = simulator.port();
    if (port == 0) {
        std::fprintf(stderr, "bench mailing: the gateway simulator did not start\n");
        return;
    }
    const ProxySettings proxy{QStringLiteral("127.0.0.1"), port, {}, {}};
    const QString key = QStringLiteral("demo");
    const QString sender = QStringLiteral("Bench");
    const QString text = QStringLiteral("Привет! Скидки до 50% только сегодня");

    const QString folder = dir.path() + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("Base"));
    {
        QByteArray ini;
        ini.reserve(kContacts * 60);
        for (int i = 0; i < kContacts; ++i) {
            ini += "[" + QByteArray::number(i + 1) + "]\r\nTelefon=79" + QByteArray::number(100000000 + i)
                + "\r\nFio=" + codepage::fromUnicode(QStringLiteral("Контакт")) + "\r\nChecked=1\r\n";
        }
        QFile file(folder + QStringLiteral("Base/Bench.dat"));
        if (file.open(QIODevice::WriteOnly))
            file.write(ini);
    }

    // The two figures are taken in turns, run by run, so that a change in the load of
    // the machine weighs on both alike.
    FakeUi ui;
    ProgramWindows windows(folder);
    MainWindow* main = windows.main();
    windows.settings().setGatewayKey(key);
    windows.settings().setProxy(proxy);
    main->show();
    MailingDialog* form = dialogOf<MailingDialog>(main, "TForm3");
    ui.onDialog = [&](QDialog*) {
        controlOf<QLineEdit>(form, "from")->setText(sender);
        controlOf<QPlainTextEdit>(form, "TEXT")->setPlainText(text);
        // As the program runs it: the dialog's modal loop, the press on the start
        // button inside it, and the dialog closing itself at the end of the run.
        QTimer::singleShot(0, controlOf<QPushButton>(form, "start"), &QPushButton::click);
        return form->exec();
    };
    MailingRun mailingRun;
    mailingRun.setKey(key);
    mailingRun.setProxy(proxy);
    mailingRun.setMessageSource([&] { return MailingMessage{sender, PrepareMessage(text, false, false)}; });
    QList<MailingRecipient> recipients;
    recipients.reserve(kContacts);
    for (int i = 0; i < kContacts; ++i)
        recipients.append({i, QStringLiteral("79") + QString::number(100000000 + i), true, {}});
    // With its report and journal, as the dialog's runs have them.
    const auto runAlone = [&] {
        RunRecord record(mailingRun, folder + QStringLiteral("Reports/"), QStringLiteral("Bench"),
                         RunMessage{sender, text, false, false}, recipients);
        mailingRun.run(recipients);
        record.finish();
    };
    std::vector<double> dialogMs;
    std::vector<double> runMs;
    for (int run = 0; run < kRuns; ++run) {
        dialogMs.push_back(bench::medianMs(1, nullptr, [&] { main->bulkClick(); }));
        runMs.push_back(bench::medianMs(1, nullptr, runAlone));
    }
    std::sort(dialogMs.begin(), dialogMs.end());
    std::sort(runMs.begin(), runMs.end());
    bench::report("mailing", kContacts, dialogMs[kRuns / 2]);
    bench::report("mailing-client", kContacts, runMs[kRuns / 2]);
}

void runLatency()
{
    constexpr int kLatencyContacts = 400;
    constexpr int kLatencyRuns = 3;
    QTemporaryDir dir;
    GatewaySimulator simulator({QStringLiteral("--delay-ms"), QStringLiteral("50")},
                               dir.filePath(QStringLiteral("gateway.log")));
    if (simulator.port() == 0) {
        std::fprintf(stderr, "bench mailing-latency: the gateway simulator did not start\n");
        return;
    }
    MailingRun mailingRun;
    mailingRun.setKey(QStringLiteral("demo"));
    mailingRun.setGatewayAddress(GatewayAddress{"127.0.0.1", simulator.port()});
    const MailingMessage message{QStringLiteral("Bench"), PrepareMessage(QStringLiteral("Привет!"), false, false)};
    mailingRun.setMessageSource([&] { return message; });
    QList<MailingRecipient> recipients;
    for (int i = 0; i < kLatencyContacts; ++i)
        recipients.append({i, QStringLiteral("79") + QString::number(200000000 + i), true, {}});
    const QString reports = dir.path() + QStringLiteral("/Reports/");

    std::vector<double> oneMs;
    std::vector<double> eightMs;
    for (int run = 0; run < kLatencyRuns; ++run) {
        for (const int connections : {1, 8}) {
            mailingRun.setConnections(connections);
            MailingVerdict verdict;
            // With its report and journal, as every run has them.
            const double ms = bench::medianMs(1, nullptr, [&] {
                RunRecord record(mailingRun, reports, QStringLiteral("Bench"),
                                 RunMessage{message.sender, QStringLiteral("Привет!"), false, false}, recipients);
                verdict = mailingRun.run(recipients);
                record.finish();
            });
            if (verdict.sent != kLatencyContacts)
                std::fprintf(stderr, "bench mailing-latency: %d of %d sent\n", verdict.sent, kLatencyContacts);
            (connections == 1 ? oneMs : eightMs).push_back(ms);
        }
    }
    std::sort(oneMs.begin(), oneMs.end());
    std::sort(eightMs.begin(), eightMs.end());
    bench::report("mailing-latency-c1", kLatencyContacts, oneMs[kLatencyRuns / 2]);
    bench::report("mailing-latency-c8", kLatencyContacts, eightMs[kLatencyRuns / 2]);
}

const bench::Register r("mailing", 50, run);
const bench::Register latency("mailing-latency", 51, runLatency);

}  // namespace
