// The CSV import without windows: encodings, lines, quotes, the header, separators, the
// questions asked before anything is written, and the append to the group's file.
#include "base/codepage.h"
#include "contacts/contactbook.h"
#include "contacts/csvimport.h"
#include "tests/support/groupfixture.h"
#include "tests/support/groupondisk.h"
#include "tests/support/programfolder.h"
#include "tests/support/sheetfixture.h"

#include <QtTest>

namespace {

// Runs csvimport::importFile with no windows and checks both the Result and the group named by
// kGroup, in the book's list and in its file on disk. Each test writes bytes, a spreadsheet or a
// hand-built .xlsx into a ProgramFolder and imports it through the Import fixture. Import writes
// the group file before the book starts up, then answers every question from preset fields and
// records the text of each one. Data slots feed byte strings and expected "phone|fio" lists, while
// the other slots build one case inline. Most refusals and cancels are checked against the group
// file's bytes from before the run.
const QString kGroup = QStringLiteral("Клиенты");

// Encodes text with codepage::fromUnicode into the single-byte code page that the rows call
// Windows-1251, so a row can stand for a file saved in it.
QByteArray cp(const QString& text) { return codepage::fromUnicode(text); }

// Writes each UTF-16 code unit of text as two bytes, low byte first when littleEndian, so '1'
// (U+0031) becomes 31 00 in little-endian or 00 31 in big-endian. When mark is set, FF FE or FE FF
// comes first. Units are copied as they are, so an emoji stays as its two units and a lone half of
// a pair can be written, which the half-pair test needs.
QByteArray utf16(const QString& text, bool littleEndian, bool mark)
{
    QByteArray out;
    if (mark)
        out += littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        // c.unicode() is a 16-bit unit, so its low eight bits and the eight above them go into
        // separate bytes.
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        out += littleEndian ? low : high;
        out += littleEndian ? high : low;
    }
    return out;
}

// Contacts as "phone|fio", readable in a failure message.
QStringList rendered(const ContactList& contacts)
{
    QStringList out;
    for (const Contact& c : contacts)
        out.append(c.phone + QLatin1Char('|') + c.fio);
    return out;
}

// Indexed by the separator column of the data rows: 0 is the semicolon, 1 the comma and 2 the tab,
// so run takes only those three values.
const QChar kSeparators[] = {csvimport::kSemicolon, csvimport::kComma, csvimport::kTab};

// A group shown by its book, a file to import, and the questions answered and recorded.
struct Import {
    // Holds both the group file and in.csv for one test.
    ProgramFolder folder;
    // Members are built in declaration order, and folder is declared first, so folder already
    // exists when book takes folder.base().
    ContactBook book{folder.base()};
    // Texts of the bad-lines and unkept-characters questions in the order they were asked. Tests
    // compare the whole list, so any question a test did not expect makes it fail.
    QStringList asked;
    // Answer to the bad-lines question: Skip unless a test changes it. nullopt means cancelling
    // the import.
    std::optional<csvimport::BadLines> badLinesAnswer = csvimport::BadLines::Skip;
    // Answer to the question about characters the group file cannot hold; true goes on with the
    // import.
    bool unkeptAnswer = true;
    // Repeated numbers and lines without one: most rows here test reading, with short
    // numbers, so all are imported unless a test says otherwise.
    QStringList doubtfulAsked;
    // Tests of doubtful lines set this to Skip or to nullopt, and nullopt cancels the import.
    std::optional<csvimport::Doubtful> doubtfulAnswer = csvimport::Doubtful::ImportAll;

    // Writes the group file first and only then starts the book, so the book shows what those
    // bytes hold. The default empty bytes give a group with no contacts.
    explicit Import(const QByteArray& group = {})
    {
        folder.writeGroup(kGroup, group);
        book.startUp();
    }
    // Left empty, so an encoding question cancels the import unless a test sets Utf8 or
    // Windows1251. The encodings rows rely on this for their cancelled outcome.
    std::optional<csvimport::Encoding> encodingAnswer;
    // Encoding questions are recorded apart from asked, so encodings can check that exactly one or
    // none came up.
    QStringList encodingAsked;

    // Short form for a two-column file. phoneColumn 0 puts the phone first and any other value
    // puts it second, and separator indexes kSeparators. Example: run(bytes, 1, 1) reads each line
    // as name, comma, phone.
    csvimport::Result run(const QByteArray& csv, int phoneColumn = 0, int separator = 0)
    {
        return runWith(
            csv,
            csvimport::Choices::ofTwo(phoneColumn == 0 ? csvimport::PhoneColumn::First : csvimport::PhoneColumn::Second,
                                      kSeparators[separator]));
    }
    // Writes csv as in.csv, then imports it with handlers that store the question text csvimport
    // builds and return the preset answer. A test can then check both what was asked and what came
    // of each answer.
    csvimport::Result runWith(const QByteArray& csv, const csvimport::Choices& choices)
    {
        folder.write(QStringLiteral("in.csv"), csv);
        csvimport::Questions questions;
        // The encoding handler receives the Reading that encodingQuestion turns into text, and
        // returns encodingAnswer unchanged.
        questions.encoding = [this](const csvimport::Reading& r) {
            encodingAsked.append(csvimport::encodingQuestion(r));
            return encodingAnswer;
        };
        // The bad-lines and unkept questions both go to asked, so that one list also keeps their
        // relative order.
        questions.badLines = [this](const csvimport::Reading& r) {
            asked.append(csvimport::badLinesQuestion(r));
            return badLinesAnswer;
        };
        // holding and total are the counts the question reports, and named lists the characters;
        // unkeptQuestion builds the text the tests compare against.
        questions.unkept = [this](qsizetype holding, qsizetype total, const QString& named) {
            asked.append(csvimport::unkeptQuestion(holding, total, named));
            return unkeptAnswer;
        };
        // Doubtful questions go to their own list, so a test can check them while asked stays
        // empty.
        questions.doubtful = [this](const csvimport::DoubtfulLines& lines) {
            doubtfulAsked.append(csvimport::doubtfulQuestion(lines));
            return doubtfulAnswer;
        };
        // Imports from the path of the file just written, with the book as the target. The Result
        // carries the outcome and the imported and skipped counts the tests check.
        return csvimport::importFile(book, folder.path() + QStringLiteral("in.csv"), choices, questions);
    }
};

}  // namespace

// A QtTest class: each private slot is one test. A slot ending in _data supplies the rows that
// QFETCH reads in the slot of the same name, and that slot runs once per row.
class CsvImportRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileContents_data();
    void fileContents();
    void badUtf8Lines_askedBeforeAnything_data();
    void badUtf8Lines_askedBeforeAnything();
    void charactersOutsideCodePage_asked();
    void refusals_changeNothing_data();
    void refusals_changeNothing();
    void appendsToTheWholeGroupInOneWrite();
    // QtTest finds a data slot by its test's name, so this slot still feeds separatorGuess, which
    // is declared further down. Tests run in declaration order.
    void separatorGuess_data();
    void utf16HalfPairs_readAsReplacementCharacter();
    void doubtfulLines_askedAndSkippedByDefault_data();
    void doubtfulLines_askedAndSkippedByDefault();
    void doubtfulLines_unkeptCountsOnlyWhatIsImported();
    void separatorGuess();
    void columns_data();
    void columns();
    void phoneThatIsNoNumber_namedAndKeptOut_data();
    void phoneThatIsNoNumber_namedAndKeptOut();
    void encodings_data();
    void encodings();
    void nothingToImport_isNoSuccess_data();
    void nothingToImport_isNoSuccess();
    void spreadsheets_data();
    void spreadsheets();
    void brokenSpreadsheet_cannotRead();
    void xlsxCells_data();
    void xlsxCells();
    void brokenXlsx_cannotRead_data();
    void brokenXlsx_cannotRead();
};

