/*
 * Checks how smsSize, memoSmsSize, smsSizeLine and smsSizeToolTip count a text in SMS units and
 * parts. A GSM 7-bit text fits 160 units in one part and 153 per part once split. A Unicode text
 * fits 70, then 67 per part. Extension characters take two GSM units, and surrogate pairs take two
 * UTF-16 units. A Latin text holding a character GSM lacks is sized with the Unicode limits. No
 * part ends inside a character. The memo variant trims the text and counts each line break as CR
 * LF. The tooltip names the characters outside GSM.
 */
#include "mailing/smssize.h"

#include <QTest>

// Characters and parts as SMS networks count them.
class SmsSizeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countsUnitsAndParts_data();
    void countsUnitsAndParts();
    void memo_trimmedWithCrLfLineBreaks_data();
    void memo_trimmedWithCrLfLineBreaks();
    void line_multipliesPartsByTickedContacts();
    void outsideGsm_namedInToolTip();
};

void SmsSizeTest::countsUnitsAndParts_data()
{
    // The unicode column says whether the message goes as Unicode. Rows further down show that a
    // Latin text holding a non-GSM character is sized by the Unicode limits yet keeps unicode
    // false.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("translit");
    QTest::addColumn<qsizetype>("units");
    QTest::addColumn<qsizetype>("parts");
    QTest::addColumn<bool>("unicode");
    const QString a = QStringLiteral("a");
    const QString ya = QStringLiteral("я");
    QTest::newRow("empty") << QString() << false << qsizetype(0) << qsizetype(0) << false;
    QTest::newRow("latin 160: one part") << a.repeated(160) << false << qsizetype(160) << qsizetype(1) << false;
    // Once a text is over 160, parts hold 153 each: 306 is exactly two parts and 307 needs a
    // third.
    QTest::newRow("latin 161: two parts") << a.repeated(161) << false << qsizetype(161) << qsizetype(2) << false;
    QTest::newRow("latin 153x2: two parts") << a.repeated(306) << false << qsizetype(306) << qsizetype(2) << false;
    QTest::newRow("latin 153x2+1: three parts") << a.repeated(307) << false << qsizetype(307) << qsizetype(3) << false;
    // Nine characters, each from the GSM extension table, at two units each give 9 × 2 = 18.
    QTest::newRow("extension characters take two")
        << QStringLiteral("^{}[]~\\|€") << false << qsizetype(18) << qsizetype(1) << false;
    QTest::newRow("80 extension characters: two parts")
        << QStringLiteral("{").repeated(80) << false << qsizetype(160) << qsizetype(1) << false;
    // 81 × 2 = 162 units is over 160, so the text splits, and two parts of 153 hold it.
    QTest::newRow("81 extension characters: two parts")
        << QStringLiteral("{").repeated(81) << false << qsizetype(162) << qsizetype(2) << false;
    // Unicode limits: 70 in one part, then 67 per part, so 134 fills two parts and 135 needs
    // three.
    QTest::newRow("unicode 70: one part") << ya.repeated(70) << false << qsizetype(70) << qsizetype(1) << true;
    QTest::newRow("unicode 71: two parts") << ya.repeated(71) << false << qsizetype(71) << qsizetype(2) << true;
    QTest::newRow("unicode 67x2: two parts") << ya.repeated(134) << false << qsizetype(134) << qsizetype(2) << true;
    QTest::newRow("unicode 67x2+1: three parts") << ya.repeated(135) << false << qsizetype(135) << qsizetype(3) << true;
    // An emoji outside the Basic Multilingual Plane is a surrogate pair: two UTF-16 units.
    QTest::newRow("surrogate pair counts two")
        << QStringLiteral("Hi 😀") << false << qsizetype(5) << qsizetype(1) << true;
    // A part never ends in the middle of a character: 152 + 2 don't fit in 153 units.
    QTest::newRow("extension character not cut between parts")
        << a.repeated(152) + QStringLiteral("{") + a.repeated(152) << false << qsizetype(306) << qsizetype(3) << false;
    // 66 + 2 = 68 is over 67, so the emoji moves on: 66 | 2 + 65 | 1. That makes three parts,
    // although 134 units would fill exactly two.
    QTest::newRow("surrogate pair not cut between parts")
        << ya.repeated(66) + QStringLiteral("😀") + ya.repeated(66) << false << qsizetype(134) << qsizetype(3) << true;
    // In a Unicode message "{" and "}" are one unit each: 6 letters + space + 2 = 9.
    QTest::newRow("extension characters count one in unicode")
        << QStringLiteral("Привет {}") << false << qsizetype(9) << qsizetype(1) << true;
    // Transliterated, «щи» goes as "schi": four units of a Latin message.
    QTest::newRow("translit on: latin after transliteration")
        << QStringLiteral("щи") << true << qsizetype(4) << qsizetype(1) << false;
    QTest::newRow("translit off: the same text is unicode")
        << QStringLiteral("щи") << false << qsizetype(2) << qsizetype(1) << true;
    // Each «я» becomes two Latin letters, giving 140 units, which is still under 160 and so one
    // part.
    QTest::newRow("translit on: 70 russian letters become 70 latin ones")
        << ya.repeated(70) << true << qsizetype(140) << qsizetype(1) << false;
    // Latin messages with a character GSM 7-bit lacks: the Unicode sizes, the worst case
    // a gateway may bill.
    QTest::newRow("quotes around 158 latin letters: three parts")
        << QStringLiteral("«") + a.repeated(158) + QStringLiteral("»") << false << qsizetype(160) << qsizetype(3)
        << false;
    // The grave accent is outside GSM, so the 70-unit Unicode limit applies: 70 fits one part, and
    // 71 (next row) needs two.
    QTest::newRow("grave accent: 70 in one part")
        << QStringLiteral("`") + a.repeated(69) << false << qsizetype(70) << qsizetype(1) << false;
    QTest::newRow("ukrainian letter: 71 in two parts")
        << QStringLiteral("Ї") + a.repeated(70) << false << qsizetype(71) << qsizetype(2) << false;
    QTest::newRow("non-breaking space, extension characters count one")
        << QStringLiteral("a\u00A0{") << false << qsizetype(3) << qsizetype(1) << false;
    // «№» survives transliteration and is outside GSM, so the text is sized as Unicode: 2 + 35 × 2
    // = 72 units, over 70, so two parts.
    QTest::newRow("translit keeps the number sign")
        << QStringLiteral("№ ") + ya.repeated(35) << true << qsizetype(72) << qsizetype(2) << false;
    // The tab is outside GSM (the tooltip test below lists it), but 3 units fit one part either
    // way.
    QTest::newRow("tab in a latin text") << QStringLiteral("a\tb") << false << qsizetype(3) << qsizetype(1) << false;
}

