// The group held as bytes must read and write exactly as the INI document does: the same
// contacts, and byte for byte the same text for a write of every tick or of the first few.
#include "contacts/grouptext.h"
#include "base/codepage.h"
#include "base/inidocument.h"

#include "tests/support/groupondisk.h"

#include <QRandomGenerator>
#include <QTest>

#include <limits>

namespace {

// One entry per section, in the document's order; `sections` holds the index that `findSection`
// gives for that section's name, so the rows of a repeated name carry the same index and the same
// values.
struct Expected {
    QList<QByteArray> phones;
    QList<QByteArray> fios;
    QList<bool> ticks;
    QList<int> sections;
};

// The contacts as the document reads them: each section shows the last of its name.
Expected readByDocument(const IniDocument& doc)
{
    Expected e;
    for (qsizetype i = 0; i < doc.sectionCount(); ++i) {
        // Looked up by name and not by `i`, so a row whose name comes again later reads that later
        // section's Telefon, Fio and Checked.
        const qsizetype s = doc.findSection(doc.sections()[i].name);
        const QByteArray* phone = doc.findValue(s, "Telefon");
        const QByteArray* fio = doc.findValue(s, "Fio");
        const QByteArray* tick = doc.findValue(s, "Checked");
        const auto number = tick ? iniToInt(*tick) : std::nullopt;
        e.phones.append(phone ? QByteArray(*phone) : QByteArray());
        e.fios.append(fio ? QByteArray(*fio) : QByteArray());
        e.ticks.append(number && *number != 0);
        e.sections.append(int(s));
    }
    return e;
}

// The document's write of the ticks of the first `count` contacts.
QByteArray writtenByDocument(const QByteArray& raw, qsizetype count)
{
    IniDocument doc = IniDocument::parse(raw);
    const Expected e = readByDocument(doc);
    // Clamped to the number of sections, so a `count` past the end writes every tick. Each write
    // goes to `e.sections[i]`, so a repeated name writes the same section more than once.
    for (qsizetype i = 0; i < std::min<qsizetype>(count, e.sections.size()); ++i)
        groupondisk::setChecked(doc, e.sections[i], e.ticks[i]);
    return doc.serialize();
}

// The document's edit of the contact in `section` (the values go to the last section of
// its name), and its addition of a contact after the greatest section number.
QByteArray editedByDocument(const QByteArray& raw, qsizetype section, const QByteArray& phone, const QByteArray& fio)
{
    IniDocument doc = IniDocument::parse(raw);
    // The edit goes through the section's name, so `setValue` reaches whichever section the
    // document binds that name to. Fio is set before Telefon, and `grouptext::edited` is compared
    // byte for byte against this result.
    const QByteArray name = doc.sections()[section].name;
    doc.setValue(name, "Fio", fio);
    doc.setValue(name, "Telefon", phone);
    return doc.serialize();
}

QByteArray appendedByDocument(const QByteArray& raw, const QByteArray& phone, const QByteArray& fio)
{
    IniDocument doc = IniDocument::parse(raw);
    // Numbering starts at 1, so a text with no numeric section names gets a contact named "1".
    qulonglong next = 1;
    for (const auto& section : doc.sections()) {
        bool ok = false;
        const qulonglong number = section.name.toULongLong(&ok, 10);
        // Only names that read whole as base-10 numbers count. The max check keeps `number + 1`
        // from wrapping, and a leading '+' is skipped even when the rest reads as a number.
        // Example: [02] raises next to 3 and [0004] to 5, while [x] and [+7] leave it alone.
        if (ok && number < std::numeric_limits<qulonglong>::max() && number + 1 > next && !section.name.startsWith('+'))
            next = number + 1;
    }
    // A name already taken is passed over: with a section named "5", the new contact becomes "6".
    while (doc.hasSection(QByteArray::number(next)))
        ++next;
    doc.appendSection(QByteArray::number(next)).entries = {{"Telefon", phone, true}, {"Fio", fio, true}};
    return doc.serialize();
}

// An edit of every contact and an addition, as the document makes them.
void compareChangesWithDocument(const QByteArray& raw)
{
    const qsizetype sections = IniDocument::parse(raw).sectionCount();
    for (qsizetype i = 0; i < sections; ++i) {
        // The blanks around the phone and the '=' in the name must come out in the text exactly as
        // the document writes them.
        const grouptext::Change change = grouptext::edited(raw, i, " 9 ", "\xc0=");
        QVERIFY(change.made);
        QCOMPARE(change.bytes, editedByDocument(raw, i, " 9 ", "\xc0="));
    }
    QVERIFY(!grouptext::edited(raw, sections, "9", "a").made);
    const grouptext::Change added = grouptext::appended(raw, "9", "a");
    QVERIFY(added.made);
    QCOMPARE(added.bytes, appendedByDocument(raw, "9", "a"));
}

void compareWithDocument(const QByteArray& raw)
{
    compareChangesWithDocument(raw);
    const grouptext::Text text = grouptext::read(raw);
    const Expected e = readByDocument(IniDocument::parse(raw));
    // There is one place per section, in section order, with repeated names included.
    QCOMPARE(text.places.size(), e.sections.size());
    for (qsizetype i = 0; i < text.places.size(); ++i) {
        const grouptext::Place& p = text.places[i];
        // The offsets point into `text.bytes`, the rewritten text, not into `raw`.
        QCOMPARE(text.bytes.mid(p.phoneAt, p.phoneLen), e.phones[i]);
        QCOMPARE(text.bytes.mid(p.fioAt, p.fioLen), e.fios[i]);
        QCOMPARE(p.checked, e.ticks[i]);
        QCOMPARE(p.section, e.sections[i]);
        QVERIFY(p.tickAt >= 0);
        QCOMPARE(text.bytes[p.tickAt], p.checked ? '1' : '0');
    }
    QCOMPARE(text.bytes, writtenByDocument(raw, e.sections.size()));
    // `asRead` holds exactly when writing every tick leaves the text unchanged.
    QCOMPARE(text.asRead, text.bytes == raw);
    // Counts from 0 (no tick written) up to every contact.
    for (qsizetype count = 0; count <= e.sections.size(); ++count)
        QCOMPARE(grouptext::ticksWritten(raw, count), writtenByDocument(raw, count));
}

}  // namespace

class GroupTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void read_asTheDocumentReadsAndWrites_data();
    void read_asTheDocumentReadsAndWrites();
    void read_randomTexts_asTheDocument();
    void tickByte_flipped_isTheDocumentsWriteOfThatTick();
    void read_byteOrderMark_isNoLine_data();
    void read_byteOrderMark_isNoLine();
    void read_valueLongerThanARowHolds_refused_data();
    void read_valueLongerThanARowHolds_refused();
    void rewritten_valueWithLineBreak_refused_data();
    void rewritten_valueWithLineBreak_refused();
};

void GroupTextTest::read_asTheDocumentReadsAndWrites_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::newRow("as the program writes")
        << QByteArray("[1]\r\nTelefon=1\r\nFio=A\r\nChecked=1\r\n\r\n[2]\r\nTelefon=2\r\nFio=B\r\nChecked=0\r\n\r\n");
    QTest::newRow("no ticks, lone LF") << QByteArray("[1]\nTelefon=1\nFio=A\n[2]\nTelefon=2\n");
    QTest::newRow("tick spellings") << QByteArray(
        "[1]\r\nChecked=$1\r\n[2]\r\nchecked= 00 \r\n[3]\r\nCHECKED=x\r\n"
        "[4]\r\nChecked=0x10\r\nChecked=0\r\n[5]\r\nChecked=-1\r\n");
    QTest::newRow("repeated names in other letters") << QByteArray(
        "[a]\r\nTelefon=1\r\nChecked=1\r\n[b]\r\nTelefon=2\r\n[A]\r\nTelefon=3\r\n"
        "[\xff]\r\nFio=x\r\n[\xdf]\r\nFio=y\r\n");
    QTest::newRow("comments, blanks, lines before the first section, lone CR") << QByteArray(
        "Telefon=0\r\n; c\r\n  [ 1 ]  \r  Telefon =  1 2 \r\n;Fio=no\r\nplain line\r\n\r\n[]\r\n[\r\n"
        "Fio==a=b\r\n");
    // The explicit length keeps the bytes after the NUL, which a length-less constructor would cut
    // off at the NUL.
    QTest::newRow("a NUL ends the text") << QByteArray("[1]\r\nTelefon=1\r\n\0[2]\r\nTelefon=2\r\n", 32);
    QTest::newRow("keys in other letters, repeated")
        << QByteArray("[1]\r\ntelefon=1\r\nTELEFON=2\r\nfIo=a\r\nFio=b\r\nChecked=1\r\nChecked\r\n");
    QTest::newRow("numbers an added contact passes")
        << QByteArray("[02]\r\n[x]\r\n[+7]\r\n[ 3 ]\r\nTelefon=3\r\n[0004]\r\nFio=4\r\n");
    // An empty text and a text without a section header must both give no contacts, as the
    // document does.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no section") << QByteArray("Telefon=1\r\n");
}