// Rows for fileContents: the bytes of in.csv, the two-column choice, the contacts expected in
// order as "phone|fio", and the number of lines read but not imported.
void CsvImportRulesTest::fileContents_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("phoneColumn");  // 0: the phone first, 1: second
    QTest::addColumn<int>("separator");    // 0: ";", 1: ",", 2: tab
    QTest::addColumn<QStringList>("expected");
    // Lines read but not imported. In these rows that means only headers and, when the phone comes
    // second, a line with no separator.
    QTest::addColumn<int>("skipped");

    const QString ivanov = QStringLiteral("Иванов Иван");
    // The UTF-8 byte order mark, put before UTF-8 text in some rows.
    const QByteArray bom("\xEF\xBB\xBF");
    // Separator 0 is the semicolon, so 123 becomes the phone and the rest of the line the name;
    // the CRLF ending is dropped.
    QTest::newRow("phone first") << cp(QStringLiteral("123;Иванов Иван\r\n")) << 0 << 0
                                 << QStringList{QStringLiteral("123|") + ivanov} << 0;
    // The same line with its fields swapped: phoneColumn 1 reads the second field as the phone.
    QTest::newRow("phone second") << cp(QStringLiteral("Иванов Иван;123\r\n")) << 1 << 0
                                  << QStringList{QStringLiteral("123|") + ivanov} << 0;
    // With the comma chosen, the semicolon is plain text, so "1,2;3" gives phone 1 and name "2;3".
    QTest::newRow("comma, semicolon ordinary") << QByteArray("1,2;3\n") << 0 << 1 << QStringList{"1|2;3"} << 0;
    // A file of three fields: the name is its column, not the rest of the line.
    QTest::newRow("a third field is no part of the name")
        << cp(QStringLiteral("123;Иванов;Москва")) << 0 << 0 << QStringList{QStringLiteral("123|Иванов")} << 0;

    // Encodings: UTF-8 with or without its mark, otherwise Windows-1251.
    QTest::newRow("UTF-8 with BOM") << bom + QStringLiteral("123;Иван\r\n").toUtf8() << 0 << 0
                                    << QStringList{QStringLiteral("123|Иван")} << 0;
    // No mark here, yet the bytes are read as UTF-8. The last line has no final break and still
    // goes in.
    QTest::newRow("UTF-8 without BOM") << QStringLiteral("123;Иван\n7;Ёж").toUtf8() << 0 << 0
                                       << QStringList{QStringLiteral("123|Иван"), QStringLiteral("7|Ёж")} << 0;
    // «РС» in Windows-1251 is D0 D1: a UTF-8 lead byte without its follower.
    QTest::newRow("Windows-1251 that starts like UTF-8")
        << cp(QStringLiteral("1;РС\n2;Ёлка")) << 0 << 0 << QStringList{QStringLiteral("1|РС"), QStringLiteral("2|Ёлка")}
        << 0;

    // A first line whose phone holds no digit names the columns.
    QTest::newRow("header skipped") << cp(QStringLiteral("Телефон;ФИО\n123;Иванов\n")) << 0 << 0
                                    << QStringList{QStringLiteral("123|Иванов")} << 1;
    // The first line's phone field, "Телефон" once its quotes are removed, holds no digit. So that
    // line is the header and counts as one skipped.
    QTest::newRow("header skipped, phone second, UTF-8 with BOM")
        << bom + QStringLiteral("\"ФИО\",\"Телефон\"\r\n\"Иванов\",\"+7 900\"\r\n").toUtf8() << 1 << 1
        << QStringList{QStringLiteral("+7 900|Иванов")} << 1;
    // A later line of names has letters for a phone: it never goes in.
    QTest::newRow("only the first line can be a header")
        << cp(QStringLiteral("1;a\nТелефон;ФИО")) << 0 << 0 << QStringList{"1|a"} << 1;
    // With the phone first, a line with no separator becomes a contact with an empty phone and the
    // whole line as its name.
    QTest::newRow("no separator, phone first")
        << cp(QStringLiteral("1;a\n") + ivanov) << 0 << 0 << QStringList{"1|a", QLatin1Char('|') + ivanov} << 0;
    // With the phone second, a line with no separator has no phone field at all and is skipped, so
    // skipped is 1.
    QTest::newRow("no separator, phone second")
        << cp(QStringLiteral("a;1\n") + ivanov) << 1 << 0 << QStringList{"1|a"} << 1;

    // Quotes as spreadsheets write them.
    QTest::newRow("quoted name with separator and doubled quotes")
        << QStringLiteral("79001234567;\"Иванов; \"\"Ваня\"\" Иван\"\r\n").toUtf8() << 0 << 0
        << QStringList{QStringLiteral("79001234567|Иванов; \"Ваня\" Иван")} << 0;
    // Comma separator: the comma inside the quoted name stays part of it.
    QTest::newRow("quoted fields, comma") << cp(QStringLiteral("\"79001234567\",\"Иванов, Иван\"\n")) << 0 << 1
                                          << QStringList{QStringLiteral("79001234567|Иванов, Иван")} << 0;
    // Quotes that do not open the field are kept as they are.
    QTest::newRow("quote inside a field is ordinary")
        << cp(QStringLiteral("1;ООО \"Ромашка\"")) << 0 << 0 << QStringList{QStringLiteral("1|ООО \"Ромашка\"")} << 0;
    // Values are trimmed as the group file's loader trims them.
    QTest::newRow("blanks around values go")
        << cp(QStringLiteral("\"123\" ; \"Иванов\" \n")) << 0 << 0 << QStringList{QStringLiteral("123|Иванов")} << 0;
    // Unquoted values lose leading and trailing spaces and tabs, but the space inside the name
    // stays.
    QTest::newRow("blanks and tabs around unquoted values go")
        << cp(QStringLiteral("  79001234567 ;\t Иванов Иван  \n")) << 0 << 0
        << QStringList{QStringLiteral("79001234567|Иванов Иван")} << 0;
    // The quotes of the second field protect its semicolon, and the third field "c" is dropped.
    QTest::newRow("further quoted fields") << QByteArray("1;\"a;b\";\"c\"") << 0 << 0 << QStringList{"1|a;b"} << 0;
    // A group file keeps no line break in a value: the lines of the field are joined.
    QTest::newRow("line break inside quotes becomes a blank")
        << cp(QStringLiteral("1;\"Иванов\r\nИван\"\r\n2;b\r\n")) << 0 << 0
        << QStringList{QStringLiteral("1|Иванов Иван"), "2|b"} << 0;
    // The opening quote never finds a closing one, so it stays in the name and the next line is
    // read as a record of its own.
    QTest::newRow("quote never closed is ordinary")
        << QByteArray("1;\"a\n2;b\n") << 0 << 0 << QStringList{"1|\"a", "2|b"} << 0;
    // The quote of the first line would close only 4107 characters on.
    QTest::newRow("quote closed past 4096 characters is ordinary")
        << QByteArray("1;\"a\n") + QByteArray(2000, 'b') + "\n" + QByteArray(2100, 'b') + "\"\n3;c" << 0 << 0
        << QStringList{"1|\"a", QStringLiteral("|") + QString(2000, QLatin1Char('b')),
                       QStringLiteral("|") + QString(2100, QLatin1Char('b')) + QLatin1Char('"'), "3|c"}
        << 0;

    // Lines.
    QTest::newRow("empty line in the middle")
        << QByteArray("1;a\n\n2;b") << 0 << 0 << QStringList{"1|a", "|", "2|b"} << 0;
    // A single break at the end only closes the last line and adds nothing.
    QTest::newRow("one final break") << QByteArray("1;a\n") << 0 << 0 << QStringList{"1|a"} << 0;
    // A second final break adds one empty line, and so one empty contact.
    QTest::newRow("two final breaks") << QByteArray("1;a\n\n") << 0 << 0 << QStringList{"1|a", "|"} << 0;
    // A lone CR also ends a line.
    QTest::newRow("lone CR") << QByteArray("1;a\r2;b\r") << 0 << 0 << QStringList{"1|a", "2|b"} << 0;
    QTest::newRow("CR LF, then an empty line")
        << QByteArray("1;a\r\n2;b\r\n\r\n") << 0 << 0 << QStringList{"1|a", "2|b", "|"} << 0;
    // LF followed by CR counts as two breaks, with an empty line between them.
    QTest::newRow("LF CR is two breaks") << QByteArray("1;a\n\r2;b") << 0 << 0 << QStringList{"1|a", "|", "2|b"} << 0;
    // The explicit length 14 keeps the NUL and the bytes after it in the array. Reading stops at
    // the NUL, so "zz" and "3;c" never arrive.
    QTest::newRow("NUL ends the text") << QByteArray("1;a\n2;b\0zz\n3;c", 14) << 0 << 0 << QStringList{"1|a", "2|b"}
                                       << 0;
    // 20000 lines of 4 bytes put the NUL 80000 bytes into the file, far from its start.
    QByteArray manyLines;
    for (int i = 0; i < 20000; ++i)
        manyLines += "1;a\n";
    // Length 8 keeps "2;b", the NUL, the break and "3;c"; only what comes before the NUL is read.
    QTest::newRow("NUL after the first blocks") << manyLines + QByteArray("2;b\0\n3;c\n", 8) << 0 << 0
                                                << QStringList(20000, QStringLiteral("1|a")) + QStringList{"2|b"} << 0;
    // A line keeps its first 4096 characters. "123;" takes 4, which leaves 4092 letters for the
    // name; the rest up to the break is dropped, and the next line is read whole.
    QTest::newRow("line cut at 4096") << (QByteArray("123;") + QByteArray(5000, 'a') + "\n9;z") << 0 << 0
                                      << QStringList{QStringLiteral("123|") + QString(4092, QLatin1Char('a')),
                                                     QStringLiteral("9|z")}
                                      << 0;
    // This line has 4098 characters. The cut at 4096 drops ";5", so no separator is left, and the
    // phone-first rule gives an empty phone with the x's as the name.
    QTest::newRow("separator beyond the cut")
        << (QByteArray("1;a\n") + QByteArray(4096, 'x') + ";5") << 0 << 0
        << QStringList{"1|a", QLatin1Char('|') + QString(4096, QLatin1Char('x'))} << 0;
    // The cut would halve the pair: it goes whole.
    QTest::newRow("UTF-8 line cut before a surrogate pair")
        << (QByteArray("1;") + QByteArray(4093, 'a') + QStringLiteral("😀").toUtf8()) << 0 << 0
        << QStringList{QStringLiteral("1|") + QString(4093, QLatin1Char('a'))} << 0;

    // UTF-16, as a spreadsheet saves "Unicode text": by the mark, or by its NUL bytes.
    const QString unicodeText =
        QStringLiteral("Телефон\tФИО\r\n79001\tИванов Иван\r\n79002\tПетров\r\n79003\tЁлкин\r\n");
    // Each of the four UTF-16 rows below reads to these three contacts, with its header line
    // skipped.
    const QStringList unicodeContacts{QStringLiteral("79001|Иванов Иван"), QStringLiteral("79002|Петров"),
                                      QStringLiteral("79003|Ёлкин")};
    // Separator 2 is the tab, and the mark FF FE gives little-endian.
    QTest::newRow("UTF-16 LE with BOM, tab") << utf16(unicodeText, true, true) << 0 << 2 << unicodeContacts << 1;
    QTest::newRow("UTF-16 BE with BOM, tab") << utf16(unicodeText, false, true) << 0 << 2 << unicodeContacts << 1;
    // Digits, tabs and breaks have a zero high byte. That byte falls on the odd offsets in
    // little-endian and on the even offsets in big-endian.
    QTest::newRow("UTF-16 LE without BOM, tab") << utf16(unicodeText, true, false) << 0 << 2 << unicodeContacts << 1;
    QTest::newRow("UTF-16 BE without BOM, tab") << utf16(unicodeText, false, false) << 0 << 2 << unicodeContacts << 1;
    // UTF-16 with a semicolon and no header: both lines go in, the last one without a final break.
    QTest::newRow("UTF-16 LE with BOM, semicolon")
        << utf16(QStringLiteral("79001;Иванов\n79002;Пётр"), true, true) << 0 << 0
        << QStringList{QStringLiteral("79001|Иванов"), QStringLiteral("79002|Пётр")} << 0;
    // A NUL character ends a UTF-16 text, as a NUL byte ends a single-byte one.
    QTest::newRow("UTF-16 LE, NUL character ends the text")
        << utf16(QStringLiteral("1\tа\n2\tб") + QChar(0) + QStringLiteral("\n3\tв"), true, true) << 0 << 2
        << QStringList{QStringLiteral("1|а"), QStringLiteral("2|б")} << 0;
    // One stray byte after the text cannot form a UTF-16 unit and adds nothing.
    QTest::newRow("UTF-16 LE, odd last byte dropped")
        << utf16(QStringLiteral("1\tа\n"), true, true) + QByteArray("\x32", 1) << 0 << 2
        << QStringList{QStringLiteral("1|а")} << 0;
    // With the semicolon chosen, a tab is ordinary text and is not trimmed from inside the name.
    QTest::newRow("tab inside a field, semicolon separator")
        << QByteArray("1;a\tb\n") << 0 << 0 << QStringList{"1|a\tb"} << 0;
    // With the tab as separator, the blank before the quote is passed over and the field is still
    // read as quoted, so its inner tab survives.
    QTest::newRow("tab separator, blank before a quote")
        << QByteArray("1\t \"a\tb\"\n") << 0 << 2 << QStringList{"1|a\tb"} << 0;
    // Plain Latin lines and a line of Windows-1251: nothing says UTF-8.
    QTest::newRow("Latin lines and one Windows-1251 line")
        << QByteArray("7;Ivan\n").repeated(100) + cp(QStringLiteral("8;Иван\n")) << 0 << 0
        << QStringList(100, QStringLiteral("7|Ivan")) + QStringList{QStringLiteral("8|Иван")} << 0;

    // An unclosed quote: the next line is a record of its own when it looks like one.
    QTest::newRow("unclosed quote, ordinary lines follow")
        << cp(QStringLiteral("79001;\"ООО Ромашка\n79002;Петров\n79003;Сидоров\n79004;ИП Иванов\"\n79005;Кузнецов\n"))
        << 0 << 0
        << QStringList{QStringLiteral("79001|\"ООО Ромашка"), QStringLiteral("79002|Петров"),
                       QStringLiteral("79003|Сидоров"), QStringLiteral("79004|ИП Иванов\""),
                       QStringLiteral("79005|Кузнецов")}
        << 0;
    // A line with a digit but another number of fields, or the file's number and no
    // digit in its phone field, is the rest of the quoted field.
    QTest::newRow("quoted address over lines with digits")
        << cp(QStringLiteral("1;\"ул. Ленина,\n12, кв. 5\"\n2;b\n")) << 0 << 0
        << QStringList{QStringLiteral("1|ул. Ленина, 12, кв. 5"), QStringLiteral("2|b")} << 0;
    // "Иван;Иванович" has two fields but no digit in the phone field, so it continues the quoted
    // name instead of starting a record.
    QTest::newRow("quoted name over a line of two fields without a digit")
        << cp(QStringLiteral("1;\"Иванов\nИван;Иванович\"\n2;b\n")) << 0 << 0
        << QStringList{QStringLiteral("1|Иванов Иван;Иванович"), QStringLiteral("2|b")} << 0;
    // The second quoted field also spans a break and is joined; it is the third field, so it never
    // reaches the name.
    QTest::newRow("a second quoted field opens after the first closes")
        << QByteArray("1;\"a\nb\";\"c\nd\"\n2;e\n") << 0 << 0 << QStringList{"1|a b", "2|e"} << 0;
    // The doubled quote before the break is an escaped quote, not a closing one. The field
    // therefore runs into the next line, and the name becomes a" b.
    QTest::newRow("doubled quote at the end of a line")
        << QByteArray("1;\"a\"\"\nb\"\n2;c\n") << 0 << 0 << QStringList{"1|a\" b", "2|c"} << 0;
    QTest::newRow("three fields: a line of two is no record")
        << QByteArray("1;\"a\n2\";x\n3;c;y\n") << 0 << 0 << QStringList{"1|a 2", "3|c"} << 0;
}

