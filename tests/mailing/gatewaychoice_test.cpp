// The gateway a mailing may use (Gateway= and the gateway the key was saved with), and
// the summary's counts and balance before a run.
#include "mailing/gatewayaddress.h"
#include "mailing/runsummary.h"
#include "mailing/testsend.h"

#include <QTest>

// Data-driven QtTest case: each X_data slot fills a table of named rows, and QTest runs the
// matching X slot once per row, fetching the columns with QFETCH. Covers gateway choice, the
// balance check, the run summary and the test phone.
class GatewayChoiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choice_data();
    void choice();
    void balanceAtOrBelowZero_data();
    void balanceAtOrBelowZero();
    void summary_countsTickedAndNamesOnlyWhatLeavesSomeoneOut();
    void testPhone_data();
    void testPhone();
};

namespace {
const GatewayAddress kPlainBuild("sms-gateway.invalid", 80);
const GatewayAddress kHttpsBuild("sms.example.ru", 443, true);
}  // namespace

void GatewayChoiceTest::choice_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("httpsBuild");
    // An empty keyGateway means the key was saved for the build's own address, as the "missing"
    // and "set by hand, key saved for the build's" rows show.
    QTest::addColumn<QString>("keyGateway");  // "(none)": nullopt
    QTest::addColumn<QString>("address");     // empty: refused
    // Checked with contains(), so an empty problem matches any reason; it is only looked at when
    // address is empty.
    QTest::addColumn<QString>("problem");     // a part of the reason

    // A missing or blank Gateway= falls back to the build's address, and a key bound to it is
    // accepted.
    QTest::newRow("missing: the build's") << "" << false << ""
                                          << "http://sms-gateway.invalid"
                                          << "";
    QTest::newRow("blanks only: the build's") << "  " << false << ""
                                              << "http://sms-gateway.invalid"
                                              << "";
    QTest::newRow("https build, empty") << "" << true << ""
                                        << "https://sms.example.ru"
                                        << "";
    QTest::newRow("http with port") << "http://127.0.0.1:8080" << false << "http://127.0.0.1:8080"
                                    << "http://127.0.0.1:8080"
                                    << "";
    // Surrounding blanks, upper case, the scheme's own port and a trailing slash are dropped, and
    // the key bound to the trimmed text still matches.
    QTest::newRow("https, own port dropped") << " HTTPS://SMS.Example.ru:443/ " << true << "HTTPS://SMS.Example.ru:443/"
                                             << "https://sms.example.ru"
                                             << "";
    QTest::newRow("https in a plain build") << "https://gw.example.com" << false << "https://gw.example.com"
                                            << "https://gw.example.com"
                                            << "";
    // An https build refuses plain http, while a plain build accepts https (the row above).
    QTest::newRow("http in an https build") << "http://gw.example.com" << true << "http://gw.example.com"
                                            << ""
                                            << "только по https://";
    // A path is refused, and the reason quotes the setting as typed.
    QTest::newRow("path") << "http://gw.example.com/api" << false << "http://gw.example.com/api"
                          << ""
                          << "\"http://gw.example.com/api\" не подходит";
    QTest::newRow("port 0") << "http://gw.example.com:0" << false << "http://gw.example.com:0"
                            << ""
                            << "не подходит";
    QTest::newRow("user in it") << "http://me@gw.example.com" << false << "http://me@gw.example.com"
                                << ""
                                << "не подходит";
    QTest::newRow("non-ASCII host") << "http://gw.exämple.com" << false << "http://gw.exämple.com"
                                    << ""
                                    << "не подходит";
    // The key goes only where it was saved.
    QTest::newRow("changed by hand") << "http://other.example.com" << false << "http://gw.example.com"
                                     << ""
                                     << "\"http://other.example.com\"";
    // Setting an address by hand while the key is bound to the build's address is refused until
    // the settings are saved again.
    QTest::newRow("set by hand, key saved for the build's") << "http://other.example.com" << false << ""
                                                            << ""
                                                            << "нажмите «Сохранить»";
    // Emptying the setting while the key is bound elsewhere is refused, and the reason names the
    // build's address that would otherwise be used.
    QTest::newRow("emptied by hand") << "" << false << "http://gw.example.com"
                                     << ""
                                     << "\"http://sms-gateway.invalid\"";
    // With no readable binding, even the build's address is refused.
    QTest::newRow("binding unreadable") << "" << false << "(none)"
                                        << ""
                                        << "нажмите «Сохранить»";
    // An invalid address is reported before the missing binding: the reason is the invalid-address
    // one, not the one asking to save.
    QTest::newRow("invalid before binding") << "gopher://x" << false << "(none)"
                                            << ""
                                            << "не подходит";
}

