// A mailing run with its report and journal, in a process of its own that the test can
// kill midway: runrecord_child <reports folder> <gateway port> <contacts>
// The contacts are rows 0.. of group "Друзья", all ticked, phones 79001000000 + row.
#include "mailing/mailingrun.h"
#include "mailing/runrecord.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int port = QByteArray(argv[2]).toInt();
    const int contacts = QByteArray(argv[3]).toInt();

    QList<MailingRecipient> recipients;
    for (int row = 0; row < contacts; ++row)
        recipients.append({row, QString::number(79001000000LL + row), true, QStringLiteral("Контакт %1").arg(row)});
    const RunMessage message{QStringLiteral("Shop"), QStringLiteral("Hello"), false, false};
    MailingRun run;
    run.setKey(QStringLiteral("demo"));
    run.setProxy(ProxySettings{QStringLiteral("127.0.0.1"), port, {}, {}});
    run.setMessageSource([&] { return MailingMessage{message.sender, PrepareMessage(message.text, false, false)}; });
    RunRecord record(run, folder, QStringLiteral("Друзья"), message, recipients);
    run.run(recipients);
    record.finish();
    return 0;
}
