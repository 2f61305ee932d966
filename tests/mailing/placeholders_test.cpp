// A message that greets each contact by name: which braces are placeholders, what each
// contact's text becomes, its size counted without making it, the start check and the
// summary's exact total.
#include "mailing/placeholders.h"
#include "mailing/mailingrun.h"
#include "mailing/runsummary.h"
#include "mailing/smssize.h"

#include <QTest>

using namespace placeholders;

// Covers placeholders::scan, personalText and PersonalSizer, and the size, summary and start-check
// functions that count each contact's own text.
class PlaceholdersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scan_data();
    void scan();
    void personalText_data();
    void personalText();
    void textWithoutPlaceholderIsKept();
    void sizeOfEachContact_data();
    void sizeOfEachContact();
    void quickCountMatchesTheText();
    void unknownStopsTheStart_data();
    void unknownStopsTheStart();
    void summaryCountsEachContact();
    void summaryWithoutPlaceholdersUnchanged();
    void sizeLineNamesTheLongest();
};

void PlaceholdersTest::scan_data()
{
    // Columns: the text, whether it uses the name and the phone placeholders, and the unknown
    // brace groups found in it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("name");
    QTest::addColumn<bool>("phone");
    QTest::addColumn<QStringList>("unknown");

    QTest::newRow("name") << "Здравствуйте, {ФИО}!" << true << false << QStringList{};
    QTest::newRow("both") << "{ФИО}, ваш номер {Телефон}" << true << true << QStringList{};
    // Either name in any case: there is nothing else it could mean.
    QTest::newRow("lower case") << "{фио} {телефон}" << true << true << QStringList{};
    QTest::newRow("mixed case") << "{Фио} {ТЕЛЕФОН}" << true << true << QStringList{};
    // Unknown groups are listed with their braces, once each, in order of first appearance; the
    // known name still sets its flag.
    QTest::newRow("unknown, each once, in order")
        << "{Имя} {ФИО} {Имя} {Скидка}" << true << false << QStringList{"{Имя}", "{Скидка}"};
    // Any closed pair that isn't one of the two names is unknown, even when empty or padded with
    // blanks: blanks inside are not trimmed.
    QTest::newRow("empty braces") << "Привет {}" << false << false << QStringList{"{}"};
    QTest::newRow("blanks inside") << "{ ФИО }" << false << false << QStringList{"{ ФИО }"};
    // An open brace with no closing one, or a closing brace alone, is plain text and not reported.
    QTest::newRow("no closing brace") << "Скидка {ФИО" << false << false << QStringList{};
    QTest::newRow("closing brace alone") << "a } b" << false << false << QStringList{};
    // Only the innermost pair counts: in "{{ФИО}}" the inner pair is the placeholder, and in "{ФИО
    // {Телефон}" the first open brace is text, so only the phone is used.
    QTest::newRow("nested: the inner pair") << "{{ФИО}}" << true << false << QStringList{};
    QTest::newRow("open brace before one") << "{ФИО {Телефон}" << false << true << QStringList{};
    // A line break inside braces makes them plain text, neither a placeholder nor unknown.
    QTest::newRow("line break inside") << "{ФИ\r\nО}" << false << false << QStringList{};
    QTest::newRow("no braces") << "Hello" << false << false << QStringList{};
}

void PlaceholdersTest::scan()
{
    QFETCH(QString, text);
    QFETCH(bool, name);
    QFETCH(bool, phone);
    QFETCH(QStringList, unknown);

    const Use use = placeholders::scan(text);
    QCOMPARE(use.name, name);
    QCOMPARE(use.phone, phone);
    QCOMPARE(use.unknown, unknown);
    // personal() is true exactly when the name or the phone is used; unknown groups alone don't
    // make a text personal.
    QCOMPARE(use.personal(), name || phone);
}