// Imports each row into an empty group with the Import defaults answering every question. It then
// checks the counts, that no bad-lines or unkept question came up, and that the list and the group
// file both hold the expected contacts, none ticked.
void CsvImportRulesTest::fileContents()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, phoneColumn);
    QFETCH(int, separator);
    QFETCH(QStringList, expected);
    QFETCH(int, skipped);

    Import import;
    // Default questions answer doubtful lines with ImportAll, so empty lines and short numbers in
    // these rows still become contacts.
    const csvimport::Result result = import.run(bytes, phoneColumn, separator);

    QCOMPARE(result.outcome, csvimport::Result::Outcome::Imported);
    QCOMPARE(result.imported, expected.size());
    QCOMPARE(result.skipped, skipped);
    // None of these rows may trigger a question about undecodable lines or about characters the
    // group file lacks.
    QCOMPARE(import.asked, QStringList{});
    QCOMPARE(rendered(import.book.contacts()), expected);
    // Imported contacts arrive unticked.
    QCOMPARE(import.book.tickedCount(), 0);
    // The group file holds what the list shows.
    QCOMPARE(rendered(groupondisk::read(import.book.folder(), kGroup)), rendered(import.book.contacts()));
}

// The first rows share one file of 151 lines and differ only in the answer. The question gives the
// number of bad lines, the total and which lines they are.
void CsvImportRulesTest::badUtf8Lines_askedBeforeAnything_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("answer");  // 0 skip, 1 replace, 2 cancel
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("imported");
    QTest::addColumn<int>("skipped");

    // 150 lines of UTF-8 and one of Windows-1251 (line 42).
    QByteArray file = QStringLiteral("Телефон;ФИО\n").toUtf8();
    QStringList names;
    for (int i = 2; i <= 151; ++i) {
        const QString name = QStringLiteral("Иванов %1").arg(i);
        file += i == 42 ? cp(QStringLiteral("%1;%2\n").arg(i).arg(name))
                        : QStringLiteral("%1;%2\n").arg(i).arg(name).toUtf8();
        names.append(QStringLiteral("%1|%2").arg(i).arg(name));
    }
    const QString oneLine = QStringLiteral(
        "Файл прочитан как UTF-8, но в строках (1 из 151: 42) есть байты, которые не читаются в этой кодировке. "
        "Пропустить эти строки или импортировать их, заменив такие байты знаком «?»?");
    // names starts at the second line of the file, so index 40 is the 42nd line.
    QStringList skipped42 = names;
    skipped42.removeAt(40);
    QStringList replaced42 = names;
    // Replace turns each byte of the surname that fails to decode as UTF-8 into one «?»: six
    // letters, six marks.
    replaced42[40] = QStringLiteral("42|?????? 42");
    // Skip drops the header and the bad line, so skipped is 2; Replace drops only the header, so
    // it is 1.
    QTest::newRow("skip") << file << 0 << oneLine << skipped42 << 2;
    QTest::newRow("replace") << file << 1 << oneLine << replaced42 << 1;
    // Cancel imports nothing and must leave the group as it was.
    QTest::newRow("cancel") << file << 2 << oneLine << QStringList{} << 0;

    // With the mark the file is UTF-8 whatever the share; the first five lines are named.
    QByteArray marked("\xEF\xBB\xBF");
    for (int i = 1; i <= 7; ++i)
        marked += "7;\xC8\xE2\xE0\xED\n";  // «Иван» in Windows-1251
    // One valid UTF-8 line after seven bad ones. Skipping the bad ones leaves only this contact
    // and counts 7 as skipped; there is no header here.
    marked += QStringLiteral("8;Ёж").toUtf8();
    QTest::newRow("mark, many bad lines")
        << marked << 0
        << QStringLiteral(
               "Файл прочитан как UTF-8, но в строках (7 из 8: 1, 2, 3, 4, 5 и другие) есть байты, которые не "
               "читаются в этой кодировке. Пропустить эти строки или импортировать их, заменив такие байты знаком «?»?")
        << QStringList{QStringLiteral("8|Ёж")} << 7;
}

