// Message text preparation: content bytes and message type for the memo's text and the
// two boxes, transliteration and capitals.
#include "mailing/messagetext.h"

#include <QTest>

class MessageTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void prepare_data();
    void prepare();
    void capitalizeFirst_data();
    void capitalizeFirst();
    void uncarriedCharacters_refusedAndNamed_data();
    void uncarriedCharacters_refusedAndNamed();
};

void MessageTextTest::prepare_data()
{
    // Columns: the input text, the flash and translit switches, then the content bytes and type
    // code that PrepareMessage must return for them.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("flash");
    QTest::addColumn<bool>("translit");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("type");

    // Expected content shared by the Russian rows sent without translit; here a space is '+', as
    // in form encoding, while the translit and Latin rows below expect %20.
    const QByteArray privetMir = "%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82+%D0%BC%D0%B8%D1%80";
    QTest::newRow("russian, unicode") << "Привет мир" << false << false << privetMir << 2;
    // Across these four rows the type follows one pattern: translit gives 1 and Unicode gives 2,
    // and flash adds 2 to either, so 1 becomes 3 and 2 becomes 4; the content is the same with or
    // without flash.
    QTest::newRow("russian, unicode flash") << "Привет мир" << true << false << privetMir << 4;
    QTest::newRow("russian, translit") << "Привет мир" << false << true << QByteArray("Privet%20mir") << 1;
    QTest::newRow("russian, translit flash") << "Привет мир" << true << true << QByteArray("Privet%20mir") << 3;
    QTest::newRow("punctuation kept") << "Привет, мир!" << false << true << QByteArray("Privet%2C%20mir%21") << 1;
    // Translit puts digits and apostrophes for some letters, and each apostrophe is then escaped:
    // "Чай" becomes "4", "a", "i'", which is sent as 4ai%27.
    QTest::newRow("ч and й") << "Чай" << false << true << QByteArray("4ai%27") << 1;
    QTest::newRow("ш, ь and ъ") << "съешь" << false << true << QByteArray("s%27e6%27") << 1;
    QTest::newRow("capital Щ") << "Щука" << false << true << QByteArray("Schuka") << 1;
    QTest::newRow("capital Ё") << "Ёлка" << false << true << QByteArray("Yolka") << 1;
    // A capital keeps only its first letter raised, even inside an all-capital word: ЁЖ becomes
    // YoZh, not YOZH, while single-letter replacements stay plain capitals as in PRIVET.
    QTest::newRow("capitals inside") << "Жук и ЁЖ" << false << true << QByteArray("Zhuk%20i%20YoZh") << 1;
    QTest::newRow("all capitals, unicode")
        << "ПРИВЕТ" << false << false << QByteArray("%D0%9F%D0%A0%D0%98%D0%92%D0%95%D0%A2") << 2;
    QTest::newRow("all capitals, unicode flash")
        << "ПРИВЕТ" << true << false << QByteArray("%D0%9F%D0%A0%D0%98%D0%92%D0%95%D0%A2") << 4;
    QTest::newRow("all capitals, translit") << "ПРИВЕТ" << false << true << QByteArray("PRIVET") << 1;
    // Latin text gives type 1 whether translit is on or off, with the same content both ways.
    QTest::newRow("latin") << "Hello world" << false << false << QByteArray("Hello%20world") << 1;
    QTest::newRow("latin, translit") << "Hello world" << false << true << QByteArray("Hello%20world") << 1;
    QTest::newRow("latin flash") << "Hello world" << true << false << QByteArray("Hello%20world") << 3;
    QTest::newRow("latin flash, translit") << "Hello world" << true << true << QByteArray("Hello%20world") << 3;
    // '%' and '+' are escaped too, so neither is read back as an escape or a space: "100% + 5"
    // gives 100%25%20%2B%205.
    QTest::newRow("percent and plus") << "100% + 5" << false << false << QByteArray("100%25%20%2B%205") << 1;
    QTest::newRow("ampersand, equals") << "a&b=c" << false << false << QByteArray("a%26b%3Dc") << 1;
    // Letters, digits and the signs - . _ * go through unescaped.
    QTest::newRow("unreserved pass") << "A-z.0_9*" << false << false << QByteArray("A-z.0_9*") << 1;
    QTest::newRow("line break, latin") << "Hi\r\nthere" << false << false << QByteArray("Hi%0D%0Athere") << 1;
    QTest::newRow("line break, translit") << "Да\r\nнет" << false << true << QByteArray("Da%0D%0Anet") << 1;
    QTest::newRow("line break, unicode") << "Да\r\nнет" << false << false
                                         << QByteArray("%D0%94%D0%B0%0D%0A%D0%BD%D0%B5%D1%82") << 2;
    // The Unicode path escapes signs as well: ':' and '%' become escapes and the space becomes
    // '+'.
    QTest::newRow("unicode, form encoding of signs")
        << "Цена: 5%" << false << false << QByteArray("%D0%A6%D0%B5%D0%BD%D0%B0%3A+5%25") << 2;
    QTest::newRow("latin mixed into translit") << "SMS от Лены" << false << true << QByteArray("SMS%20ot%20Leny") << 1;
    // A text whose only non-ASCII characters are Ukrainian letters still gets the Latin type, and
    // each such letter is a single escaped byte rather than a UTF-8 pair; with translit the
    // Russian letters around it are transliterated and it keeps its single byte.
    QTest::newRow("ukrainian only is latin") << "Ї" << false << false << QByteArray("%AF") << 1;
    QTest::newRow("ukrainian only is latin, flash") << "Їі" << true << false << QByteArray("%AF%B3") << 3;
    QTest::newRow("ukrainian with russian, translit") << "Їжак" << false << true << QByteArray("%AFzhak") << 1;
    // Characters that Windows-1251 lacks go as typed, in UTF-8, never as '?'.
    QTest::newRow("outside the code page") << "日本" << false << false << QByteArray("%E6%97%A5%E6%9C%AC") << 2;
    // With flash, a text holding an emoji gets type 4 and the emoji goes as its four UTF-8 bytes.
    QTest::newRow("outside the code page, flash") << "Hi 😀" << true << false << QByteArray("Hi+%F0%9F%98%80") << 4;
    QTest::newRow("greek with russian") << "Да ω" << false << false << QByteArray("%D0%94%D0%B0+%CF%89") << 2;
    // An empty text gives empty content and still the Latin type codes, 1, or 3 with flash.
    QTest::newRow("emptied during a run") << "" << false << false << QByteArray() << 1;
    QTest::newRow("emptied during a run, flash") << "" << true << true << QByteArray() << 3;
    // The whole alphabet pins the table: й becomes i' (hence ii%27 after и), ц ts, ч 4, ш 6, щ
    // sch, ь and ъ an apostrophe, ы y.
    QTest::newRow("alphabet, small") << "абвгдеёжзийклмнопрстуфхцчшщьыъэюя" << false << true
                                     << QByteArray("abvgdeyozhzii%27klmnoprstufhts46sch%27y%27eyuya") << 1;
    QTest::newRow("alphabet, capitals") << "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЫЪЭЮЯ" << false << true
                                        << QByteArray("ABVGDEYoZhZII%27KLMNOPRSTUFHTs46Sch%27Y%27EYuYa") << 1;
}