void PlaceholdersTest::personalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("expected");

    QTest::newRow("name") << "Здравствуйте, {ФИО}!"
                          << "Иван Петров"
                          << "79001000000"
                          << "Здравствуйте, Иван Петров!";
    // The phone goes in as stored, with its spaces, brackets and dashes.
    QTest::newRow("phone as stored") << "Номер {Телефон}"
                                     << "Иван"
                                     << "+7 (916) 111-22-33"
                                     << "Номер +7 (916) 111-22-33";
    QTest::newRow("twice") << "{ФИО}, {фио}!"
                           << "Аня"
                           << "1"
                           << "Аня, Аня!";
    // One pass: what a name holds is never read as a placeholder.
    QTest::newRow("name holding a placeholder") << "{ФИО} / {Телефон}"
                                                << "Ваня {Телефон}"
                                                << "79001000000"
                                                << "Ваня {Телефон} / 79001000000";
    QTest::newRow("outer braces are text") << "{{ФИО}}"
                                           << "Иван"
                                           << "1"
                                           << "{Иван}";
    // Unknown groups are left in the text as they stand.
    QTest::newRow("unknown kept") << "{Имя}, {ФИО}"
                                  << "Иван"
                                  << "1"
                                  << "{Имя}, Иван";
    // An empty name puts nothing in its place.
    QTest::newRow("empty name") << "Здравствуйте, {ФИО}!"
                                << ""
                                << "1"
                                << "Здравствуйте, !";
    // The name is trimmed of blanks and tabs at both ends.
    QTest::newRow("blanks around the name") << "[{ФИО}]"
                                            << " \t Иван  "
                                            << "1"
                                            << "[Иван]";
    // Each line break in a name, whether CR LF, LF, CR or the Unicode line separator, becomes one
    // space, while the text's own breaks stay as written.
    QTest::newRow("line breaks in a name") << "[{ФИО}]"
                                           << "Иван\r\nИванович\nПетров\rмл.\u2028x"
                                           << "1"
                                           << "[Иван Иванович Петров мл. x]";
    QTest::newRow("line breaks of the text stay") << "Привет,\r\n{ФИО}"
                                                  << "Иван"
                                                  << "1"
                                                  << "Привет,\r\nИван";
    // The name goes in even where the code page lacks its characters; sizing is left to smsSize.
    QTest::newRow("outside the code page") << "Hi {ФИО}"
                                           << "Ωμέγα 😀"
                                           << "1"
                                           << "Hi Ωμέγα 😀";
}

void PlaceholdersTest::personalText()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(QString, expected);

    QCOMPARE(placeholders::personalText(text, name, phone), expected);
}

void PlaceholdersTest::textWithoutPlaceholderIsKept()
{
    // The no-placeholder path hands on the very text: the wire stays as it was.
    const QString text = QStringLiteral("Скидка 10% } {");
    const QString out = placeholders::personalText(text, QStringLiteral("Иван"), QStringLiteral("1"));
    QCOMPARE(out, text);
    // The unchanged text prepares to the same content as the original.
    QCOMPARE(PrepareMessage(out, false, false).content, PrepareMessage(text, false, false).content);
}