void GroupTextTest::read_asTheDocumentReadsAndWrites()
{
    QFETCH(QByteArray, raw);
    compareWithDocument(raw);
}

void GroupTextTest::read_randomTexts_asTheDocument()
{
    // Texts put together from the pieces that matter, from a fixed seed.
    const QList<QByteArray> pieces = {
        "[1]",  "[2]",      "[a]",       "[A]",       " [ 1 ] ",    "Telefon=7", "telefon = 8 ",
        "Fio=", "Fio=\xc0", "Checked=1", "Checked=0", "checked=$2", "Checked=z", "; x",
        "x",    "",         "=",         "[",         "]",          "\t"};
    // Lone CR and CR CR LF are included, so line splitting is checked against the document's own
    // rules.
    const QList<QByteArray> breaks = {"\r\n", "\n", "\r", "\r\r\n"};
    // The seed is fixed, so every run builds the same 500 texts and a failure repeats.
    QRandomGenerator random(14);
    for (int round = 0; round < 500; ++round) {
        QByteArray raw;
        // Between 0 and 11 lines, so empty texts come up as well.
        const int lines = random.bounded(12);
        for (int i = 0; i < lines; ++i)
            raw += pieces[random.bounded(pieces.size())] + breaks[random.bounded(breaks.size())];
        compareWithDocument(raw);
        // The run stops at the first failing text and prints it, rather than repeating the failure
        // for the remaining rounds.
        if (QTest::currentTestFailed()) {
            qWarning() << "text:" << raw;
            return;
        }
    }
}

void GroupTextTest::tickByte_flipped_isTheDocumentsWriteOfThatTick()
{
    // Section [1] appears twice, and the second contact's tick is spelled "$1", so flipping its
    // byte must give what the document writes for that section.
    const QByteArray raw("[1]\r\nTelefon=1\r\n[2]\r\nTelefon=2\r\nChecked=$1\r\nNote\r\n[1]\r\nTelefon=3\r\n");
    grouptext::Text text = grouptext::read(raw);
    // places[1] is section [2]. Setting its tick byte to '0' must match the document writing false
    // for index 1.
    text.bytes[text.places[1].tickAt] = '0';
    IniDocument doc = IniDocument::parse(raw);
    // The first section keeps no tick: no contact shows it.
    groupondisk::setChecked(doc, 1, false);
    // Index 2 is the later [1], which rows 0 and 2 both read; its tick is clear, and writing it as
    // clear is part of the whole-text write.
    groupondisk::setChecked(doc, 2, false);
    QCOMPARE(text.bytes, doc.serialize());
    // The rows of a repeated name share the tick of the section they show.
    QCOMPARE(text.places[0].tickAt, text.places[2].tickAt);
}

void GroupTextTest::read_byteOrderMark_isNoLine_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("contacts");
    // The second column is the number of contacts both readers must find.
    QTest::newRow("before [1]") << QByteArray("\xEF\xBB\xBF[1]\r\nTelefon=1\r\n[2]\r\nTelefon=2\r\n") << 2;
    QTest::newRow("before a blank line") << QByteArray("\xEF\xBB\xBF\r\n[1]\r\nTelefon=1\r\n") << 1;
    QTest::newRow("alone") << QByteArray("\xEF\xBB\xBF") << 0;
    // Only at the very start: elsewhere the bytes are Windows-1251 text like any other.
    QTest::newRow("inside a value") << QByteArray("[1]\r\nFio=\xEF\xBB\xBFx\r\n") << 1;
}

