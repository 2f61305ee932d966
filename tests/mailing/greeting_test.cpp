// A run that greets each contact by name, against the gateway simulator: each contact's
// own text on the wire, its own type (a Russian name makes that contact's message
// Unicode), and its own type and parts in the report.
#include "mailing/mailingrun.h"
#include "mailing/placeholders.h"
#include "mailing/runrecord.h"
#include "tests/support/gatewaysimulator.h"
#include "tests/support/runrows.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The report's contact lines, each cut at ';': phone, name, status, type, parts.
QList<QStringList> reportContacts(const QString& folder)
{
    QList<QStringList> out;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files);
    if (files.size() != 1)
        return out;
    QFile file(folder + QLatin1Char('/') + files.first());
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    const qsizetype head =
        lines.indexOf(QStringLiteral("Время;Строка;Телефон;Имя;Статус;Ответ шлюза;Тип сообщения;Частей"));
    for (qsizetype i = head + 1; head >= 0 && i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(';'));
        if (f.size() == 8)
            out.append({f[2], f[3], f[4], f[6], f[7]});
    }
    return out;
}

}  // namespace

class GreetingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QStandardPaths::setTestModeEnabled(true); }
    void eachContactGetsItsOwnText();
};

void GreetingTest::eachContactGetsItsOwnText()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    GatewaySimulator sim;
    QVERIFY(sim.port() > 0);

    const QString text = QStringLiteral("Hello {ФИО}, {Телефон}") + QString(130, QLatin1Char('.'));
    const RunMessage message{QStringLiteral("Shop"), text, false, false};
    const QList<MailingRecipient> recipients{
        {0, phoneOf(0), true, QStringLiteral("Ann")},
        {1, phoneOf(1), false, QStringLiteral("Skipped")},
        {2, phoneOf(2), true, QStringLiteral("Иван {Телефон}")},  // Unicode, 163 units: 3 parts
        {3, phoneOf(3), true, QStringLiteral("Bartholomew")},     // 160 characters: 1 part
        {4, phoneOf(4), true, QStringLiteral("Bartholomew Jr")},  // 163: 2 parts
    };

    MailingRun run;
    run.setKey(QStringLiteral("demo"));
    run.setProxy(ProxySettings{QStringLiteral("127.0.0.1"), sim.port(), {}, {}});
    RunRecord record(run, folder.path() + QLatin1Char('/'), QStringLiteral("Друзья"), message, recipients);
    run.setMessageSource([&](const MailingRecipient& r) {
        record.messageAsked(message);
        return MailingMessage{message.sender,
                              PrepareMessage(placeholders::personalText(message.text, r.name, r.phone), false, false)};
    });
    const MailingVerdict verdict = run.run(recipients);
    record.finish();
    QCOMPARE(verdict.sent, 4);

    const QString dots(130, QLatin1Char('.'));
    QTRY_COMPARE(sim.messages().size(), 4);
    const auto wire = [&](int row, int type, const QString& name) {
        return QStringLiteral("message recipient=%1 sender=Shop type=%2 text=Hello %3, %1%4")
            .arg(phoneOf(row))
            .arg(type)
            .arg(name, dots);
    };
    QCOMPARE(sim.messages()[0], wire(0, 1, QStringLiteral("Ann")));
    // The name's own braces go as they are; its Russian letters make the message Unicode.
    QCOMPARE(sim.messages()[1], wire(2, 2, QStringLiteral("Иван {Телефон}")));
    QCOMPARE(sim.messages()[2], wire(3, 1, QStringLiteral("Bartholomew")));
    QCOMPARE(sim.messages()[3], wire(4, 1, QStringLiteral("Bartholomew Jr")));

    // Each contact's own type and parts.
    const QList<QStringList> lines = reportContacts(folder.path());
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0],
             (QStringList{phoneOf(0), QStringLiteral("Ann"), QStringLiteral("Отправлено"), QStringLiteral("Латиница"),
                          QStringLiteral("1")}));
    QCOMPARE(lines[1].mid(3), (QStringList{QStringLiteral("Unicode"), QStringLiteral("3")}));
    QCOMPARE(lines[2].mid(3), (QStringList{QStringLiteral("Латиница"), QStringLiteral("1")}));
    QCOMPARE(lines[3].mid(3), (QStringList{QStringLiteral("Латиница"), QStringLiteral("2")}));
}

QTEST_GUILESS_MAIN(GreetingTest)
#include "greeting_test.moc"