void PlaceholdersTest::sizeOfEachContact_data()
{
    // Columns: the text, the contact's name, translit, and the expected parts, Unicode and
    // outside-GSM flags.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("translit");
    QTest::addColumn<qsizetype>("parts");
    QTest::addColumn<bool>("unicode");
    QTest::addColumn<bool>("outsideGsm");

    const QString latin150 = QString(150, QLatin1Char('a'));
    // 150 letters plus a nine-character name make 159, one part; an eleven-character name makes
    // 161, over the 160 of one Latin part, so two.
    QTest::newRow("Latin, name fits") << latin150 + "{ФИО}"
                                      << "Ivan Petr" << false << qsizetype(1) << false << false;
    QTest::newRow("Latin, name goes over 160") << latin150 + "{ФИО}"
                                               << "Ivan Petrov" << false << qsizetype(2) << false << false;
    // A Russian name makes that contact's message Unicode; with Translit it stays Latin.
    QTest::newRow("Russian name forces Unicode") << "Hello {ФИО}"
                                                 << "Иван" << false << qsizetype(1) << true << false;
    // 60 letters plus an eleven-character Russian name make 71 characters, over the 70 of one
    // Unicode part, so two.
    QTest::newRow("Russian name, Unicode sizes") << QString(60, QLatin1Char('a')) + "{ФИО}"
                                                 << "Иван Петров" << false << qsizetype(2) << true << false;
    // Transliterated, "Щука" becomes "Schuka", six characters: 150 + 6 fits one part, while 155 +
    // 6 = 161 needs two.
    QTest::newRow("Russian name transliterated") << QString(150, QLatin1Char('a')) + "{ФИО}"
                                                 << "Щука" << true << qsizetype(1) << false << false;
    QTest::newRow("transliteration lengthens") << QString(155, QLatin1Char('a')) + "{ФИО}"
                                               << "Щука" << true << qsizetype(2) << false << false;
    // № leaves the message Latin here but sets the outside-GSM flag.
    QTest::newRow("name outside GSM") << "Hello {ФИО}"
                                      << "Ivan №1" << false << qsizetype(1) << false << true;
    QTest::newRow("name outside the code page") << "Hello {ФИО}"
                                                << "Ωμέγα" << false << qsizetype(1) << true << false;
    // An extension character takes two units and never splits: the layout decides.
    QTest::newRow("extension at a part's end")
        << QString(152, QLatin1Char('a')) + "[{ФИО}" << QString(10, QLatin1Char('b')) << false << qsizetype(2) << false
        << false;
    // The emoji already makes the text Unicode, so only the name's length decides the number of
    // parts.
    QTest::newRow("emoji in the text, name decides") << "😀" + QString(64, QChar(0x0436)) + "{ФИО}"
                                                     << "ab" << false << qsizetype(1) << true << false;
    // An empty name and no other text leave an empty message, zero parts.
    QTest::newRow("empty name, nothing else") << "{ФИО}"
                                              << "" << false << qsizetype(0) << false << false;
}

void PlaceholdersTest::sizeOfEachContact()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(bool, translit);
    QFETCH(qsizetype, parts);
    QFETCH(bool, unicode);
    QFETCH(bool, outsideGsm);

    const QString own = placeholders::personalText(text, name, QStringLiteral("79001000000"));
    const SmsSize size = smsSize(own, translit);
    QCOMPARE(size.parts, parts);
    QCOMPARE(size.unicode, unicode);
    QCOMPARE(!size.outsideGsm.isEmpty(), outsideGsm);
    // The quick count without the text comes to the same.
    const PersonalSizer::Parts quick = PersonalSizer(text, translit).parts(name, QStringLiteral("79001000000"));
    QCOMPARE(quick.parts, parts);
    QCOMPARE(quick.unicode, unicode);
    QCOMPARE(quick.outsideGsm, outsideGsm);
}

