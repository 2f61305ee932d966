// Query-string encodings, answer decoding and the send verdict.

#include "contacts/codepage.h"
#include "mailing/gatewayclient.h"

#include <QTest>

class GatewayEncodingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        QTest::newRow("upper-case hex of high bytes")
            << QByteArray("\xCF\xF0\xE8\xFF\x00", 5) << QByteArray("%CF%F0%E8%FF%00") << QByteArray("%CF%F0%E8%FF%00");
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

        const auto none = int(SendVerdict::NoAnswer), sent = int(SendVerdict::Sent),
                   refused = int(SendVerdict::Refused);
        const QString phrase = QStringLiteral("Сообщение успешно отправлено");

        QTest::newRow("empty") << QByteArray() << QString() << none;
        QTest::newRow("success phrase") << phrase.toUtf8() << phrase << sent;
        QTest::newRow("phrase inside a page") << ("<html><body><p>" + phrase.toUtf8() + "!</p></body></html>")
                                              << "<html><body><p>" + phrase + "!</p></body></html>" << sent;
        QTest::newRow("OK is refused") << QByteArray("OK") << QStringLiteral("OK") << refused;
        QTest::newRow("phrase in another case") << QString("сообщение успешно отправлено").toUtf8()
                                                << QStringLiteral("сообщение успешно отправлено") << refused;
        QTest::newRow("phrase in cp1251 bytes") << codepage::fromUnicode(phrase) << QString() << none;
        QTest::newRow("missing from cp1251 becomes ?")
            << QString("№ 5 — €, 日本").toUtf8() << QStringLiteral("№ 5 — €, ??") << refused;
        QTest::newRow("overlong") << QByteArray("a\xC0\xAF") << QString() << none;
        QTest::newRow("encoded surrogate") << QByteArray("a\xED\xA0\x80") << QString() << none;
        QTest::newRow("beyond U+10FFFF") << QByteArray("a\xF4\x90\x80\x80") << QString() << none;
        QTest::newRow("cut off at the end") << QByteArray("999\xE2\x82") << QString() << none;
        QTest::newRow("lone continuation byte") << QByteArray(
            "\x80"
            "abc") << QString() << none;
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

    void standardAddressIsPlainHttpOnPort80()
    {
        const GatewayAddress standard = GatewayAddress::standard();
        QCOMPARE(QString::fromStdString(standard.host), QStringLiteral(LUNOPOCHTA_GATEWAY_HOST));
        QVERIFY(!standard.host.empty());
        QCOMPARE(standard.port, 80);
    }
};

QTEST_GUILESS_MAIN(GatewayEncodingTest)
#include "gatewayencoding_test.moc"