// Starts from a group holding one contact, so a cancel can be checked against the file's bytes. It
// compares the single question asked and the contacts appended after the existing one.
void CsvImportRulesTest::badUtf8Lines_askedBeforeAnything()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(QStringList, imported);
    QFETCH(int, skipped);

    const QByteArray before = groupFile({{"555", true}});
    Import import(before);
    import.badLinesAnswer = answer == 0 ? std::optional(csvimport::BadLines::Skip)
        : answer == 1                   ? std::optional(csvimport::BadLines::Replace)
                                        : std::nullopt;
    const csvimport::Result result = import.run(bytes);

    // Exactly one question is asked, before any write; for a cancel, the group file is still the
    // same bytes.
    QCOMPARE(import.asked, QStringList{question});
    if (answer == 2) {
        QCOMPARE(result.outcome, csvimport::Result::Outcome::Cancelled);
        QCOMPARE(import.book.count(), 1);
        QCOMPARE(import.folder.readGroup(kGroup), before);
        return;
    }
    QCOMPARE(result.outcome, csvimport::Result::Outcome::Imported);
    QCOMPARE(result.skipped, skipped);
    // The group's own contact stays first, and imported rows follow in file order.
    QCOMPARE(rendered(import.book.contacts()), QStringList{QStringLiteral("555|555")} + imported);
    // The list and the file read back must match contact for contact.
    QCOMPARE(import.book.contacts(), groupondisk::read(import.book.folder(), kGroup));
}

// Runs the same file twice, refusing and then accepting. Each run uses a fresh group, so the first
// cannot leave anything behind for the second.
void CsvImportRulesTest::charactersOutsideCodePage_asked()
{
    // A header and four lines. Three of them hold characters Windows-1251 lacks, one of those in
    // the phone field, and the emoji appears twice.
    const QByteArray file = QStringLiteral("Телефон;ФИО\n1;Анна 😀\n2;Борис\n3;Ωмега 😀\n4 ☎;Вера\n").toUtf8();
    // The question counts 3 of 4 contacts and lists each missing character once, in order of first
    // appearance.
    const QString question = QStringLiteral(
        "Контактов с символами, которых нет в кодировке Windows-1251: 3 из 4 («😀», «Ω», «☎»). В файле группы каждый "
        "такой символ станет знаком «?». Продолжить импорт?");
    for (const bool yes : {false, true}) {
        Import import(groupFile({{"555", false}}));
        const QByteArray before = import.folder.readGroup(kGroup);
        import.unkeptAnswer = yes;
        const csvimport::Result result = import.run(file);
        QCOMPARE(import.asked, QStringList{question});
        if (!yes) {
            QCOMPARE(result.outcome, csvimport::Result::Outcome::Cancelled);
            QCOMPARE(import.folder.readGroup(kGroup), before);
            QCOMPARE(import.book.count(), 1);
            continue;
        }
        // All four go in, the header not counted. Each character the code page lacks becomes one
        // «?», a whole emoji included.
        QCOMPARE(result.imported, 4);
        QCOMPARE(rendered(import.book.contacts()),
                 (QStringList{QStringLiteral("555|555"), QStringLiteral("1|Анна ?"), QStringLiteral("2|Борис"),
                              QStringLiteral("3|?мега ?"), QStringLiteral("4 ?|Вера")}));
        QCOMPARE(import.book.contacts(), groupondisk::read(import.book.folder(), kGroup));
    }
}

// Each case stops the import before any contact is read. Outcomes are kept as int and compared
// that way.
void CsvImportRulesTest::refusals_changeNothing_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("outcome");
    // Nothing is written to in.csv in this case, so its path does not exist.
    QTest::newRow("missing file") << "missing" << int(csvimport::Result::Outcome::CannotRead);
    QTest::newRow("folder") << "folder" << int(csvimport::Result::Outcome::CannotRead);
    QTest::newRow("over the size limit") << "huge" << int(csvimport::Result::Outcome::CannotRead);
    QTest::newRow("no group shown") << "nogroup" << int(csvimport::Result::Outcome::NoGroup);
}

// Prepares the refusal named by what at the path of in.csv and calls importFile with default
// choices and no question handlers. It checks the outcome, the error for a read failure, and that
// the group file is unchanged.
void CsvImportRulesTest::refusals_changeNothing()
{
    QFETCH(QString, what);
    QFETCH(int, outcome);
    const QByteArray before = groupFile({{"1", false}});
    Import import(before);
    const QString path = import.folder.path() + QStringLiteral("in.csv");
    if (what == QLatin1String("folder")) {
        // A directory takes the file's name, so the path exists but holds no file to read.
        QVERIFY(QDir().mkpath(path));
    } else if (what == QLatin1String("huge")) {
        // The file is made one byte longer than csvimport::kMaxFileBytes.
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(csvimport::kMaxFileBytes + 1));  // sparse: no room taken
    } else if (what == QLatin1String("nogroup")) {
        import.folder.write(QStringLiteral("in.csv"), "7;a\n");
        import.book.select(-1);
    }
    // Empty Questions are enough, since each of these refusals comes before any question would be
    // asked.
    const csvimport::Result result = csvimport::importFile(import.book, path, {}, {});
    QCOMPARE(int(result.outcome), outcome);
    if (outcome == int(csvimport::Result::Outcome::CannotRead)) {
        QVERIFY(result.error);
        // The error reports the path in the platform's native separators.
        QCOMPARE(result.error->path(), QDir::toNativeSeparators(path));
        QVERIFY(!result.error->reason().isEmpty());
    }
    QCOMPARE(import.folder.readGroup(kGroup), before);
}

// Starts from a hand-written group file, adds one contact through the book, then imports two more.
// The test checks that the new rows come in one signal, that the whole group is written back, and
// that ticks and order survive.
void CsvImportRulesTest::appendsToTheWholeGroupInOneWrite()
{
    // A group from elsewhere: sections numbered otherwise, a tick, an added contact.
    Import import(cp(QStringLiteral("[5]\r\nTelefon=1\r\nFio=Один\r\nChecked=1\r\n\r\n")));
    import.book.addContact(QStringLiteral("2"), QStringLiteral("Два"));
    // Records the arguments of each contactsAboutToBeAppended. One emission with 2 and 3 is
    // expected: the first and last new rows.
    QSignalSpy appended(&import.book, &ContactBook::contactsAboutToBeAppended);
    QList<qsizetype> rowsWhenAppended;
    // The handler stores the book's count at the moment of the signal; 2 means the new rows are
    // not yet in the list.
    connect(&import.book, &ContactBook::contactsAboutToBeAppended, this,
            [&] { rowsWhenAppended.append(import.book.count()); });

    // Phone second with a comma, so "Три,3" gives phone 3 and name Три.
    QCOMPARE(import.run(cp(QStringLiteral("Три,3\nЧетыре,4\n")), 1, 1).outcome, csvimport::Result::Outcome::Imported);

    QCOMPARE(rendered(import.book.contacts()),
             (QStringList{QStringLiteral("1|Один"), QStringLiteral("2|Два"), QStringLiteral("3|Три"),
                          QStringLiteral("4|Четыре")}));
    QCOMPARE(appended.size(), 1);
    QCOMPARE(appended[0][0].toInt(), 2);
    QCOMPARE(appended[0][1].toInt(), 3);
    QCOMPARE(rowsWhenAppended, QList<qsizetype>{2});  // the new rows come with one signal, after the write
    // The tick from the hand-written file is still the only one.
    QCOMPARE(import.book.tickedCount(), 1);
    QCOMPARE(import.book.contacts(), groupondisk::read(import.book.folder(), kGroup));
    // The file was rewritten from the top: it now opens with section [1], where the hand-written
    // file had [5].
    QVERIFY(import.folder.readGroup(kGroup).startsWith("[1]\r\nTelefon=1\r\nFio="));
    // After the write, each contact's section equals its row.
    for (qsizetype row = 0; row < import.book.count(); ++row)
        QCOMPARE(import.book.contact(row).section, int(row));
    // A tick after the import lands in the file.
    import.book.setTick(3, true);
    // Row 3 is the second imported contact, and its tick must reach the file.
    QCOMPARE(groupondisk::read(import.book.folder(), kGroup).at(3).checked, true);
}