void GroupTextTest::read_byteOrderMark_isNoLine()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, contacts);
    compareWithDocument(raw);
    const grouptext::Text text = grouptext::read(raw);
    QCOMPARE(text.places.size(), contacts);
    QCOMPARE(IniDocument::parse(raw).sectionCount(), contacts);
    if (contacts > 0) {
        // The mark does not become part of the first section's name.
        QCOMPARE(IniDocument::parse(raw).sections().at(0).name, QByteArray("1"));
        // Written back, the first section is as it was, the mark gone.
        QVERIFY(text.bytes.startsWith("[1]\r\n"));
    }
}

void GroupTextTest::read_valueLongerThanARowHolds_refused_data()
{
    // A stand-in for the 2 GiB a row's length holds: 8 bytes.
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("refused");
    QTest::newRow("phone at the limit") << QByteArray("[1]\r\nTelefon=12345678\r\n") << false;
    QTest::newRow("phone past it") << QByteArray("[1]\r\nTelefon=123456789\r\n") << true;
    // The blanks around the name do not count: "abcdefghi" is still 9 bytes.
    QTest::newRow("name past it, blanks aside") << QByteArray("[1]\r\nFio=  abcdefghi  \r\n[2]\r\n") << true;
    // Even a section that no row reads is checked.
    QTest::newRow("in a section no row shows") << QByteArray("[1]\r\nFio=abcdefghi\r\n[1]\r\nFio=a\r\n") << true;
    // Only Telefon and Fio are measured; the 11-byte Note passes.
    QTest::newRow("another entry may be longer") << QByteArray("[1]\r\nNote=abcdefghijk\r\n") << false;
}

void GroupTextTest::read_valueLongerThanARowHolds_refused()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, refused);
    const grouptext::Text text = grouptext::read(raw, 8);
    QCOMPARE(text.tooLong, refused);
    if (refused) {
        // A refused text gives no contacts and no bytes, so nothing can be written from it.
        QVERIFY(text.places.isEmpty());
        QVERIFY(text.bytes.isEmpty());
    } else {
        QVERIFY(!text.places.isEmpty());
    }
}

void GroupTextTest::rewritten_valueWithLineBreak_refused_data()
{
    QTest::addColumn<QByteArray>("phone");
    QTest::addColumn<QByteArray>("fio");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << QByteArray("1") << QByteArray(" a=b ") << false;
    // Long values that hold no line break or NUL are written whole.
    QTest::newRow("longer than a contact takes") << QByteArray(300, '7') << QByteArray(5000, 'x') << false;
    QTest::newRow("LF") << QByteArray("1\n[2]") << QByteArray() << true;
    QTest::newRow("CR") << QByteArray("1") << QByteArray("a\rb") << true;
    QTest::newRow("NUL") << QByteArray("1\0", 2) << QByteArray() << true;
}

void GroupTextTest::rewritten_valueWithLineBreak_refused()
{
    QFETCH(QByteArray, phone);
    QFETCH(QByteArray, fio);
    QFETCH(bool, refused);
    // Preset so that a refused rewrite can be seen to leave the output untouched.
    QByteArray text("untouched");
    QList<grouptext::Place> places;
    const bool made = grouptext::rewritten(
        2,
        [&](qsizetype i) {
            // Row 0 is phone "0", an empty name and a tick; row 1 carries the data's phone and
            // name with no tick.
            return grouptext::Values{i ? phone : QByteArray("0"), i ? fio : QByteArray(), i == 0};
        },
        &text, &places);
    QCOMPARE(made, !refused);
    if (refused) {
        QCOMPARE(text, QByteArray("untouched"));
        return;
    }
    // The expected text: section "1" is built key by key, and section "2" is appended with the
    // same three keys in the same order.
    IniDocument doc;
    doc.setValue("1", "Telefon", "0");
    doc.setValue("1", "Fio", "");
    doc.setValue("1", "Checked", "1");
    doc.appendSection("2").entries = {{"Telefon", phone, true}, {"Fio", fio, true}, {"Checked", "0", true}};
    QCOMPARE(text, doc.serialize());
    // The offsets returned with the text locate row 1's name and row 0's tick byte in the new
    // text.
    QCOMPARE(text.mid(places[1].fioAt, places[1].fioLen), fio);
    QCOMPARE(text[places[0].tickAt], '1');
}

QTEST_GUILESS_MAIN(GroupTextTest)
#include "grouptext_test.moc"