void GatewayChoiceTest::choice()
{
    QFETCH(QString, setting);
    QFETCH(bool, httpsBuild);
    QFETCH(QString, keyGateway);
    QFETCH(QString, address);
    QFETCH(QString, problem);

    // Only the literal "(none)" becomes nullopt; any other text, including an empty one, is passed
    // on as the bound gateway.
    const std::optional<QString> bound =
        keyGateway == QLatin1String("(none)") ? std::nullopt : std::optional(keyGateway);
    const GatewayAddress& build = httpsBuild ? kHttpsBuild : kPlainBuild;
    const GatewayChoice choice = chooseGateway(setting, bound, true, build);
    if (address.isEmpty()) {
        QVERIFY(!choice.address);
        QVERIFY2(choice.problem.contains(problem), qPrintable(choice.problem));
    } else {
        QVERIFY2(choice.address, qPrintable(choice.problem));
        QCOMPARE(QString::fromStdString(choice.address->baseUrl()), address);
        QVERIFY(choice.problem.isEmpty());
    }
    // Without a key nothing is guarded, but an address is still held to its rules.
    const GatewayChoice keyless = chooseGateway(setting, std::nullopt, false, build);
    // With false and no binding, only the address rules remain. For example, "changed by hand" is
    // refused above but accepted here, because its setting is itself a valid address.
    QCOMPARE(bool(keyless.address), gatewaySettingProblem(setting, build).isEmpty());
}

void GatewayChoiceTest::balanceAtOrBelowZero_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("exhausted");
    // Only a number at the start, after blanks, that is zero or negative counts as exhausted. A
    // leading "+", words before the number, a lone sign or empty text give false.
    QTest::newRow("positive") << "1000.00" << false;
    QTest::newRow("cents") << "0.01" << false;
    QTest::newRow("zero") << "0" << true;
    // A decimal comma and trailing text still read as zero.
    QTest::newRow("zero with cents") << "0,00 руб." << true;
    QTest::newRow("negative") << "-16679.00" << true;
    // The Unicode minus sign U+2212 counts as a minus.
    QTest::newRow("minus sign") << "\u221216679" << true;
    QTest::newRow("blanks first") << "  -1" << true;
    QTest::newRow("plus") << "+5" << false;
    QTest::newRow("words first") << "Баланс: -5" << false;
    QTest::newRow("error") << "Ошибка: неверный ключ" << false;
    QTest::newRow("sign alone") << "-" << false;
    QTest::newRow("empty") << "" << false;
}

void GatewayChoiceTest::balanceAtOrBelowZero()
{
    QFETCH(QString, answer);
    QFETCH(bool, exhausted);
    // The :: prefix calls the free function rather than this slot of the same name.
    QCOMPARE(::balanceAtOrBelowZero(answer), exhausted);
}

void GatewayChoiceTest::summary_countsTickedAndNamesOnlyWhatLeavesSomeoneOut()
{
    // Three of the four rows are ticked, and all phone numbers differ.
    const QList<MailingRecipient> rows{{0, "79000000001", true, {}},
                                       {1, "79000000002", false, {}},
                                       {2, "79000000003", true, {}},
                                       {3, "79000000004", true, {}}};
    // 71 Cyrillic letters: a Unicode message of two SMS.
    RunSummary summary = summarizeRun(rows, smsSize(QString(71, QChar(0x0436)), false));
    // 3 ticked × 2 SMS each gives smsTotal 6.
    QCOMPARE(summary.ticked, 3);
    QCOMPARE(summary.smsPerContact, 2);
    QCOMPARE(summary.smsTotal(), 6);
    QString text = summaryText(summary);
    QVERIFY2(text.startsWith(QStringLiteral("Получателей: 3\nSMS на контакт: 2\nВсего SMS: 6\nБаланс: неизвестен")),
             qPrintable(text));
    // With no duplicates and no balance, the text holds neither the stop wording nor the
    // repeated-number wording.
    QVERIFY(!text.contains(QStringLiteral("стоп")));
    QVERIFY(!text.contains(QStringLiteral("повтор")));

    // One duplicate leaves 2 recipients, so smsTotal drops to (3 − 1) × 2 = 4.
    summary.duplicates = 1;
    summary.balance = QStringLiteral("-3.50");
    QCOMPARE(summary.smsTotal(), 4);
    text = summaryText(summary);
    QVERIFY2(text.startsWith(QStringLiteral("Получателей: 2 (отмечено 3, не войдут повторы номеров: 1)")),
             qPrintable(text));
    // The balance is written as given, followed by a blank line and a warning.
    QVERIFY(text.contains(QStringLiteral("Баланс: -3.50\n\nВнимание")));
}

void GatewayChoiceTest::testPhone_data()
{
    // Only digits with one optional leading "+" are accepted, after the surrounding blanks are
    // trimmed. Inner separators, letters, 16 digits and non-ASCII digits are refused.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("phone");  // empty: refused
    QTest::newRow("digits") << "79001234567"
                            << "79001234567";
    QTest::newRow("plus, blanks") << " +79001234567 "
                                  << "+79001234567";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("plus alone") << "+"
                                << "";
    QTest::newRow("separators") << "+7 900 123"
                                << "";
    QTest::newRow("letters") << "7900abc"
                             << "";
    QTest::newRow("16 digits") << "1234567890123456"
                               << "";
    QTest::newRow("Arabic-Indic digits") << "\u0661\u0662"
                                         << "";
}

void GatewayChoiceTest::testPhone()
{
    QFETCH(QString, typed);
    QFETCH(QString, phone);
    // value_or turns a refusal into an empty string, which matches the empty phone column.
    QCOMPARE(testPhoneOf(typed).value_or(QString()), phone);
}

QTEST_GUILESS_MAIN(GatewayChoiceTest)
#include "gatewaychoice_test.moc"