// current is the separator chosen before the guess; guessed is what guessSeparator returns for the
// file's first lines.
void CsvImportRulesTest::separatorGuess_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("guessed");
    QTest::newRow("tab file") << QByteArray("1\ta\n2\tb\n") << ";"
                              << "\t";
    // Commas inside the names do not outweigh a tab found on every line.
    QTest::newRow("tab file, names with commas") << cp(QStringLiteral("1\tИванов, Иван\n2\tПетров, Пётр\n")) << ";"
                                                 << "\t";
    QTest::newRow("UTF-16 tab file") << utf16(QStringLiteral("1\tа\n2\tб\n"), true, true) << ","
                                     << "\t";
    // A semicolon on the line wins over a current tab, even with a comma in the name.
    QTest::newRow("semicolon file, names with commas") << cp(QStringLiteral("1;Иванов, Иван\n")) << "\t"
                                                       << ";";
    // Every line splits into two fields by either character, so the current choice is kept.
    QTest::newRow("semicolon and tab both fit: the choice stays") << QByteArray("1;a\tb\n2;c\td\n") << ";"
                                                                  << ";";
}

// Reads only the first lines of the file with readFirstLines and checks the separator guessed from
// them.
void CsvImportRulesTest::separatorGuess()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, current);
    QFETCH(QString, guessed);
    ProgramFolder folder;
    folder.write(QStringLiteral("in.csv"), bytes);
    const QStringList first = csvimport::readFirstLines(folder.path() + QStringLiteral("in.csv"));
    // at(0) turns the one-character strings of the row into the QChar values the guess takes and
    // returns.
    QCOMPARE(csvimport::guessSeparator(first, current.at(0)), guessed.at(0));
}

// Half of a surrogate pair is no character: it reads as U+FFFD, a whole pair stays, and
// no line ends in half a pair.
void CsvImportRulesTest::utf16HalfPairs_readAsReplacementCharacter()
{
    const QChar replaced(QChar::ReplacementCharacter);
    // The first line ends in a lone high half. The second has a lone low half before a whole
    // emoji. The third has two high halves in a row, neither followed by a low half.
    const QString text = QStringLiteral("1\tа") + QChar(0xD83D) + QStringLiteral("\n2\t") + QChar(0xDE00)
        + QStringLiteral("😀\n3") + QChar(0xDBDB) + QChar(0xDBDB) + QStringLiteral("\n");
    // Both byte orders must give the same three lines.
    for (const bool littleEndian : {true, false}) {
        // splitLines reads the raw bytes and takes the order from the mark; the final break adds
        // no empty line.
        QCOMPARE(csvimport::splitLines(utf16(text, littleEndian, true)),
                 (QStringList{QStringLiteral("1\tа") + replaced, QStringLiteral("2\t") + replaced + QStringLiteral("😀"),
                              QStringLiteral("3") + replaced + replaced}));
    }
}

// answer 0 skips the doubtful lines, 1 imports them all and 2 cancels. imported lists only the
// contacts added after the group's own.
void CsvImportRulesTest::doubtfulLines_askedAndSkippedByDefault_data()
{
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("answer");  // 0 skip, 1 import all, 2 cancel
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("imported");

    // One person's number as a spreadsheet holds it four times.
    const QByteArray fourForms =
        cp(QStringLiteral("+7 (916) 111-22-33;Анна\n8 916 111 22 33;Анна\n89161112233;А.\n79161112233;Анна\n"));
    // The three later lines all share the first line's key, as the question counts them as
    // repeats. A leading 8 or a leading 7, with or without blanks and brackets, gives the same
    // key.
    const QString fourFormsQuestion = QStringLiteral(
        "Не все строки файла стоит импортировать.\n"
        "номер повторяет записанный в группе или выше в файле: 3.\n\n"
        "«8 916 111 22 33» Анна — повтор номера\n«89161112233» А. — повтор номера\n"
        "«79161112233» Анна — повтор номера\n\n"
        "Пропустить эти строки, импортировать все или отменить импорт?");
    // Skip keeps only the first form of the number.
    QTest::newRow("four forms of one number, skipped") << QByteArray() << fourForms << 0 << fourFormsQuestion
                                                       << QStringList{QStringLiteral("+7 (916) 111-22-33|Анна")};
    QTest::newRow("four forms of one number, all imported")
        << QByteArray() << fourForms << 1 << fourFormsQuestion
        << QStringList{QStringLiteral("+7 (916) 111-22-33|Анна"), QStringLiteral("8 916 111 22 33|Анна"),
                       QStringLiteral("89161112233|А."), QStringLiteral("79161112233|Анна")};
    // Cancel must leave both the list and the file as they were.
    QTest::newRow("four forms of one number, cancelled")
        << QByteArray() << fourForms << 2 << fourFormsQuestion << QStringList{};

    // A number the group holds already, written otherwise; an empty line, a name
    // without a number and a short number; six doubtful lines, five named.
    QTest::newRow("repeats of the group and lines without a number")
        << groupFile({{"79001112233", false}})
        << cp(QStringLiteral("79005554433;Борис\n8 (900) 111-22-33;Вера\n\n;Без номера\n12345;Коротко\n"
                             "79005554433;Борис\n+7 900 111 22 33;Вера\n"))
        << 0
        << QStringLiteral(
               "Не все строки файла стоит импортировать.\n"
               "номер повторяет записанный в группе или выше в файле: 3;\n"
               "нет номера (пусто или меньше 7 цифр): 3.\n\n"
               "«8 (900) 111-22-33» Вера — повтор номера\n«» — нет номера\n«» Без номера — нет номера\n"
               "«12345» Коротко — нет номера\n«79005554433» Борис — повтор номера\nи другие\n\n"
               "Пропустить эти строки, импортировать все или отменить импорт?")
        << QStringList{QStringLiteral("79005554433|Борис")};
}

// Before anything is written the import names the lines whose number repeats one in the
// group or above in the file (by phone key) and those with no number to send to, and
// skips them, imports them or imports nothing, as answered.
void CsvImportRulesTest::doubtfulLines_askedAndSkippedByDefault()
{
    QFETCH(QByteArray, group);
    QFETCH(QByteArray, bytes);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(QStringList, imported);

    Import import(group);
    // Kept so a cancel can be checked against the list and the file as they were before.
    const ContactList before = import.book.contacts();
    const QByteArray fileBefore = import.folder.readGroup(kGroup);
    import.doubtfulAnswer = answer == 0 ? std::optional(csvimport::Doubtful::Skip)
        : answer == 1                   ? std::optional(csvimport::Doubtful::ImportAll)
                                        : std::nullopt;
    const csvimport::Result result = import.run(bytes);

    // Exactly one doubtful question, and neither a bad-lines nor an unkept one.
    QCOMPARE(import.doubtfulAsked, QStringList{question});
    QCOMPARE(import.asked, QStringList{});
    if (answer == 2) {
        QCOMPARE(result.outcome, csvimport::Result::Outcome::Cancelled);
        QCOMPARE(import.book.contacts(), before);
        QCOMPARE(import.folder.readGroup(kGroup), fileBefore);
        return;
    }
    QCOMPARE(result.outcome, csvimport::Result::Outcome::Imported);
    // mid skips the group's own contacts, so only the appended ones are compared.
    QCOMPARE(rendered(import.book.contacts()).mid(before.size()), imported);
    // Every line of these files ends in a break, so the breaks count the lines. For the mixed row,
    // 1 imported and 6 skipped make 7.
    QCOMPARE(result.imported + result.skipped, bytes.count('\n'));
    QCOMPARE(import.book.contacts(), groupondisk::read(import.book.folder(), kGroup));
}

// The question about characters a group file lacks is about the contacts imported: a
// character only a skipped line holds is not asked about.
void CsvImportRulesTest::doubtfulLines_unkeptCountsOnlyWhatIsImported()
{
    // The second line repeats the first line's number by key and holds the emoji; the third holds
    // Ω under a new number.
    const QByteArray file = QStringLiteral("79001234567;Анна\n8 900 123-45-67;Анна 😀\n79007654321;Ωмега\n").toUtf8();
    Import skip;
    // Skip drops the second line, so 1 of the 2 imported contacts holds a missing character, and
    // only Ω is named.
    skip.doubtfulAnswer = csvimport::Doubtful::Skip;
    QCOMPARE(skip.run(file).outcome, csvimport::Result::Outcome::Imported);
    QCOMPARE(skip.asked, QStringList{csvimport::unkeptQuestion(1, 2, QStringLiteral("«Ω»"))});

    Import all;
    // The default answer imports all three lines, so 2 of 3 contacts hold missing characters, and
    // both are named.
    QCOMPARE(all.run(file).outcome, csvimport::Result::Outcome::Imported);
    QCOMPARE(all.asked, QStringList{csvimport::unkeptQuestion(2, 3, QStringLiteral("«😀», «Ω»"))});
}

