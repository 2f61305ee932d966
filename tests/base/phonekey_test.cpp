/*
 * Checks the phonekey functions through Qt Test data-driven slots: each *_data slot adds named
 * rows, and the matching slot fetches one row at a time and compares what phonekey returns with
 * the expected column. key turns written text into a comparison key. sameNumber is checked in both
 * argument orders. writtenDigits gives a value only for digits with separators and at most one
 * leading plus. KeySet is filled with keys that differ only in leading zeros, length or non-digit
 * characters, and each must stay a distinct member.
 */
#include "base/phonekey.h"

#include <QTest>

class PhoneKeyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void key_data();
    void key();
    void sameNumber_data();
    void sameNumber();
    void writtenDigits_data();
    void writtenDigits();
    void keySet_tellsKeysApart();
};

void PhoneKeyTest::key_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("key");
    // Rows are given as UTF-8 literals so the no-break space, the dashes and the Cyrillic letters
    // reach the test as those characters and not as Latin-1 bytes.
    const auto row = [](const char* name, const char* phone, const char* key) {
        QTest::newRow(name) << QString::fromUtf8(phone) << QString::fromUtf8(key);
    };
    // The four forms of one Russian mobile, and how people space them.
    row("+7 with brackets and hyphens", "+7 (916) 111-22-33", "79161112233");
    // Each row of this block gives the same 11-digit key. A leading 8 of eleven digits becomes 7,
    // so "8 916 111 22 33" loses its blanks to 89161112233 and then keys as 79161112233.
    row("8 with spaces", "8 916 111 22 33", "79161112233");
    row("8 plain", "89161112233", "79161112233");
    row("7 plain", "79161112233", "79161112233");
    row("+7 plain", "+79161112233", "79161112233");
    // Ten digits starting with 9 get a 7 in front: 9161112233 keys as 79161112233.
    row("ten digits from 9", "9161112233", "79161112233");
    row("ten digits with brackets", "(916) 111-22-33", "79161112233");
    row("dots", "8.916.111.22.33", "79161112233");
    row("blanks around", "  +7 916 1112233 ", "79161112233");
    // A tab, U+00A0 and U+2009 count as separators just as an ASCII space does.
    row("tab, no-break and thin space", "8\t916\u00a0111\u200922 33", "79161112233");
    // The en dash, non-breaking hyphen, em dash and minus sign all count as separators, like the
    // plain hyphen.
    row("dashes of a word processor", "8\u2013916\u2011111\u201422\u221233", "79161112233");
    // The 8-to-7 rewrite does not need a 9 after the 8: any eleven digits from 8 are rewritten.
    row("landline after 8", "8 (495) 123-45-67", "74951234567");
    // Other numbers keep their digits.
    row("short number", "0911", "0911");
    // Only eleven digits starting with 8 are rewritten. Ten digits from 8, and twelve digits, keep
    // every digit as written.
    row("ten digits from 8", "8916111223", "8916111223");
    row("twelve digits", "891611122334", "891611122334");
    row("Ukraine", "+380 44 123 4567", "380441234567");
    // After a leading plus the digits are kept as they are: the plus is dropped but the 8 is not
    // turned into 7.
    row("after + the 8 is a country code", "+81312345678", "81312345678");
    // Likewise ten digits from 9 after a plus get no 7 in front.
    row("after + the 9 is a country code", "+9161112233", "9161112233");
    // What is not a number equals only what is written the same way.
    row("extension", "8 916 111-22-33 доб. 5", "89161112233доб5");
    row("a letter", "7916111223a", "7916111223a");
    // A plus that is not first stays in the key as a character, and the 7 before it is not
    // touched.
    row("plus after a digit", "7+9161112233", "7+9161112233");
    // Here the leading plus stays in the key as well, because what follows is not all digits.
    row("plus kept before what is no number", "+7 916 x", "+7916x");
    // Full-width digits are not taken as digits, so no rewrite to 7 happens.
    row("full-width digits", "８９１６", "８９１６");
    row("empty", "", "");
    // Separators alone leave an empty key, the same as empty text.
    row("separators only", "( - )", "");
}

