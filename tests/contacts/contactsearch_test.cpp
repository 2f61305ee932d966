/*
 * Tests contactsearch: an Index built over phone and name rows, queries prepared from typed text,
 * the narrows rule for searching within earlier results, and the name and key orderings. The
 * indexOf helper feeds each row's phone and name to Index::build as code-page bytes. Index::filter
 * returns matching row numbers and can take an earlier result to look only among those rows. The
 * tests check single-row matches, index keys against phonekey, narrowed against fresh searches,
 * and that both orderings keep file order among equal rows.
 */
#include "contacts/contactsearch.h"
#include "base/codepage.h"
#include "base/phonekey.h"

#include <QTest>

#include <utility>

namespace {

using Row = std::pair<QString, QString>;  // phone, full name

// Passes build the row count and two callbacks that return a row's phone and its name, each
// converted to code-page bytes.
contactsearch::Index indexOf(const QList<Row>& rows)
{
    contactsearch::Index index;
    index.build(
        rows.size(), [&](qsizetype row) { return codepage::fromUnicode(rows.at(row).first); },
        [&](qsizetype row) { return codepage::fromUnicode(rows.at(row).second); });
    return index;
}

// A small book where searches find different rows.
const QList<Row>& sampleRows()
{
    // Built once and shared, with phones written in mixed ways so that different queries find
    // different rows.
    static const QList<Row> rows{
        {"+7 (916) 111-22-33", "Иванов Иван"},
        {"8 900 123 45 67", "Ёлкина Пётр"},
        {"9031234567", "Петрова Анна"},
        {"+380 44 123 4567", "Ivanov Ivan"},
        {"89161112233", "Сидоров 8916"},
        {"12-34", "ИВАНОВА ёлка"},
        {"+8 916 555", "Жуков"},
        {"abc", "Без номера"},
    };
    return rows;
}

}  // namespace

class ContactSearchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void found_data();
    void found();
    void indexKey_isThePhoneKey_data();
    void indexKey_isThePhoneKey();
    void narrowedSearch_findsWhatAFreshOneFinds_data();
    void narrowedSearch_findsWhatAFreshOneFinds();
    void nameOrder_data();
    void nameOrder();
    void orders_keepFileOrderAmongEquals();
};

void ContactSearchTest::found_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("fio");
    QTest::addColumn<bool>("found");

    const QString phone = QStringLiteral("+7 (916) 111-22-33");  // key 79161112233
    const QString fio = QStringLiteral("Иванов Иван");
    // An empty query, or one made only of blanks, matches every row.
    QTest::newRow("nothing typed finds every row") << "" << phone << fio << true;
    QTest::newRow("blanks only are nothing typed") << "   " << phone << fio << true;
    // The trunk prefix: "8…" is the key's "7…".
    QTest::newRow("8916 finds +7 916") << "8916" << phone << fio << true;
    QTest::newRow("8 (916) 111 typed with separators") << "8 (916) 111" << phone << fio << true;
    QTest::newRow("8 alone finds a Russian number") << "8" << phone << fio << true;
    // Only one leading 8 stands for the key's 7, and only at the key's start, so "88" and "82233"
    // find nothing.
    QTest::newRow("88 is no Russian prefix") << "88" << phone << fio << false;
    QTest::newRow("8 prefix only at the key's start") << "82233" << phone << fio << false;
    // A plus before the 8 turns the trunk-prefix reading off, so "+8916" finds only a key that
    // keeps its 8, as in the next row.
    QTest::newRow("+8916 is not the trunk prefix") << "+8916" << phone << fio << false;
    QTest::newRow("+8916 finds +8 916") << "+8916"
                                        << "+8 916 555" << fio << true;
    QTest::newRow("8916 finds a number written 8 916") << "8916"
                                                       << "8 916 111 22 33" << fio << true;
    QTest::newRow("+7916 finds a number written 89…") << "+7916"
                                                      << "89161112233" << fio << true;
    // A ten-digit number starting with 9 is keyed with a leading 7, so "79031" matches
    // "9031234567".
    QTest::newRow("ten digits of 9 find the key's 7") << "79031"
                                                      << "9031234567" << fio << true;
    QTest::newRow("digits in the middle, separators apart") << "111-22" << phone << fio << true;
    QTest::newRow("digits across the written separators") << "1112233" << phone << fio << true;
    QTest::newRow("digits the number lacks") << "916 222" << phone << fio << false;
    // A letter among the digits makes the query text, and the written phone does not contain
    // "916a".
    QTest::newRow("a number with a letter is text") << "916a" << phone << fio << false;
    QTest::newRow("a foreign number keeps its digits") << "38044"
                                                       << "+380 44 123 4567" << fio << true;
    // A phone with no digits is matched by its text, ignoring case.
    QTest::newRow("a phone that is no number, by its text") << "ABC"
                                                            << "abc" << fio << true;
    // Names: letter case and «ё».
    QTest::newRow("name, small letters") << "иван" << phone << fio << true;
    QTest::newRow("name, capitals") << "ИВАНОВ" << phone << fio << true;
    QTest::newRow("name in the middle") << "нов ив" << phone << fio << true;
    // Typed words must appear in the typed order as one piece of text, so "нов ив" is found but
    // "иван иванов" is not.
    QTest::newRow("words in another order") << "иван иванов" << phone << fio << false;
    QTest::newRow("typed ё finds е") << "пётр" << phone << "Петр Елкин" << true;
    QTest::newRow("typed Ё finds е") << "ЁЛКИН" << phone << "Петр Елкин" << true;
    QTest::newRow("typed е finds ё") << "елкин" << phone << "Пётр Ёлкин" << true;
    QTest::newRow("Latin name") << "ivan" << phone << "Ivanov Ivan" << true;
    QTest::newRow("trimmed") << "  иван  " << phone << fio << true;
    QTest::newRow("digits in a name") << "2"
                                      << "+7 900 000-00-00"
                                      << "Иван 2" << true;
    // A character with no code-page form, or a line break, makes the query match nothing.
    QTest::newRow("a character the code page lacks finds nothing") << "иван😀" << phone << fio << false;
    QTest::newRow("a line break typed") << "иван\nов" << phone << fio << false;
}