// phone -1 with no name columns leaves the choices to be preset from the file. Otherwise the
// values are the chosen columns, counted from 0.
void CsvImportRulesTest::columns_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("phone");        // -1: as the file suggests
    QTest::addColumn<QList<int>>("name");  // the name's columns, when chosen
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("skipped");

    // As the user leaves the choices the window presets from the file.
    QTest::newRow("three columns, header")
        << cp(QStringLiteral("Телефон;ФИО;Город\r\n79161112233;Орлов Олег;Москва\r\n")) << -1 << QList<int>{}
        << QStringList{QStringLiteral("79161112233|Орлов Олег")} << 1;
    QTest::newRow("three columns, phone second, header")
        << cp(QStringLiteral("ФИО;Телефон;Дата визита\r\nОрлов Олег;+7 916 555-00-01;12.10.2026\r\n")) << -1
        << QList<int>{} << QStringList{QStringLiteral("+7 916 555-00-01|Орлов Олег")} << 1;
    QTest::newRow("three columns, no header")
        << cp(QStringLiteral("79161112233;Орлов Олег;Москва\r\n")) << -1 << QList<int>{}
        << QStringList{QStringLiteral("79161112233|Орлов Олег")} << 0;
    // The phone sits in the third of five columns, after a numbering column, and the name in the
    // second.
    QTest::newRow("five columns, Windows-1251, header")
        << cp(QStringLiteral("№;ФИО;Телефон;Дата;Комментарий\r\n1;Орлов Олег;89165550001;12.10.2026;вечером\r\n"
                             "2;Белова Анна;89165550002;13.10.2026;\r\n"))
        << -1 << QList<int>{}
        << QStringList{QStringLiteral("89165550001|Орлов Олег"), QStringLiteral("89165550002|Белова Анна")} << 1;
    // Without a header the same two contacts come out, and nothing is skipped.
    QTest::newRow("five columns, Windows-1251, no header")
        << cp(QStringLiteral(
               "1;Орлов Олег;89165550001;12.10.2026;вечером\r\n2;Белова Анна;89165550002;13.10.2026;\r\n"))
        << -1 << QList<int>{}
        << QStringList{QStringLiteral("89165550001|Орлов Олег"), QStringLiteral("89165550002|Белова Анна")} << 0;
    // Comma-separated UTF-8: the three name columns are joined with blanks, and the empty
    // patronymic adds no extra blank.
    QTest::newRow("name of three columns by the header")
        << QStringLiteral("Фамилия,Имя,Отчество,Мобильный\nОрлов,Олег,Петрович,79161112233\nБелова,Анна,,79161112234\n")
               .toUtf8()
        << -1 << QList<int>{}
        << QStringList{QStringLiteral("79161112233|Орлов Олег Петрович"), QStringLiteral("79161112234|Белова Анна")}
        << 1;
    // Phone second without a header, and the preset still finds it.
    QTest::newRow("two columns, phone second, preset")
        << cp(QStringLiteral("Орлов Олег;79161112233\r\n")) << -1 << QList<int>{}
        << QStringList{QStringLiteral("79161112233|Орлов Олег")} << 0;
    // As the user picks them.
    QTest::newRow("chosen: phone fourth, name first and third")
        << cp(QStringLiteral("Орлов;x;Олег;79161112233\r\n")) << 3 << QList<int>{0, 2}
        << QStringList{QStringLiteral("79161112233|Орлов Олег")} << 0;
    // The second line has one field, so the chosen name column 2 is empty there and the contact
    // keeps only its phone.
    QTest::newRow("chosen: a column past a short line is empty")
        << cp(QStringLiteral("79161112233;Орлов;Москва\r\n79161112234\r\n")) << 0 << QList<int>{2}
        << QStringList{QStringLiteral("79161112233|Москва"), QStringLiteral("79161112234|")} << 0;
}

// Builds Choices by hand instead of with ofTwo: the separator is guessed from every line, starting
// from the semicolon, with the row's phone and name columns.
void CsvImportRulesTest::columns()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, phone);
    QFETCH(QList<int>, name);
    QFETCH(QStringList, expected);
    QFETCH(int, skipped);

    csvimport::Choices choices;
    // splitLines gives every line of the bytes, not only the first ones, to the guess.
    choices.separator = csvimport::guessSeparator(csvimport::splitLines(bytes), csvimport::kSemicolon);
    choices.phoneField = phone;
    for (const int column : name)
        choices.nameFields.append(column);
    Import import;
    const csvimport::Result result = import.runWith(bytes, choices);
    QCOMPARE(result.outcome, csvimport::Result::Outcome::Imported);
    QCOMPARE(rendered(import.book.contacts()), expected);
    QCOMPARE(result.skipped, skipped);
    QCOMPARE(rendered(groupondisk::read(import.book.folder(), kGroup)), expected);
}

void CsvImportRulesTest::phoneThatIsNoNumber_namedAndKeptOut_data()
{
    QTest::addColumn<int>("answer");  // 0 skip, 1 import all
    QTest::newRow("skip") << 0;
    QTest::newRow("import all") << 1;
}

// A phone field holding the file's separator or letters is never a contact, whatever the
// answer; the question names it.
void CsvImportRulesTest::phoneThatIsNoNumber_namedAndKeptOut()
{
    QFETCH(int, answer);
    // Two fields a line, the phone second: a line of three glues the date to the phone.
    const QByteArray file =
        cp(QStringLiteral("ФИО;Телефон\r\nОрлов;+7 916 555-00-01;12.10.2026\r\nБелова;79165550002\r\n"
                          "Кузнецов;тел. 79165550003\r\nСидоров;123\r\n"));
    Import import;
    import.doubtfulAnswer = answer == 0 ? csvimport::Doubtful::Skip : csvimport::Doubtful::ImportAll;
    // Phone in the second field, semicolon separator.
    const csvimport::Result result = import.run(file, 1, 0);
    QCOMPARE(result.outcome, csvimport::Result::Outcome::Imported);
    QCOMPARE(import.doubtfulAsked.size(), 1);
    const QString asked = import.doubtfulAsked.first();
    QVERIFY2(asked.contains(QStringLiteral("«+7 916 555-00-01;12.10.2026» Орлов — не номер")), qPrintable(asked));
    QVERIFY2(asked.contains(QStringLiteral("«тел. 79165550003» Кузнецов — не номер")), qPrintable(asked));
    // Two lines, Орлов's and Кузнецов's, are counted as not a number.
    QVERIFY2(asked.contains(QStringLiteral("это не номер: 2")), qPrintable(asked));
    // Сидоров's 123 counts as a line without a number, so only ImportAll lets it in.
    const QStringList expected = answer == 0
        ? QStringList{QStringLiteral("79165550002|Белова")}
        : QStringList{QStringLiteral("79165550002|Белова"), QStringLiteral("123|Сидоров")};
    QCOMPARE(rendered(import.book.contacts()), expected);
    QCOMPARE(rendered(groupondisk::read(import.book.folder(), kGroup)), expected);
    // The header plus the lines kept out: three with Skip, two with ImportAll.
    QCOMPARE(result.skipped, 1 + (answer == 0 ? 3 : 2));
}