void PlaceholdersTest::quickCountMatchesTheText()
{
    // Every length of name around the parts' bounds, for texts of each kind: the quick
    // count equals the size of the text the contact gets.
    const QStringList texts{
        QString(100, QLatin1Char('a')) + QStringLiteral("{ФИО}") + QString(20, QLatin1Char('b')),
        QStringLiteral("Привет, {ФИО}! Ваш номер {Телефон}.") + QString(20, QLatin1Char('x')),
        QString(140, QLatin1Char('a')) + QStringLiteral("[]{ФИО}~{Телефон}"),
        QStringLiteral("😀") + QString(40, QLatin1Char('a')) + QStringLiteral("{ФИО}{ФИО}"),
        QStringLiteral("«{ФИО}»") + QString(50, QLatin1Char('a')),
        QStringLiteral("{Имя} {ФИО}\r\n{Телефон}"),
    };
    // Name letters of different kinds: Latin, a Cyrillic letter that translit lengthens, € and №,
    // an emoji, and a mix with a line break and a trailing blank that personalText rewrites or
    // trims.
    const QStringList letters{QStringLiteral("a"), QStringLiteral("Щ"), QStringLiteral("€"),
                              QStringLiteral("№"), QStringLiteral("😀"), QStringLiteral("ab\ncd ")};
    for (const QString& text : texts) {
        for (const bool translit : {false, true}) {
            // One sizer per text and mode, asked for every name below.
            const PersonalSizer sizer(text, translit);
            for (const QString& letter : letters) {
                // Names of 0 to 170 repeats cross the part bounds of both Latin and Unicode texts:
                // 6 texts, 2 modes, 6 letters and 171 lengths make 12312 comparisons.
                for (int n = 0; n <= 170; ++n) {
                    const QString name = letter.repeated(n);
                    const QString phone = QStringLiteral("+7 (916) 111-22-33");
                    const SmsSize size = smsSize(placeholders::personalText(text, name, phone), translit);
                    const PersonalSizer::Parts quick = sizer.parts(name, phone);
                    // Only parts and the Unicode flag are compared here, not outsideGsm.
                    if (quick.parts != size.parts || quick.unicode != size.unicode)
                        QFAIL(qPrintable(QStringLiteral("%1 / %2 x%3 / translit %4: %5 parts, expected %6")
                                             .arg(text, letter)
                                             .arg(n)
                                             .arg(translit)
                                             .arg(quick.parts)
                                             .arg(size.parts)));
                }
            }
        }
    }
}

void PlaceholdersTest::unknownStopsTheStart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");  // empty: the run may start

    QTest::newRow("known") << "Здравствуйте, {ФИО}! {Телефон}"
                           << "";
    QTest::newRow("lower case") << "Здравствуйте, {фио}!"
                                << "";
    QTest::newRow("unknown") << "Здравствуйте, {Имя}! {}"
                             << "{Имя}, {}";
    // A long unknown group is cut: 60 x's come out as 27 and an ellipsis before the closing brace.
    QTest::newRow("long unknown cut") << "{" + QString(60, QLatin1Char('x')) + "}"
                                      << "{" + QString(27, QLatin1Char('x')) + "…}";
    // Only the closed pair "{ b }" is named; the stray open brace is text.
    QTest::newRow("braces that are text") << "a { b } {c"
                                          << "{ b }";
}

void PlaceholdersTest::unknownStopsTheStart()
{
    QFETCH(QString, text);
    QFETCH(QString, named);

    // An empty warning lets the run start; otherwise the unknown groups, joined by ", ", sit
    // inside a fixed sentence that names the two placeholders allowed.
    const QString warning = mailingFieldsWarning(QStringLiteral("Shop"), text, false);
    if (named.isEmpty()) {
        QCOMPARE(warning, QString());
        return;
    }
    QCOMPARE(warning,
             QStringLiteral("Текст сообщения содержит неизвестные подстановки: %1. Можно использовать {ФИО} "
                            "(имя контакта) и {Телефон} (его номер).")
                 .arg(named));
}