void ContactSearchTest::found()
{
    QFETCH(QString, typed);
    QFETCH(QString, phone);
    QFETCH(QString, fio);
    QFETCH(bool, found);
    const contactsearch::Index index = indexOf({{phone, fio}});
    // found tests one row by its number against a prepared query.
    QCOMPARE(index.found(contactsearch::prepare(typed), 0), found);
    // Among other rows, too: a row's name never runs into the next row's key.
    const contactsearch::Index three = indexOf({{"0", "zz"}, {phone, fio}, {"+7 900", "zz"}});
    QCOMPARE(three.found(contactsearch::prepare(typed), 1), found);
}

void ContactSearchTest::indexKey_isThePhoneKey_data()
{
    QTest::addColumn<QString>("phone");
    for (const char* phone :
         {"+7 (916) 111-22-33", "8 916 111 22 33", "89161112233", "9161112233", "+89161112233", "+9161112233",
          "8\t916.111", "+", "", " - ", "abc", "12+34", "+7 916 abc", "7+", "++7", "8(900)1", "0079161112233"})
        QTest::newRow(phone) << QString::fromLatin1(phone);
    // Phones holding non-ASCII characters are added to the ASCII ones listed above.
    QTest::newRow("no-break space") << QStringLiteral("8\u00a0916\u00a0111\u00a022\u00a033");
    QTest::newRow("en dash") << QStringLiteral("8 916 111–22–33");
    QTest::newRow("Cyrillic") << QStringLiteral("нет номера");
}

// The index keys the rows as phonekey does (its own quick way for ASCII phones).
void ContactSearchTest::indexKey_isThePhoneKey()
{
    QFETCH(QString, phone);
    const contactsearch::Index index = indexOf({{phone, "x"}});
    // The expected key is phonekey's key, folded as a name and then turned into code-page bytes,
    // and the index key is compared byte for byte.
    const QByteArray expected = codepage::fromUnicode(contactsearch::foldName(phonekey::key(phone)));
    QCOMPARE(index.key(0).toByteArray(), expected);
}