void PhoneKeyTest::key()
{
    QFETCH(QString, phone);
    QFETCH(QString, key);
    QCOMPARE(phonekey::key(phone), key);
}

void PhoneKeyTest::sameNumber_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("8 and 7") << QStringLiteral("89100000000") << QStringLiteral("79100000000") << true;
    QTest::newRow("written and plain") << QStringLiteral("+7 (900) 123-45-67") << QStringLiteral("9001234567") << true;
    QTest::newRow("one digit apart") << QStringLiteral("89100000000") << QStringLiteral("79100000001") << false;
    // The plus blocks the 8-to-7 rewrite, so the keys 89100000000 and 79100000000 differ.
    QTest::newRow("+8 is not 8") << QStringLiteral("+89100000000") << QStringLiteral("79100000000") << false;
    // These three rows have empty keys on both sides, yet only "--" against "--" counts as the
    // same. Equal empty keys alone do not make two texts the same number.
    QTest::newRow("separators only, the same") << QStringLiteral("--") << QStringLiteral("--") << true;
    QTest::newRow("separators only, other ones") << QStringLiteral("--") << QStringLiteral("()") << false;
    QTest::newRow("separators only and empty") << QStringLiteral(" ") << QString() << false;
}

void PhoneKeyTest::sameNumber()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(phonekey::sameNumber(a, b), same);
    // Both argument orders must agree.
    QCOMPARE(phonekey::sameNumber(b, a), same);
}

void PhoneKeyTest::writtenDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digits");  // null: not a number written with separators
    QTest::newRow("+7 written") << QStringLiteral("+7 (900) 123-45-67") << QStringLiteral("79001234567");
    QTest::newRow("8 written") << QStringLiteral("8 900 123 45 67") << QStringLiteral("89001234567");
    QTest::newRow("digits") << QStringLiteral("123") << QStringLiteral("123");
    // A letter, a second plus or the absence of any digit gives no value at all, rather than an
    // empty string.
    QTest::newRow("a letter") << QStringLiteral("+7 900 доб 5") << QString();
    QTest::newRow("a second plus") << QStringLiteral("+7 +900") << QString();
    QTest::newRow("no digit") << QStringLiteral("+ ( )") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void PhoneKeyTest::writtenDigits()
{
    QFETCH(QString, text);
    QFETCH(QString, digits);
    const std::optional<QString> got = phonekey::writtenDigits(text);
    // A null expected string means no value is expected, so only has_value is compared for those
    // rows.
    QCOMPARE(got.has_value(), !digits.isNull());
    if (got)
        QCOMPARE(*got, digits);
}

// Keys of digits are kept as numbers: leading zeros, the longest numbers and keys that
// are no numbers must still stay apart.
void PhoneKeyTest::keySet_tellsKeysApart()
{
    // insert returns true the first time a key is added and false for a key already present.
    // contains must find every inserted key and no other.
    phonekey::KeySet keys;
    // 7, 07 and 007 differ only in leading zeros. The 18-nines and 19-nines keys differ only in
    // length, and 19 nines is above the largest signed 64-bit value. The keys with a plus or
    // letters are not numbers at all.
    const QStringList distinct{QStringLiteral("7"),
                               QStringLiteral("07"),
                               QStringLiteral("007"),
                               QStringLiteral("999999999999999999"),
                               QStringLiteral("0999999999999999999"),
                               QStringLiteral("9999999999999999999"),
                               QStringLiteral("+7"),
                               QStringLiteral("abc"),
                               QStringLiteral("79161112233")};
    for (const QString& key : distinct)
        QVERIFY2(keys.insert(key), qPrintable(key));
    for (const QString& key : distinct) {
        QVERIFY2(keys.contains(key), qPrintable(key));
        QVERIFY2(!keys.insert(key), qPrintable(key));
    }
    // A fourth leading zero must not match 007 or 7.
    QVERIFY(!keys.contains(QStringLiteral("0007")));
    // A neighbour of an inserted number differs only in its last digit.
    QVERIFY(!keys.contains(QStringLiteral("79161112234")));
}

QTEST_GUILESS_MAIN(PhoneKeyTest)
#include "phonekey_test.moc"