void PlaceholdersTest::summaryCountsEachContact()
{
    // Each contact's own parts summed: a long name costs its contact a second SMS, an
    // unticked contact nothing, and names that are empty or blank are counted.
    const QString text = QString(140, QLatin1Char('a')) + QStringLiteral("{ФИО}");
    const QList<MailingRecipient> recipients{
        {0, QStringLiteral("79001000000"), true, QStringLiteral("Ivan")},
        {1, QStringLiteral("79001000001"), true, QString(30, QLatin1Char('b'))},
        {2, QStringLiteral("79001000002"), true, QString()},
        {3, QStringLiteral("79001000003"), true, QStringLiteral(" \t ")},
        {4, QStringLiteral("79001000004"), false, QString(300, QLatin1Char('c'))},
    };
    // summarizeRun sizes the raw text alone; addPersonalCounts then brings in each contact's own
    // count.
    RunSummary summary = summarizeRun(recipients, smsSize(text, false));
    addPersonalCounts(summary, recipients, text, false);
    QCOMPARE(summary.ticked, 4);
    QCOMPARE(summary.smsTotal(), 5);
    // The blank name counts as empty along with the empty one.
    QCOMPARE(summary.emptyNames, 2);
    QCOMPARE(summary.fewestPerContact, 1);
    QCOMPARE(summary.smsPerContact, 2);
    const QString shown = summaryText(summary);
    QVERIFY2(shown.contains(QStringLiteral("SMS на контакт: 1–2 (у каждого свой текст)\nВсего SMS: 5")),
             qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("Без ФИО: 2")), qPrintable(shown));
    QVERIFY(shown.endsWith(QStringLiteral("Начать рассылку?")));

    // {Телефон} alone: nobody is counted for a missing name.
    RunSummary byPhone = summarizeRun(recipients, smsSize(QStringLiteral("{Телефон}"), false));
    addPersonalCounts(byPhone, recipients, QStringLiteral("{Телефон}"), false);
    QCOMPARE(byPhone.emptyNames, 0);
    // With only the phone placeholder each ticked text is 11 digits, one part, 4 in all.
    QCOMPARE(byPhone.smsTotal(), 4);
    QVERIFY(!summaryText(byPhone).contains(QStringLiteral("Без ФИО")));
}

void PlaceholdersTest::summaryWithoutPlaceholdersUnchanged()
{
    const QList<MailingRecipient> recipients{{0, QStringLiteral("1"), true, QString()},
                                             {1, QStringLiteral("2"), true, QString()}};
    // 71 Cyrillic letters with no placeholder need two Unicode parts per contact, 4 for the two;
    // addPersonalCounts must leave the summary and its text as they were.
    const QString text = QString(71, QChar(0x0436));
    RunSummary plain = summarizeRun(recipients, smsSize(text, false));
    const QString before = summaryText(plain);
    addPersonalCounts(plain, recipients, text, false);
    QVERIFY(!plain.personalSms);
    QCOMPARE(plain.smsTotal(), 4);
    QCOMPARE(summaryText(plain), before);
    QVERIFY(!before.contains(QStringLiteral("Без ФИО")));
}

void PlaceholdersTest::sizeLineNamesTheLongest()
{
    // Sample keeps the longest trimmed name and the longest phone across take() calls, each on its
    // own, so here they come from different contacts.
    Sample sample;
    sample.take(QStringLiteral("Иван"), QStringLiteral("79001000000"));
    sample.take(QStringLiteral("  Константин Константинопольский \r\n"), QStringLiteral("1"));
    sample.take(QStringLiteral("Аня"), QStringLiteral("+7 (916) 111-22-33"));
    QCOMPARE(sample.name, QStringLiteral("Константин Константинопольский"));
    QCOMPARE(sample.phone, QStringLiteral("+7 (916) 111-22-33"));

    const QString own = placeholders::personalText(QStringLiteral("Привет, {ФИО}!"), sample.name, sample.phone);
    // "Привет, " (8) + the 30-character name + "!" make 39; the second argument chooses whether
    // the line speaks of the longest name or the longest number.
    QCOMPARE(personalSmsSizeLine(smsSize(own, false), true),
             QStringLiteral("Символов: 39 · SMS на контакт: 1 (для самого длинного ФИО)"));
    QCOMPARE(personalSmsSizeLine(smsSize(QStringLiteral("x"), false), false),
             QStringLiteral("Символов: 1 · SMS на контакт: 1 (для самого длинного номера)"));
    // № is outside GSM, and the line then carries an extra note before the placeholder's name.
    QCOMPARE(personalSmsSizeLine(smsSize(QStringLiteral("№ 1"), false), true),
             QStringLiteral("Символов: 3 · SMS на контакт: 1 (как Unicode, для самого длинного ФИО)"));
}

// Only a core application is created; none of these functions need widgets.
QTEST_GUILESS_MAIN(PlaceholdersTest)
#include "placeholders_test.moc"