// answer matters only if an encoding question comes up; 2 leaves encodingAnswer empty, which
// cancels. asked says whether exactly one such question is expected.
void CsvImportRulesTest::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("answer");  // to the question of the encoding: 0 UTF-8, 1 Windows-1251, 2 cancel
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("expected");

    const int imported = int(csvimport::Result::Outcome::Imported);
    const QStringList two{QStringLiteral("79001110001|Иванов"), QStringLiteral("79001110002|Петров")};
    const QString text = QStringLiteral("79001110001;Иванов\r\n79001110002;Петров\r\n");
    // An editor's NUL padding after the text: an odd or an even number of bytes.
    for (const int nuls : {1, 2, 3, 64}) {
        // The two Windows-1251 lines make 40 bytes, an even length. The NULs after them are
        // padding, and no question is asked.
        QTest::addRow("Windows-1251, %d NUL after the text", nuls)
            << cp(text) + QByteArray(nuls, '\0') << 2 << imported << false << two;
        // An odd length puts the last line break and a NUL into one pair of bytes.
        QTest::addRow("Windows-1251 of an odd length, %d NUL", nuls) << cp(QStringLiteral("79001110001;Иванов\n"))
                + QByteArray(nuls, '\0') << 2 << imported << false << QStringList{QStringLiteral("79001110001|Иванов")};
    }
    // Plain ASCII followed by three NULs is also read without a question.
    QTest::newRow("ASCII, 3 NUL after the text")
        << QByteArray("79001110001;Ivanov\n") + QByteArray(3, '\0') << 2 << imported << false
        << QStringList{QStringLiteral("79001110001|Ivanov")};
    // Six NUL bytes are three NUL characters in UTF-16.
    QTest::newRow("UTF-16 LE without a mark, NUL padding")
        << utf16(text, true, false) + QByteArray(6, '\0') << 2 << imported << false << two;

    // UTF-8 with bad bytes in 2 lines of 100: neither is sure, the user says.
    const QByteArray mixed = QByteArray("79001110003;Ivan\n").repeated(97) + QStringLiteral("79001110001;Ёж\n").toUtf8()
        + cp(QStringLiteral("79001110002;Ёжик\n79001110004;Ёжик\n"));
    // Read as UTF-8, the two Windows-1251 lines are bad and skipped by the default Skip answer,
    // leaving 97 Latin lines and Ёж.
    QStringList asUtf8(97, QStringLiteral("79001110003|Ivan"));
    asUtf8.append(QStringLiteral("79001110001|Ёж"));
    QStringList as1251 = asUtf8;
    // Read as Windows-1251, the UTF-8 line becomes other characters; they are computed here with
    // codepage::toUnicode, not written out.
    as1251.last() = QStringLiteral("79001110001|") + codepage::toUnicode(QStringLiteral("Ёж").toUtf8());
    as1251 += QStringList{QStringLiteral("79001110002|Ёжик"), QStringLiteral("79001110004|Ёжик")};
    // 100 lines with 2 bad: no reading is sure, so the encoding question comes first.
    QTest::newRow("2 in 100 bad UTF-8: UTF-8 chosen, bad lines skipped") << mixed << 0 << imported << true << asUtf8;
    QTest::newRow("2 in 100 bad UTF-8: Windows-1251 chosen") << mixed << 1 << imported << true << as1251;
    QTest::newRow("2 in 100 bad UTF-8: cancelled")
        << mixed << 2 << int(csvimport::Result::Outcome::Cancelled) << true << QStringList{};

    // UTF-32 is refused by name, with or without its mark.
    const QByteArray le =
        QByteArray(reinterpret_cast<const char*>(text.toUcs4().constData()), 4 * text.toUcs4().size());
    // be reverses the four bytes of each unit in le.
    QByteArray be = le;
    for (qsizetype i = 0; i + 3 < be.size(); i += 4)
        std::reverse(be.begin() + i, be.begin() + i + 4);
    const int utf32 = int(csvimport::Result::Outcome::Utf32);
    // The marks are FF FE 00 00 and 00 00 FE FF. The outcome names UTF-32, and no question is
    // asked.
    QTest::newRow("UTF-32 LE with a mark")
        << QByteArray("\xFF\xFE\0\0", 4) + le << 2 << utf32 << false << QStringList{};
    QTest::newRow("UTF-32 BE with a mark")
        << QByteArray("\0\0\xFE\xFF", 4) + be << 2 << utf32 << false << QStringList{};
    // Without marks, the bytes alone must show UTF-32.
    QTest::newRow("UTF-32 LE without a mark") << le << 2 << utf32 << false << QStringList{};
    QTest::newRow("UTF-32 BE without a mark") << be << 2 << utf32 << false << QStringList{};
}

void CsvImportRulesTest::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, answer);
    QFETCH(int, outcome);
    QFETCH(bool, asked);
    QFETCH(QStringList, expected);

    Import import;
    import.encodingAnswer = answer == 0 ? std::optional(csvimport::Encoding::Utf8)
        : answer == 1                   ? std::optional(csvimport::Encoding::Windows1251)
                                        : std::nullopt;
    const csvimport::Result result = import.run(bytes);
    QCOMPARE(int(result.outcome), outcome);
    // Only the mixed rows ask, and they ask once.
    QCOMPARE(import.encodingAsked.size(), asked ? 1 : 0);
    if (asked) {
        // One line shown both ways.
        const QString question = import.encodingAsked.first();
        QVERIFY2(question.contains(QStringLiteral("в 2 из 100 строк")), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("Строка файла в UTF-8:\n79001110001;Ёж\n")), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("в Windows-1251:\n79001110001;")
                                   + codepage::toUnicode(QStringLiteral("Ёж").toUtf8())),
                 qPrintable(question));
    }
    // Cancelled and refused rows expect no contacts.
    QCOMPARE(rendered(import.book.contacts()), expected);
}

// skipped counts lines that were read but produced no contact.
void CsvImportRulesTest::nothingToImport_isNoSuccess_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("skipped");
    QTest::newRow("empty file") << QByteArray() << 0;
    // A single break is one empty first line, which is taken as a header.
    QTest::newRow("only a break: an empty header") << QByteArray("\n") << 1;
    QTest::newRow("only a header") << cp(QStringLiteral("Телефон;ФИО\r\n")) << 1;
    // The first line is the header; the next two have phone fields that are not numbers.
    QTest::newRow("only phones that are no numbers") << cp(QStringLiteral("Иванов;Иван\r\nx;1\r\nтел.;y\r\n")) << 3;
}

// ImportAll is set, so no line stays out for being only doubtful. What remains out is a header or
// a phone that is not a number, and the outcome must be NoContacts, not Imported with zero.
void CsvImportRulesTest::nothingToImport_isNoSuccess()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, skipped);

    Import import(groupFile({{"79000000001", false}}));
    const QByteArray before = import.folder.readGroup(kGroup);
    import.doubtfulAnswer = csvimport::Doubtful::ImportAll;
    const csvimport::Result result = import.run(bytes);
    QCOMPARE(result.outcome, csvimport::Result::Outcome::NoContacts);
    QCOMPARE(result.imported, 0);
    QCOMPARE(result.skipped, skipped);
    QCOMPARE(import.folder.readGroup(kGroup), before);
    QCOMPARE(import.book.count(), 1);
    // The message built for this outcome must not contain the word the test looks for.
    QVERIFY(!csvimport::noContactsText(skipped).contains(QStringLiteral("Успешно")));
}

// Each format has two sheets. Index 2 asks for a third one, which yields no contacts.
void CsvImportRulesTest::spreadsheets_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<QStringList>("expected");

    const QStringList first{QStringLiteral("79161112233|Орлов Олег"), QStringLiteral("79161112234|Белова Анна"),
                            QStringLiteral("79161112235|Кузнецов"), QStringLiteral("+7 916 555-00-03|Сидоров")};
    for (const QString& suffix : {QStringLiteral("xlsx"), QStringLiteral("ods")}) {
        QTest::addRow("%s, first sheet", qPrintable(suffix)) << suffix << 0 << first;
        QTest::addRow("%s, second sheet", qPrintable(suffix))
            << suffix << 1 << QStringList{QStringLiteral("79000000009|Второй лист")};
        QTest::addRow("%s, no such sheet", qPrintable(suffix)) << suffix << 2 << QStringList{};
    }
}

// A sheet's numbers come as their digits, a formula as its value; its blank rows at the
// end are no lines.
void CsvImportRulesTest::spreadsheets()
{
    QFETCH(QString, suffix);
    QFETCH(int, sheet);
    QFETCH(QStringList, expected);

    // Sheet Клиенты has a header, four contacts and two rows holding only blanks. The expected
    // list shows "#7.9161112235E10" read as 79161112235 and the formula cell read as 79161112234.
    const QList<sheetfixture::Sheet> sheets{
        {QStringLiteral("Клиенты"),
         {{QStringLiteral("№"), QStringLiteral("ФИО"), QStringLiteral("Телефон"), QStringLiteral("Город")},
          {QStringLiteral("#1"), QStringLiteral("Орлов Олег"), QStringLiteral("#79161112233"),
           QStringLiteral("Москва")},
          {QStringLiteral("#2"), QStringLiteral(" Белова Анна "), QStringLiteral("=C2+1|79161112234"), QString()},
          {QStringLiteral("#3"), QStringLiteral("Кузнецов"), QStringLiteral("#7.9161112235E10"), QString()},
          {QStringLiteral("#4"), QStringLiteral("Сидоров"), QStringLiteral("+7 916 555-00-03"), QString()},
          {QString(), QStringLiteral(" "), QString(), QString()},
          {QString(), QString(), QStringLiteral("  "), QString()}}},
        {QStringLiteral("Второй"), {{QStringLiteral("#79000000009"), QStringLiteral("Второй лист")}}},
    };
    Import import;
    const QString path = import.folder.path() + QStringLiteral("in.") + suffix;
    import.folder.write(QStringLiteral("in.") + suffix,
                        suffix == QLatin1String("xlsx") ? sheetfixture::xlsx(sheets) : sheetfixture::ods(sheets));
    csvimport::Choices choices;
    // choices.sheet is a sheet index counted from 0.
    choices.sheet = sheet;
    const csvimport::Result result = csvimport::importFile(import.book, path, choices, {});
    QCOMPARE(result.outcome,
             expected.isEmpty() ? csvimport::Result::Outcome::NoContacts : csvimport::Result::Outcome::Imported);
    QCOMPARE(rendered(import.book.contacts()), expected);
    // Only the first sheet has a header to skip, and its blank rows are not counted.
    QCOMPARE(result.skipped, sheet == 0 ? 1 : 0);
    QCOMPARE(rendered(groupondisk::read(import.book.folder(), kGroup)), expected);
}

