/*
 * Checks the contactrules helpers with Qt data-driven tests: each _data slot fills a table of
 * named rows, and its partner slot reads one row at a time and compares the helper's answer with
 * the expected column. The rows cover which characters a phone may hold, when two group names
 * count as the same, which strings may serve as file names, and whether a phone already belongs to
 * another contact.
 */
#include "contacts/contactrules.h"

#include <QTest>

class ContactRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void phoneCharAllowed_data();
    void phoneCharAllowed();
    void sameGroupName_data();
    void sameGroupName();
    void usableFileName_data();
    void usableFileName();
    void phoneTaken();
};

void ContactRulesTest::phoneCharAllowed_data()
{
    QTest::addColumn<QString>("ch");
    QTest::addColumn<bool>("allowed");
    // The lambda reads each literal as UTF-8, so non-ASCII rows such as Ё and № reach the test as
    // a single QChar.
    const auto row = [](const char* name, const char* ch, bool allowed) {
        QTest::newRow(name) << QString::fromUtf8(ch) << allowed;
    };
    row("digit", "7", true);
    row("apostrophe", "'", true);
    row("comma", ",", true);
    row("less", "<", true);
    row("vertical bar", "|", true);
    // Besides digits, the accepted set holds some punctuation and the backspace control character,
    // while space, plus and minus are rejected.
    row("backspace", "\b", true);
    row("space", " ", false);
    row("plus", "+", false);
    row("minus", "-", false);
    row("Latin letter", "a", false);
    row("brace", "{", false);
    row("Ё", "Ё", false);
    row("numero", "№", false);
    row("Cyrillic letter", "ж", false);
    // A letter labelled as outside the code page is expected to be rejected like the Cyrillic ones
    // above it.
    row("not in the code page", "ä", false);
}

void ContactRulesTest::phoneCharAllowed()
{
    QFETCH(QString, ch);
    QFETCH(bool, allowed);
    // Only the first character of each row's string is passed to the helper.
    QCOMPARE(contactrules::phoneCharAllowed(ch.at(0)), allowed);
}

void ContactRulesTest::sameGroupName_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal") << "Друзья"
                           << "Друзья" << true;
    QTest::newRow("Latin case") << "Work"
                                << "wORK" << true;
    // Per these rows, letter case is ignored for Latin letters but not for Cyrillic ones, so
    // "Друзья" and "ДРУЗЬЯ" are different groups.
    QTest::newRow("Cyrillic case") << "Друзья"
                                   << "ДРУЗЬЯ" << false;
    QTest::newRow("Latin beside Cyrillic") << "Cafe"
                                           << "Сafe" << false;  // Cyrillic С
    QTest::newRow("longer") << "ab"
                            << "abc" << false;
    QTest::newRow("trailing space") << "ab"
                                    << "ab " << false;
}

void ContactRulesTest::sameGroupName()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(contactrules::sameGroupName(a, b), same);
    // Both argument orders are checked, so the comparison has to be symmetric.
    QCOMPARE(contactrules::sameGroupName(b, a), same);
}

void ContactRulesTest::usableFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");
    QTest::newRow("Cyrillic") << "Клиенты 2026" << true;
    QTest::newRow("dots inside") << "a.b..c" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    // Each forbidden character is placed between "a" and "b", and the row is named by its code in
    // four hex digits, for example ":" gives "with U+003a".
    for (const char* c : {"/", "\\", "<", ">", ":", "\"", "|", "?", "*", "\t", "\x1f"})
        QTest::newRow(qPrintable(QStringLiteral("with U+%1").arg(int(*c), 4, 16, QLatin1Char('0'))))
            << QStringLiteral("a%1b").arg(QLatin1String(c)) << false;
    // NUL gets its own row because, as a C string in the loop above, it would end the literal and
    // leave "ab".
    QTest::newRow("NUL") << QString(QChar(0)) << false;
}

void ContactRulesTest::usableFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, usable);
    QCOMPARE(contactrules::usableFileName(name), usable);
}

void ContactRulesTest::phoneTaken()
{
    // Two contacts sit at positions 0 and 1 with phones "1" and "2". The last initialiser of each
    // matches its position.
    const ContactList contacts{{QStringLiteral("1"), {}, false, 0}, {QStringLiteral("2"), {}, false, 1}};
    QVERIFY(contactrules::phoneTaken(contacts, QStringLiteral("2")));
    QVERIFY(!contactrules::phoneTaken(contacts, QStringLiteral("3")));
    // The row being edited keeps its own phone.
    QVERIFY(!contactrules::phoneTaken(contacts, QStringLiteral("2"), 1));
    // Passing 1 leaves the contact holding "2" out of the check, while passing 0 still finds it.
    QVERIFY(contactrules::phoneTaken(contacts, QStringLiteral("2"), 0));
    // An empty list has no taken phone.
    QVERIFY(!contactrules::phoneTaken({}, QStringLiteral("1")));
    // The same number written otherwise is taken as well.
    const ContactList written{{QStringLiteral("+7 (910) 000-00-00"), {}, false, 0}};
    QVERIFY(contactrules::phoneTaken(written, QStringLiteral("89100000000")));
    // A single differing last digit makes the number free.
    QVERIFY(!contactrules::phoneTaken(written, QStringLiteral("89100000001")));
}

QTEST_GUILESS_MAIN(ContactRulesTest)
#include "contactrules_test.moc"