void SmsSizeTest::countsUnitsAndParts()
{
    QFETCH(QString, text);
    QFETCH(bool, translit);
    QFETCH(qsizetype, units);
    QFETCH(qsizetype, parts);
    QFETCH(bool, unicode);
    // The second argument switches transliteration on before counting.
    const SmsSize size = smsSize(text, translit);
    QCOMPARE(size.units, units);
    QCOMPARE(size.parts, parts);
    QCOMPARE(size.unicode, unicode);
}

void SmsSizeTest::memo_trimmedWithCrLfLineBreaks_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<qsizetype>("units");
    QTest::addColumn<qsizetype>("parts");
    // The memo ends its lines with LF; the message carries CR LF, two units.
    QTest::newRow("blanks and breaks around are trimmed")
        << QStringLiteral(" \n\tab \n") << qsizetype(2) << qsizetype(1);
    QTest::newRow("line break inside counts two") << QStringLiteral("ab\ncd") << qsizetype(6) << qsizetype(1);
    // 79 + 2 for the CR LF + 80 = 161, one over the single-part limit.
    QTest::newRow("line breaks push past 160")
        << QStringLiteral("a").repeated(79) + QStringLiteral("\n") + QStringLiteral("a").repeated(80) << qsizetype(161)
        << qsizetype(2);
    QTest::newRow("unicode line break counts two") << QStringLiteral("я\nя") << qsizetype(4) << qsizetype(1);
}

void SmsSizeTest::memo_trimmedWithCrLfLineBreaks()
{
    QFETCH(QString, memo);
    QFETCH(qsizetype, units);
    QFETCH(qsizetype, parts);
    // Transliteration is off here, so Cyrillic rows count as Unicode.
    const SmsSize size = memoSmsSize(memo, false);
    QCOMPARE(size.units, units);
    QCOMPARE(size.parts, parts);
}

void SmsSizeTest::line_multipliesPartsByTickedContacts()
{
    // 161 Latin units take 2 parts, and 2 × 156 ticked contacts gives 312 in all.
    QCOMPARE(smsSizeLine(smsSize(QStringLiteral("a").repeated(161), false), 156),
             QStringLiteral("Символов: 161 · SMS на контакт: 2 · всего SMS: 312"));
}

void SmsSizeTest::outsideGsm_namedInToolTip()
{
    // ¤, § and € are not expected among the characters outside GSM, while «, », NBSP, №, ` and the
    // tab are.
    const SmsSize size = smsSize(QStringLiteral("«a\u00A0b» № `x` «y» \t ¤§€"), false);
    // Each character outside GSM is listed once, in the order it first appears: «, » and ` occur
    // twice but show once.
    QCOMPARE(size.outsideGsm, QStringLiteral("«\u00A0»№`\t"));
    // 21 units, counting € as one because the text is sized as Unicode, fit one part under 70. The
    // line marks the part count as Unicode.
    QCOMPARE(smsSizeLine(size, 2), QStringLiteral("Символов: 21 · SMS на контакт: 1 (как Unicode) · всего SMS: 2"));
    // The tooltip names the invisible characters by words (non-breaking space, tab) rather than
    // printing them.
    QVERIFY2(smsSizeToolTip(size).startsWith(QStringLiteral(
                 "Этих символов нет в 7-битном алфавите GSM: «, неразрывный пробел, », №, `, табуляция.\n")),
             qPrintable(smsSizeToolTip(size)));
    // A text GSM holds whole says nothing.
    QVERIFY(smsSize(QStringLiteral("Hello {world} ¤§€ @$_"), false).outsideGsm.isEmpty());
    QVERIFY(smsSizeToolTip(smsSize(QStringLiteral("Hello"), false)).isEmpty());
    // A Cyrillic text already goes as Unicode, so its «» add no note.
    QVERIFY(smsSizeToolTip(smsSize(QStringLiteral("Привет «мир»"), false)).isEmpty());
}

QTEST_APPLESS_MAIN(SmsSizeTest)
#include "smssize_test.moc"