void MessageTextTest::prepare()
{
    QFETCH(QString, text);
    QFETCH(bool, flash);
    QFETCH(bool, translit);
    QFETCH(QByteArray, content);
    QFETCH(int, type);

    // PrepareMessage returns the content and the type together; both are checked against the row.
    const PreparedMessage m = PrepareMessage(text, flash, translit);
    QCOMPARE(m.content, content);
    QCOMPARE(m.type, type);
}

void MessageTextTest::capitalizeFirst_data()
{
    // CapitalizeFirst raises only a leading letter: a digit or apostrophe comes back unchanged,
    // and an empty input stays empty.
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QByteArray>("capital");
    QTest::newRow("zh") << QByteArray("zh") << QByteArray("Zh");
    QTest::newRow("sch") << QByteArray("sch") << QByteArray("Sch");
    QTest::newRow("i'") << QByteArray("i'") << QByteArray("I'");
    QTest::newRow("4") << QByteArray("4") << QByteArray("4");
    QTest::newRow("'") << QByteArray("'") << QByteArray("'");
    QTest::newRow("a") << QByteArray("a") << QByteArray("A");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void MessageTextTest::capitalizeFirst()
{
    QFETCH(QByteArray, replacement);
    QFETCH(QByteArray, capital);
    QCOMPARE(CapitalizeFirst(replacement), capital);
}

void MessageTextTest::uncarriedCharacters_refusedAndNamed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("translit");
    QTest::addColumn<QString>("named");  // empty: the text can be sent

    // A high surrogate with no partner has no UTF-8 form, so even a Unicode message can't carry
    // it.
    const QString loneSurrogate = QString(QChar(0xD83D));
    // Under translit, characters outside the code page are refused; each distinct one is named
    // once, in order of first appearance, as «char» (U+code), joined by ", ".
    QTest::newRow("translit, emoji") << "Привет 😀 и 😀" << true << "«😀» (U+1F600)";
    QTest::newRow("translit, latin with greek") << "alpha α, omega ω" << true << "«α» (U+03B1), «ω» (U+03C9)";
    // Invisible characters are named by their code alone, without the quotes.
    QTest::newRow("translit, invisible by code") << QString("a\u202Eb\u2028c") << true << "U+202E, U+2028";
    QTest::newRow("unicode carries them") << "Привет 😀 ω" << false << QString();
    // Signs the code page has, such as № and the angle quotes, pass under translit.
    QTest::newRow("translit, code page only") << "Привет, №5 «ёлка»" << true << QString();
    QTest::newRow("lone surrogate, unicode") << "x" + loneSurrogate << false << "U+D83D";
}

void MessageTextTest::uncarriedCharacters_refusedAndNamed()
{
    QFETCH(QString, text);
    QFETCH(bool, translit);
    QFETCH(QString, named);

    // The standalone check unsendableCharacters must name exactly what PrepareMessage later
    // refuses.
    QCOMPARE(nameCharacters(unsendableCharacters(text, translit)), named);
    if (named.isEmpty()) {
        // A sendable text must prepare without throwing; an escaping exception fails the test.
        PrepareMessage(text, false, translit);
    } else {
        try {
            // A refused text must throw UnsendableText, whose characters must name the same list;
            // returning normally is a failure.
            PrepareMessage(text, false, translit);
            QFAIL("a text the message cannot carry was prepared");
        } catch (const UnsendableText& e) {
            QCOMPARE(nameCharacters(e.characters), named);
        }
    }
}

// No application object is created, since nothing here needs an event loop.
QTEST_APPLESS_MAIN(MessageTextTest)
#include "messagetext_test.moc"