void ContactSearchTest::narrowedSearch_findsWhatAFreshOneFinds_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("narrows");

    QTest::newRow("from nothing") << ""
                                  << "ив" << true;
    QTest::newRow("a letter more") << "ив"
                                   << "ива" << true;
    QTest::newRow("a blank more") << "ива"
                                  << "ива " << true;
    QTest::newRow("a letter less") << "ива"
                                   << "ив" << false;
    QTest::newRow("all erased") << "ив"
                                << "" << false;
    QTest::newRow("a digit more after 8") << "8"
                                          << "89" << true;
    QTest::newRow("8 then 891") << "89"
                                << "891" << true;
    // Per these rows, a query of only a plus or a bracket does not narrow to the same text with a
    // digit added.
    QTest::newRow("a plus alone, then a digit") << "+"
                                                << "+3" << false;
    QTest::newRow("a blank alone, then a digit") << "("
                                                 << "(8" << false;
    QTest::newRow("a letter after digits") << "89"
                                           << "89а" << true;
    QTest::newRow("a digit after a letter") << "и"
                                            << "и8" << true;
    QTest::newRow("another text") << "ив"
                                  << "пе" << false;
    QTest::newRow("a plus put before") << "89"
                                       << "+89" << true;
}

void ContactSearchTest::narrowedSearch_findsWhatAFreshOneFinds()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, narrows);
    const contactsearch::Query b = contactsearch::prepare(before);
    const contactsearch::Query a = contactsearch::prepare(after);
    // narrows says whether the rows found for the earlier query can stand in for all rows when
    // searching the later one.
    QCOMPARE(contactsearch::narrows(b, a), narrows);
    // Where it says so, looking among the rows found before loses none.
    const contactsearch::Index index = indexOf(sampleRows());
    const std::vector<int> fresh = index.filter(a);
    if (narrows)
        QCOMPARE(index.filter(a, index.filter(b)), fresh);
}

void ContactSearchTest::nameOrder_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    QTest::newRow("alphabet") << "Анна"
                              << "Борис";
    QTest::newRow("ё after е") << "Ежов"
                               << "Ёжиков";
    QTest::newRow("ё before ж") << "Ёлкин"
                                << "Жуков";
    // ё sorts as a letter of its own: if it counted as е, "ёж" would be a shorter "еж" and come
    // before "ежа".
    QTest::newRow("ё, then a later letter") << "ежа"
                                            << "ёж";
    QTest::newRow("small and capital alike") << "анна"
                                             << "Борис";
    QTest::newRow("capitals first when alike") << "Анна"
                                               << "анна";
    QTest::newRow("Cyrillic before Latin") << "Яна"
                                           << "Adam";
    QTest::newRow("digits before letters") << "1 Аня"
                                           << "Аня";
    QTest::newRow("a blank before letters") << " Я"
                                            << "А";
    QTest::newRow("a shorter name first") << "Ян"
                                          << "Яна";
    // Я sorts before Є, another Cyrillic letter.
    QTest::newRow("я before the other Cyrillic letters") << "Я"
                                                         << "Є";
    QTest::newRow("the empty name first") << ""
                                          << "А";
}

void ContactSearchTest::nameOrder()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    const QByteArray a = codepage::fromUnicode(first);
    const QByteArray b = codepage::fromUnicode(second);
    // compareNames works as a three-way compare, negative for the earlier name, and must give the
    // opposite sign with the arguments swapped.
    QVERIFY(contactsearch::compareNames(a, b) < 0);
    QVERIFY(contactsearch::compareNames(b, a) > 0);
    // Names are listed second first, so orderByName must answer {1, 0} to put the expected first
    // name ahead.
    const QList<QByteArray> names{b, a};
    const std::vector<int> order = contactsearch::orderByName(2, [&](qsizetype row) { return names.at(row); });
    QCOMPARE(order, (std::vector<int>{1, 0}));
}

void ContactSearchTest::orders_keepFileOrderAmongEquals()
{
    const QList<Row> rows{
        {"8 916 111 22 33", "Борис"}, {"+7 900 000 00 01", "анна"}, {"+79161112233", "Борис"},
        {"9000000001", "Анна"},       {"+7 800", "Борис"},
    };
    const contactsearch::Index index = indexOf(rows);
    // Keys: 79161112233, 79000000001, 79161112233, 79000000001, 7800.
    QCOMPARE(contactsearch::orderByKey(index), (std::vector<int>{4, 1, 3, 0, 2}));
    const std::vector<int> byName = contactsearch::orderByName(
        rows.size(), [&](qsizetype row) { return codepage::fromUnicode(rows.at(row).second); });
    // "Анна" (row 3) comes before "анна" (row 1) because capitals go first when names are
    // otherwise alike, and the three "Борис" rows keep their file order 0, 2, 4.
    QCOMPARE(byName, (std::vector<int>{3, 1, 0, 2, 4}));
}

QTEST_GUILESS_MAIN(ContactSearchTest)
#include "contactsearch_test.moc"
