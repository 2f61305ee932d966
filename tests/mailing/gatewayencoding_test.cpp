// Query-string encodings, answer decoding and the send verdict.

#include "base/codepage.h"
#include "mailing/gatewayclient.h"

#include <QTest>

// Table tests for the gateway client's query encoders, the answer decoder, the send verdict and
// the parsing of gateway addresses.
class GatewayEncodingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ValueEncode and FormEncode differ only in the space: %20 against "+". Both keep A–Z, a–z,
    // 0–9 and - . _ * as they are and escape every other byte as upper-case %XX.
    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("form");

        QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("unreserved pass") << QByteArray("AZaz09-._*") << QByteArray("AZaz09-._*")
                                         << QByteArray("AZaz09-._*");
        QTest::newRow("tilde is not unreserved") << QByteArray("~") << QByteArray("%7E") << QByteArray("%7E");
        QTest::newRow("space") << QByteArray("a b") << QByteArray("a%20b") << QByteArray("a+b");
        QTest::newRow("specials") << QByteArray("+&=#\\%\n") << QByteArray("%2B%26%3D%23%5C%25%0A")
                                  << QByteArray("%2B%26%3D%23%5C%25%0A");
        // The explicit length of 5 keeps the trailing NUL byte, which must come out as %00.
        QTest::newRow("upper-case hex of high bytes")
            << QByteArray("\xCF\xF0\xE8\xFF\x00", 5) << QByteArray("%CF%F0%E8%FF%00") << QByteArray("%CF%F0%E8%FF%00");
        // Each UTF-8 byte is escaped on its own, and the space is still the only difference
        // between the two columns.
        QTest::newRow("utf-8 text") << QString("Привет мир").toUtf8()
                                    << QByteArray("%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82%20%D0%BC%D0%B8%D1%80")
                                    << QByteArray("%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82+%D0%BC%D0%B8%D1%80");
    }
    void encodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, form);
        QCOMPARE(ValueEncode(bytes), value);
        QCOMPARE(FormEncode(bytes), form);
    }

    void decodeAndJudge_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("verdict");

        // The verdicts are stored as int because the columns are declared with int.
        const auto none = int(ContactOutcome::NoAnswer), sent = int(ContactOutcome::Sent),
                   refused = int(ContactOutcome::Refused);
        const QString phrase = QStringLiteral("Сообщение успешно отправлено");

        QTest::newRow("empty") << QByteArray() << QString() << none;
        // Sent requires the exact phrase, in the same case, anywhere in the text. Any other
        // non-empty text is Refused, and empty text is NoAnswer.
        QTest::newRow("success phrase") << phrase.toUtf8() << phrase << sent;
        QTest::newRow("phrase inside a page") << ("<html><body><p>" + phrase.toUtf8() + "!</p></body></html>")
                                              << "<html><body><p>" + phrase + "!</p></body></html>" << sent;
        QTest::newRow("OK is refused") << QByteArray("OK") << QStringLiteral("OK") << refused;
        QTest::newRow("phrase in another case") << QString("сообщение успешно отправлено").toUtf8()
                                                << QStringLiteral("сообщение успешно отправлено") << refused;
        // Bytes that are not valid UTF-8 decode to an empty string, and so give NoAnswer, as do
        // the malformed rows below.
        QTest::newRow("phrase in cp1251 bytes") << codepage::fromUnicode(phrase) << QString() << none;
        // Characters that Windows-1251 has (№, —, €) stay; others are replaced by "?".
        QTest::newRow("missing from cp1251 becomes ?")
            << QString("№ 5 — €, 日本").toUtf8() << QStringLiteral("№ 5 — €, ??") << refused;
        QTest::newRow("overlong") << QByteArray("a\xC0\xAF") << QString() << none;
        QTest::newRow("encoded surrogate") << QByteArray("a\xED\xA0\x80") << QString() << none;
        QTest::newRow("beyond U+10FFFF") << QByteArray("a\xF4\x90\x80\x80") << QString() << none;
        QTest::newRow("cut off at the end") << QByteArray("999\xE2\x82") << QString() << none;
        QTest::newRow("lone continuation byte") << QByteArray(
            "\x80"
            "abc") << QString() << none;
        // Blanks and the line break are kept.
        QTest::newRow("balance kept as written") << QByteArray(" 12.50\r\n") << QStringLiteral(" 12.50\r\n") << refused;
    }
    void decodeAndJudge()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(int, verdict);
        const QString decoded = decodeAnswer(body);
        QCOMPARE(decoded, text);
        QCOMPARE(decoded.isEmpty(), text.isEmpty());
        QCOMPARE(int(JudgeSendAnswer(decoded)), verdict);
    }

    // The build's URL as the client reads it: scheme, host, port, and written out again.
    void standardAddress_isTheBuildsUrl()
    {
        // LUNOPOCHTA_GATEWAY_URL must be written in baseUrl's own form: no default port and no
        // trailing slash.
        const GatewayAddress standard = GatewayAddress::standard();
        QVERIFY(!standard.host.empty());
        QVERIFY(standard.testCaFile.empty());  // the program trusts the system's store alone
        QCOMPARE(QString::fromStdString(standard.baseUrl()), QStringLiteral(LUNOPOCHTA_GATEWAY_URL));
    }

    // The scheme is read case-insensitively and the host is lower-cased. baseUrl leaves out only
    // the scheme's default port, so https on 80 keeps ":80".
    void addressFromUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("https");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("base");  // baseUrl()

        QTest::newRow("http") << "http://sms-gateway.invalid" << true << false << "sms-gateway.invalid" << 80
                              << "http://sms-gateway.invalid";
        QTest::newRow("https") << "https://sms.example.ru" << true << true << "sms.example.ru" << 443
                               << "https://sms.example.ru";
        QTest::newRow("own port written out")
            << "https://localhost:8443/" << true << true << "localhost" << 8443 << "https://localhost:8443";
        QTest::newRow("scheme's port left out")
            << "HTTP://SMS.Example.RU:80" << true << false << "sms.example.ru" << 80 << "http://sms.example.ru";
        QTest::newRow("https on 80") << "https://127.0.0.1:80" << true << true << "127.0.0.1" << 80
                                     << "https://127.0.0.1:80";
        QTest::newRow("highest port") << "http://h:65535" << true << false << "h" << 65535 << "http://h:65535";
        // Refused rows carry empty or zero placeholders, which addressFromUrl never reads.
        for (const char* bad :
             {"ftp://host", "host", "http://", "https://:443", "http://host:", "http://host:0", "http://host:65536",
              "http://host:99999999999", "http://host:+80", "http://host/path", "http://user@host", "http://ho st",
              "http://host\n.ru", "http://-host", "http://host.", "http://[::1]", "http://host//", "http://хост.рф"})
            QTest::newRow(bad) << QString::fromUtf8(bad) << false << false << "" << 0 << "";
    }
    void addressFromUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, valid);
        QFETCH(bool, https);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, base);
        const std::optional<GatewayAddress> address = GatewayAddress::fromUrl(url.toStdString());
        QCOMPARE(address.has_value(), valid);
        // An invalid row stops after the has_value check.
        if (!valid)
            return;
        QCOMPARE(address->https, https);
        QCOMPARE(QString::fromStdString(address->host), host);
        QCOMPARE(int(address->port), port);
        QCOMPARE(QString::fromStdString(address->baseUrl()), base);
    }
};

QTEST_GUILESS_MAIN(GatewayEncodingTest)
#include "gatewayencoding_test.moc"
