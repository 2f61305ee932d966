// A mailing run with its report and journal, in a process of its own that the test can
// kill midway: runrecord_child <reports folder> <gateway port> <contacts> [connections [text]]
// The contacts are rows 0.. of group "Друзья", all ticked, phones 79001000000 + row,
// named «Контакт <row>»; with a text of its own (it may greet by {ФИО}) "Contact <row>".
// When the run's end asks about the repeat, "question" is printed and the question stays
// open until the process is killed.
#include "mailing/mailingrun.h"
#include "mailing/placeholders.h"
#include "mailing/recordedruns.h"

#include <QCoreApplication>

#include <unistd.h>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 4 || argc > 6)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int port = QByteArray(argv[2]).toInt();
    const int contacts = QByteArray(argv[3]).toInt();
    const int connections = argc >= 5 ? QByteArray(argv[4]).toInt() : 1;
    const bool ownText = argc == 6;

    QList<MailingRecipient> recipients;
    for (int row = 0; row < contacts; ++row)
        recipients.append({row, QString::number(79001000000LL + row), true,
                           (ownText ? QStringLiteral("Contact %1") : QStringLiteral("Контакт %1")).arg(row)});
    const RunMessage message{QStringLiteral("Shop"),
                             ownText ? QString::fromLocal8Bit(argv[5]) : QStringLiteral("Hello"), false, false};
    MailingRun run;
    run.setKey(QStringLiteral("demo"));
    run.setProxy(ProxySettings{QStringLiteral("127.0.0.1"), port, {}, {}});
    run.setConnections(connections);
    run.setMessageSource([&](const MailingRecipient& r) {
        const QString text = placeholders::personalText(message.text, r.name, r.phone);
        return MailingMessage{message.sender, PrepareMessage(text, false, false)};
    });

    RecordedRuns::Hooks hooks;
    hooks.message = [&] { return message; };
    hooks.run = [&](const QList<MailingRecipient>& list) { return run.run(list); };
    hooks.tell = [](const QString&, bool) {};
    hooks.ask = [](const QString&) {
        std::puts("question");
        std::fflush(stdout);
        for (;;)
            ::pause();
        return RecordedRuns::Answer::No;
    };
    RecordedRuns runs(run, hooks);
    runs.setFolder(folder);
    runs.runs(QStringLiteral("Друзья"), recipients);
    return 0;
}