// A file whose suffix names a spreadsheet but whose bytes are CSV text is refused, not read as
// CSV.
void CsvImportRulesTest::brokenSpreadsheet_cannotRead()
{
    for (const QString& name : {QStringLiteral("bad.xlsx"), QStringLiteral("bad.ods")}) {
        Import import;
        import.folder.write(name, QByteArray("79000000001;Иванов\n"));
        const csvimport::Result result = csvimport::importFile(import.book, import.folder.path() + name, {}, {});
        QCOMPARE(result.outcome, csvimport::Result::Outcome::CannotRead);
        QVERIFY(result.error.has_value());
        QCOMPARE(import.book.count(), 0);
    }
}

namespace {

// An .xlsx of one sheet whose parts are written by hand: the cells' XML and the shared
// strings' as given. Without `sheet`, the workbook names a sheet the archive lacks.
QByteArray xlsxOf(const QByteArray& cells, const QByteArray& strings, bool sheet = true)
{
    // Namespace attribute of the SpreadsheetML main schema, used by the workbook, the shared
    // strings and the sheet.
    const QByteArray main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray relations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QList<std::pair<QString, QByteArray>> parts{
        {QStringLiteral("xl/workbook.xml"),
         "<workbook " + main + " xmlns:r=\"" + relations
             + "\"><sheets><sheet name=\"Лист1\" sheetId=\"1\" "
               "r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\""
             + relations + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\""
             + relations + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {QStringLiteral("xl/sharedStrings.xml"), "<sst " + main + ">" + strings + "</sst>"},
    };
    if (sheet)
        parts.append({QStringLiteral("xl/worksheets/sheet1.xml"),
                      "<worksheet " + main + "><sheetData>" + cells + "</sheetData></worksheet>"});
    return sheetfixture::zip(parts);
}

}  // namespace

// An expected list starting with "|" is a marker read by xlsxCells: it is removed, and columns B
// and D are chosen instead of the preset. The other rows cover cells placed without "r", text in
// runs, inline strings, numbers in exponent form and formulas with their last values.
void CsvImportRulesTest::xlsxCells_data()
{
    QTest::addColumn<QByteArray>("cells");
    // The shared strings; a cell with t="s" holds the index of one <si>, counted from 0.
    QTest::addColumn<QByteArray>("strings");
    // Contacts in order as "phone|fio", after any marker.
    QTest::addColumn<QStringList>("expected");

    // The name in column B, the phone in D: the cells between are absent, as programs
    // leave empty cells out; so is row 2, an empty line the doubtful lines name.
    QTest::newRow("cells and rows left out")
        << QByteArray(
               "<row r=\"1\"><c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"D1\" t=\"s\"><v>1</v></c></row>"
               "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>2</v></c><c r=\"D3\"><v>79161112233</v></c></row>"
               "<row r=\"4\"><c r=\"D4\"><v>79161112234</v></c></row>")
        << QByteArray("<si><t>ФИО</t></si><si><t>Телефон</t></si><si><t>Орлов Олег</t></si>")
        << QStringList{QStringLiteral("|"), QStringLiteral("79161112233|Орлов Олег"), QStringLiteral("79161112234|")};
    // Without "r" a cell follows the one before it.
    QTest::newRow("no places written") << QByteArray(
        "<row><c><v>79161112233</v></c><c t=\"s\"><v>0</v></c></row>"
        "<row><c><v>79161112234</v></c><c t=\"s\"><v>1</v></c></row>")
                                       << QByteArray("<si><t>Орлов</t></si><si><t>Белова</t></si>")
                                       << QStringList{QStringLiteral("79161112233|Орлов"),
                                                      QStringLiteral("79161112234|Белова")};
    // A string of runs in several fonts is one text; a reading hint (rPh) is no part of it.
    QTest::newRow("rich text and inline strings")
        << QByteArray(
               "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>+7 916 111-22-33</t></is></c>"
               "<c r=\"B1\" t=\"s\"><v>0</v></c></row>"
               "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><r><t>7916</t></r><r><t>1112234</t></r></is></c>"
               "<c r=\"B2\" t=\"s\"><v>1</v></c></row>")
        << QByteArray(
               "<si><r><rPr><b/></rPr><t xml:space=\"preserve\">Орлов </t></r><r><t>Олег</t></r>"
               "<rPh sb=\"0\" eb=\"1\"><t>オルロフ</t></rPh></si><si><t>Белова &amp; Ко</t></si>")
        << QStringList{QStringLiteral("+7 916 111-22-33|Орлов Олег"), QStringLiteral("79161112234|Белова & Ко")};
    // A phone kept as a number, however the program wrote it; a formula's last value.
    QTest::newRow("numbers as phones") << QByteArray(
        "<row r=\"1\"><c r=\"A1\"><v>7.9161112233E10</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"n\"><v>79161112234.0</v></c><c r=\"B2\" t=\"s\"><v>0</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><f>A2+1</f><v>79161112235</v></c>"
        "<c r=\"B3\" t=\"str\"><f>B2</f><v>Орлов</v></c></row>")
                                       << QByteArray("<si><t>Орлов</t></si>")
                                       << QStringList{QStringLiteral("79161112233|Орлов"),
                                                      QStringLiteral("79161112234|Орлов"),
                                                      QStringLiteral("79161112235|Орлов")};
}

// What a streamed reading of a sheet could get wrong: the places of cells, strings in
// pieces, numbers.
void CsvImportRulesTest::xlsxCells()
{
    QFETCH(QByteArray, cells);
    QFETCH(QByteArray, strings);
    QFETCH(QStringList, expected);

    Import import;
    import.folder.write(QStringLiteral("in.xlsx"), xlsxOf(cells, strings));
    csvimport::Choices choices;
    // For the marker row: drop the marker, take D as the phone and B as the name, and expect one
    // doubtful line, the empty row 2.
    if (expected.first() == QLatin1String("|")) {
        expected.removeFirst();
        choices.phoneField = 3;
        choices.nameFields = {1};
    }
    // Only the doubtful handler is set. It records how many lines it was shown and skips them.
    csvimport::Questions questions;
    qsizetype doubtful = 0;
    questions.doubtful = [&doubtful](const csvimport::DoubtfulLines& lines) {
        doubtful = lines.total();
        return csvimport::Doubtful::Skip;
    };
    const csvimport::Result result =
        csvimport::importFile(import.book, import.folder.path() + QStringLiteral("in.xlsx"), choices, questions);
    QCOMPARE(result.outcome, csvimport::Result::Outcome::Imported);
    QCOMPARE(rendered(import.book.contacts()), expected);
    // Rows without the marker must raise no doubtful question at all.
    QCOMPARE(doubtful, choices.phoneField == 3 ? 1 : 0);
}

void CsvImportRulesTest::brokenXlsx_cannotRead_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray cells = "<row r=\"1\"><c r=\"A1\"><v>79161112233</v></c></row>";
    const QByteArray whole = xlsxOf(cells, {});
    // Dropping the last 30 bytes cuts off the end of the archive, where a zip keeps its directory.
    QTest::newRow("archive cut short") << whole.left(whole.size() - 30);
    // The workbook still names the sheet, but the archive lacks its part.
    QTest::newRow("no sheet part") << xlsxOf(cells, {}, false);
    // The cell tag lacks its closing '>', so the sheet is not well-formed XML.
    QTest::newRow("sheet not XML") << xlsxOf("<row r=\"1\"><c r=\"A1\" <v>7916</v></c></row>", {});
}

// All three cases break in different ways, yet each gives the same reason text and leaves the book
// empty.
void CsvImportRulesTest::brokenXlsx_cannotRead()
{
    QFETCH(QByteArray, bytes);

    Import import;
    import.folder.write(QStringLiteral("in.xlsx"), bytes);
    const csvimport::Result result =
        csvimport::importFile(import.book, import.folder.path() + QStringLiteral("in.xlsx"), {}, {});
    QCOMPARE(result.outcome, csvimport::Result::Outcome::CannotRead);
    QVERIFY(result.error.has_value());
    QCOMPARE(result.error->reason(), QStringLiteral("это не таблица Excel (.xlsx), или она повреждена"));
    QCOMPARE(import.book.count(), 0);
}

// Builds main, which runs every test slot of CsvImportRulesTest; the moc file included below holds
// the meta-object the slots need.
QTEST_MAIN(CsvImportRulesTest)
#include "csvimportrules_test.moc"
