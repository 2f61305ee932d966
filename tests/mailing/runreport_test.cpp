// The report and the journal of a mailing run on their own: the CSV fields, the report's
// file, the journal read back, the contacts a repeat may send to, and the finding of a
// run the program did not see to its end.
#include "mailing/runreport.h"
#include "mailing/recordedruns.h"
#include "mailing/runjournal.h"
#include "tests/support/programfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

namespace {

// The run message used throughout: its text holds a semicolon, a CR LF and quotes, so the report
// header must quote it and double the quotes. The report shows the third field as «Flash;да» and
// the fourth as «Translit;нет», and its Cyrillic text is reported as «Flash, Unicode» in one part.
const RunMessage kMessage{QStringLiteral("Shop"), QStringLiteral("Привет;\r\n\"все\""), true, false};

// Builds a journal: a header line with the run's group, message, start and report name «r.csv»,
// then a contacts line listing rows 0, 2, 3 and 5 with their phones. Rows 1 and 4 are absent, as
// contacts that were not ticked.
QByteArray journalText(const QList<QByteArray>& lines)
{
    QByteArray text = R"({"journal":1,"group":"Друзья","sender":"Shop","text":"Hi","flash":false,)"
                      R"("translit":true,"start":"2026-12-17T14:05:09","report":"r.csv"})"
                      "\n"
                      R"({"contacts":[[0,"79001"],[2,"79003"],[3,"79004"],[5,"79006"]]})"
                      "\n";
    // Lines are appended as given, so each must carry its own "\n"; a line left without one stands
    // for a write the program never finished.
    for (const QByteArray& line : lines)
        text += line;
    return text;
}

}  // namespace

// Each private slot is a test QTest runs in turn; a slot with the _data suffix supplies the rows
// for the slot of the same name.
class RunReportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void field_data();
    void field();
    void reportFile_headerAndContactLines();
    void reportName_takenName_getsSuffix();
    void reportName_longGroup_fitsTheNameLimit();
    void reportFolderIsAFile_failureNamesPathAndReason();
    void journal_readBack_data();
    void journal_readBack();
    void unfinishedJournal_foundOnlyForItsGroupAndOnlyOnce();
    void unfinishedJournal_underWayOrNotAFile_passedOver();
    void resumeCheck_data();
    void resumeCheck();
    void completeReport_addsTheMissingLinesOnce();
};

// Rows for csvreport::field. A value is quoted when it holds ';', '"', LF or CR, with inner quotes
// doubled. A comma stays bare because the separator is a semicolon. A leading '=', '+', '-', '@'
// or tab gets an apostrophe in front so a spreadsheet does not read a formula.
void RunReportTest::field_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");

    QTest::newRow("plain") << "Иван Петров"
                           << "Иван Петров";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("separator") << "a;b"
                               << "\"a;b\"";
    QTest::newRow("quotes doubled") << "say \"hi\""
                                    << "\"say \"\"hi\"\"\"";
    QTest::newRow("line feed") << "one\ntwo"
                               << "\"one\ntwo\"";
    QTest::newRow("CR LF") << "one\r\ntwo"
                           << "\"one\r\ntwo\"";
    QTest::newRow("comma stays bare") << "a,b"
                                      << "a,b";
    // The guard comes before the quoting: «=HYPERLINK("x")» becomes «'=HYPERLINK(""x"")», which is
    // then wrapped in quotes because it holds quotes.
    QTest::newRow("formula =") << "=HYPERLINK(\"x\")"
                               << "\"'=HYPERLINK(\"\"x\"\")\"";
    QTest::newRow("phone with +") << "+79001234567"
                                  << "'+79001234567";
    QTest::newRow("minus") << "-1"
                           << "'-1";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    QTest::newRow("tab first") << "\t=1"
                               << "'\t=1";
    // Both rules apply here: «=1;2» gets the apostrophe, and the semicolon then makes the whole of
    // «'=1;2» quoted.
    QTest::newRow("guard and quoting") << "=1;2"
                                       << "\"'=1;2\"";
    QTest::newRow("formula sign later") << "a=b"
                                        << "a=b";
}

void RunReportTest::field()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(csvreport::field(text), field);
}

// Writes a report with two contacts and compares its bytes exactly. The header holds a UTF-8 BOM,
// five lines for the run and then the column names, all ending in CR LF. The file's row number is
// the given index plus one, so index 0 is written as 1 and index 4 as 5.
void RunReportTest::reportFile_headerAndContactLines()
{
    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    const QDateTime start(QDate(2026, 12, 17), QTime(14, 5, 9));
    RunReport report(reports, QStringLiteral("Клиенты"), kMessage, start);
    // The phone «+79001» and the name «=Иван» are both written with the apostrophe guard; Sent
    // appears as «Отправлено».
    report.contact(start, 0, QStringLiteral("+79001"), QStringLiteral("=Иван"), ContactOutcome::Sent,
                   QStringLiteral("Сообщение успешно отправлено"), kMessage);
    // oneLine turns CR LF, LF and U+2028 each into one space, giving «Ошибка: номер не тот !».
    // Refused appears as «Ошибка». A message of 161 Latin letters with both flags off is reported
    // as «Латиница» in 2 parts.
    report.contact(start, 4, QStringLiteral("79005"), QString(), ContactOutcome::Refused,
                   csvreport::oneLine(QStringLiteral("Ошибка:\r\nномер\nне тот\u2028!")),
                   RunMessage{{}, QString(161, QLatin1Char('a')), false, false});
    // The report is closed before its file is opened for reading.
    report.close();

    // The file name is the start time in a colon-free form plus the group: «2026-12-17 14-05-09
    // Клиенты.csv».
    QCOMPARE(report.path(), reports + QStringLiteral("2026-12-17 14-05-09 Клиенты.csv"));
    QVERIFY(report.failureText().isEmpty());
    QFile file(report.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "Группа;Клиенты\r\n"
        "Отправитель;Shop\r\n"
        "Текст сообщения;\"Привет;\r\n\"\"все\"\"\"\r\n"
        "Flash;да\r\n"
        "Translit;нет\r\n"
        "Время;Строка;Телефон;Имя;Статус;Ответ шлюза;Тип сообщения;Частей\r\n"
        "2026-12-17 14:05:09;1;'+79001;'=Иван;Отправлено;Сообщение успешно отправлено;"
        "Flash, Unicode;1\r\n"
        "2026-12-17 14:05:09;5;79005;;Ошибка;Ошибка: номер не тот !;Латиница;2\r\n";
    QCOMPARE(file.readAll(), expected);
}

// A name counts as taken when either the report or a journal with that base name exists. Here the
// plain name is held by a .csv and « (2)» by a .journal, so the report takes « (3)».
void RunReportTest::reportName_takenName_getsSuffix()
{
    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    const QDateTime start(QDate(2026, 12, 17), QTime(14, 5, 9));
    folder.write(QStringLiteral("Reports/2026-12-17 14-05-09 Клиенты.csv"), "kept");
    // A journal left alone holds its name too.
    folder.write(QStringLiteral("Reports/2026-12-17 14-05-09 Клиенты (2).journal"), "kept");

    RunReport report(reports, QStringLiteral("Клиенты"), kMessage, start);

    QCOMPARE(report.path(), reports + QStringLiteral("2026-12-17 14-05-09 Клиенты (3).csv"));
    // The file already holding the plain name is left as it was.
    QCOMPARE(folder.read(QStringLiteral("Reports/2026-12-17 14-05-09 Клиенты.csv")), QByteArray("kept"));
}

// The prefix «2026-12-17 14-05-09 » is 20 bytes and «.journal» is 8, so 240 + 28 = 268 bytes would
// pass the 255-byte name limit. The group part must therefore be cut.
void RunReportTest::reportName_longGroup_fitsTheNameLimit()
{
    // 120 «Д» are 240 bytes: a legal group file name, too long with the time before it.
    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    const QString group = QStringLiteral("Д").repeated(120);
    const QDateTime start(QDate(2026, 12, 17), QTime(14, 5, 9));
    // Both reports share one start and group, so the second must take a suffix while still
    // fitting.
    RunReport first(reports, group, kMessage, start);
    RunReport second(reports, group, kMessage, start);
    for (const RunReport* report : {&first, &second}) {
        QVERIFY2(!report->file().failed(), qPrintable(report->failureText()));
        QVERIFY(report->baseName().startsWith(QStringLiteral("2026-12-17 14-05-09 ДДД")));
        const QByteArray journal = (report->baseName() + QStringLiteral(".journal")).toUtf8();
        // A journal name of 254 bytes is allowed as well as 255: a two-byte «Д» cannot be split,
        // so the cut may land one byte short.
        QVERIFY2(journal.size() <= 255 && journal.size() >= 254, journal.constData());
        // Its journal can be made beside it.
        RunJournalState run;
        run.group = group;
        run.contacts = {{0, QStringLiteral("79001")}};
        // The journal's path comes from the report's base name, so it sits beside the report.
        RunJournal written(journalPath(reports + report->baseName()), run);
        QVERIFY(!written.failed());
    }
    // The suffix is kept at the end after the cut group part, so the second base name still ends
    // in «Д (2)».
    QVERIFY(second.baseName().endsWith(QStringLiteral("Д (2)")));
    // Two reports and two journals are expected.
    QCOMPARE(QDir(reports).entryList(QDir::Files).size(), 4);
    // The journal keeps the whole name: its run is found for the group.
    QVERIFY(UnfinishedJournal::find(reports, group));
}

// «Reports» is made a plain file, so the report cannot be created.
void RunReportTest::reportFolderIsAFile_failureNamesPathAndReason()
{
    ProgramFolder folder;
    folder.write(QStringLiteral("Reports"), "not a folder");
    const QString reports = folder.path() + QStringLiteral("Reports/");
    RunReport report(reports, QStringLiteral("Клиенты"), kMessage, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    // Reporting a contact after the failure is still called; the failure text stays the one from
    // the creation.
    report.contact(QDateTime::currentDateTime(), 0, QStringLiteral("1"), {}, ContactOutcome::Sent, {}, kMessage);

    // The failure text names the full report path and the reason «Это не папка.».
    QCOMPARE(report.failureText(),
             QStringLiteral("Отчёт о рассылке не записан: не удаётся создать файл \"%1\". "
                            "Это не папка.")
                 .arg(reports + QStringLiteral("2026-01-02 03-04-05 Клиенты.csv")));
}

// Rows for parseJournal and repeatPlan. «plan» is the rows a repeat sends to, in contact order.
// «leftOut» counts contacts whose send began without a usable verdict: they are not resent, since
// they may already have got the message.
void RunReportTest::journal_readBack_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("tailLost");  // the system went down after the last write
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<QList<int>>("plan");  // rows a repeat sends to
    QTest::addColumn<int>("leftOut");

    // With no sends, the plan is every listed contact.
    QTest::newRow("nothing sent yet") << journalText({}) << false << true << false << QList<int>{0, 2, 3, 5} << 0;
    // Row 0 has a verdict of sent. Row 2's send began without a verdict, so it is left out and
    // counted. Rows 3 and 5 remain.
    QTest::newRow("killed during the second request") << journalText({R"({"send":0,"phone":"79001"})"
                                                                      "\n",
                                                                      R"({"verdict":0,"outcome":"sent"})"
                                                                      "\n",
                                                                      R"({"send":2,"phone":"79003"})"
                                                                      "\n"})
                                                      << false << true << false << QList<int>{3, 5} << 1;
    // A refused row 0 goes back into the plan. Row 2 had no answer, so it may have been delivered:
    // it is left out. Row 3 was sent.
    QTest::newRow("refused and no answer") << journalText(
        {"{\"send\":0}\n", "{\"verdict\":0,\"outcome\":\"refused\"}\n", "{\"send\":2}\n",
         "{\"verdict\":2,\"outcome\":\"noanswer\"}\n", "{\"send\":3}\n", "{\"verdict\":3,\"outcome\":\"sent\"}\n"})
                                           << false << true << false << QList<int>{0, 5} << 1;
    // The verdict being written when the program ended is as good as none.
    QTest::newRow("last line cut short") << journalText({"{\"send\":0}\n", "{\"verdict\":0,\"outcome\":\"se"}) << false
                                         << true << false << QList<int>{2, 3, 5} << 1;
    // Row 1 is not among the contacts, row 7 has no send, and -1 is no row; all three lines are
    // ignored.
    QTest::newRow("rows not of the run passed over")
        << journalText({"{\"send\":1}\n", "{\"verdict\":7,\"outcome\":\"sent\"}\n", "{\"send\":-1}\n"}) << false << true
        << false << QList<int>{0, 2, 3, 5} << 0;
    // The end line sets «ended»; the plan is still worked out, leaving rows 2, 3 and 5.
    QTest::newRow("ended") << journalText(
        {"{\"send\":0}\n", "{\"verdict\":0,\"outcome\":\"sent\"}\n", "{\"end\":\"finished\"}\n"})
                           << false << true << true << QList<int>{2, 3, 5} << 0;
    // Sends may begin for the contacts before position 3 (rows 0, 2, 3) from the line
    // on. Same boot: the journal is whole, and only row 2's send began. After a power
    // cut its last lines may be lost: row 3 may have been sent as well.
    const QByteArray ahead =
        journalText({"{\"ahead\":3}\n", "{\"send\":0}\n", "{\"verdict\":0,\"outcome\":\"sent\"}\n", "{\"send\":2}\n"});
    // Without tailLost the journal is taken as whole: only row 2 began without a verdict, so the
    // plan is 3 and 5 with one left out.
    QTest::newRow("window, same boot") << ahead << false << true << false << QList<int>{3, 5} << 1;
    // With tailLost every contact inside the window of three lacking a verdict may have been sent.
    // Rows 2 and 3 are left out, which leaves only row 5.
    QTest::newRow("window, power cut") << ahead << true << true << false << QList<int>{5} << 2;
    // With no «ahead» line there is no window, so a lost tail leaves nothing out.
    QTest::newRow("power cut before any window")
        << journalText({}) << true << true << false << QList<int>{0, 2, 3, 5} << 0;
    // Five bytes cut from the end break the contacts line, and the journal is unreadable.
    QTest::newRow("contacts line cut short")
        << journalText({}).left(journalText({}).size() - 5) << false << false << false << QList<int>{} << 0;
    QTest::newRow("empty") << QByteArray() << false << false << false << QList<int>{} << 0;
    // A row listed twice makes the contacts ambiguous, so the whole journal is rejected.
    QTest::newRow("a row twice in the contacts")
        << QByteArray("{\"journal\":1}\n{\"contacts\":[[1,\"a\"],[1,\"b\"]]}\n") << false << false << false
        << QList<int>{} << 0;
}

void RunReportTest::journal_readBack()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, tailLost);
    QFETCH(bool, readable);
    QFETCH(bool, ended);
    QFETCH(QList<int>, plan);
    QFETCH(int, leftOut);

    // tailLost tells the parser that lines written last may have been lost.
    const std::optional<RunJournalState> state = parseJournal(text, tailLost);
    QCOMPARE(state.has_value(), readable);
    // An unreadable journal has no fields to check.
    if (!state)
        return;
    QCOMPARE(state->group, QStringLiteral("Друзья"));
    QCOMPARE(state->message.translit, true);
    QCOMPARE(state->start, QDateTime(QDate(2026, 12, 17), QTime(14, 5, 9)));
    QCOMPARE(state->ended, ended);
    const RepeatPlan repeat = repeatPlan(*state);
    QList<int> rows;
    for (const JournalContact& c : repeat.contacts)
        rows.append(c.row);
    QCOMPARE(rows, plan);
    QCOMPARE(repeat.leftOut, leftOut);
}

// Two journals exist for «Друзья»; the later one has an end line, so only the earlier one is
// offered. No group «Клиенты» has any journal at all.
void RunReportTest::unfinishedJournal_foundOnlyForItsGroupAndOnlyOnce()
{
    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    folder.write(QStringLiteral("Reports/2026-12-17 14-05-09 Друзья.journal"), journalText({"{\"send\":0}\n"}));
    folder.write(QStringLiteral("Reports/2026-12-18 10-00-00 Друзья.journal"),
                 journalText({"{\"end\":\"finished\"}\n"}));

    QVERIFY(!UnfinishedJournal::find(reports, QStringLiteral("Клиенты")));
    std::unique_ptr<UnfinishedJournal> found = UnfinishedJournal::find(reports, QStringLiteral("Друзья"));
    QVERIFY(found);
    QCOMPARE(found->path(), reports + QStringLiteral("2026-12-17 14-05-09 Друзья.journal"));
    // «started» holds the rows whose send line was read, here row 0.
    QCOMPARE(found->state().started, QSet<int>{0});
    // After close the journal reads back as ended and keeps its started rows. That is why find
    // passes it over afterwards.
    QVERIFY(found->close());
    found.reset();
    // Closed, it is never offered again; what it said stays readable.
    QVERIFY(!UnfinishedJournal::find(reports, QStringLiteral("Друзья")));
    const auto state = parseJournal(folder.read(QStringLiteral("Reports/2026-12-17 14-05-09 Друзья.journal")));
    QVERIFY(state && state->ended && state->started == QSet<int>{0});
}

// A FIFO named like a journal must be skipped without opening it for reading, or the test would
// hang. A journal still held by a live RunJournal must be skipped as well.
void RunReportTest::unfinishedJournal_underWayOrNotAFile_passedOver()
{
    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    // The folder is made by hand because mkfifo does not create parent folders.
    QDir().mkpath(reports);
    // A FIFO bearing a journal's name would block a reader for good.
    QCOMPARE(
        ::mkfifo(QFile::encodeName(reports + QStringLiteral("2026-12-19 00-00-00 Друзья.journal")).constData(), 0600),
        0);
    RunJournalState run;
    run.group = QStringLiteral("Друзья");
    run.message = kMessage;
    run.start = QDateTime::currentDateTime();
    run.contacts = {{0, QStringLiteral("79001")}};
    {
        // A run under way (here or in another copy of the program) holds its journal.
        RunJournal underWay(reports + QStringLiteral("2026-12-18 00-00-00 Друзья.journal"), run);
        // Beginning a send writes the «ahead» window line and then the send line.
        underWay.sendStarting(0, QStringLiteral("79001"));
        // While «underWay» exists its journal is held and not offered.
        QVERIFY(!UnfinishedJournal::find(reports, QStringLiteral("Друзья")));
    }
    // The window of contacts that may get a request comes before the first send line.
    const QList<QByteArray> lines =
        folder.read(QStringLiteral("Reports/2026-12-18 00-00-00 Друзья.journal")).split('\n');
    QCOMPARE(lines.mid(2), (QList<QByteArray>{"{\"ahead\":1}", "{\"phone\":\"79001\",\"send\":0}", ""}));
    // Once its writer is gone without an end line, it is a run to continue.
    std::unique_ptr<UnfinishedJournal> found = UnfinishedJournal::find(reports, QStringLiteral("Друзья"));
    QVERIFY(found);
    // The message text, with its CR LF and quotes, is read back whole.
    QCOMPARE(found->state().message.text, kMessage.text);
    QCOMPARE(found->state().started, QSet<int>{0});
}

// Rows for checkResume against the group as it is now. Each recipient holds a row, a phone,
// whether it is ticked and a name. In the journal used, row 0 was sent. Rows 1 and 4 are unticked
// and not in the run.
void RunReportTest::resumeCheck_data()
{
    QTest::addColumn<QList<MailingRecipient>>("groupNow");
    QTest::addColumn<QList<int>>("rows");  // the rows it would send to
    QTest::addColumn<int>("unticked");
    QTest::addColumn<QString>("mismatch");

    const QList<MailingRecipient> same{{0, "79001", true, {}}, {1, "x", false, {}}, {2, "79003", true, {}},
                                       {3, "79004", true, {}}, {4, "y", false, {}}, {5, "79006", true, {}}};
    // An unchanged group gives the run's rows minus row 0, which was sent.
    QTest::newRow("same") << same << QList<int>{2, 3, 5} << 0 << "";
    QList<MailingRecipient> sentChanged = same;
    sentChanged[0].phone = QStringLiteral("79999");
    // Row 0 was sent: it is not sent again, so its change does not matter.
    QTest::newRow("a sent contact changed") << sentChanged << QList<int>{2, 3, 5} << 0 << "";
    QList<MailingRecipient> shifted = same;
    shifted.removeAt(1);
    // Deleting row 1 shifts the rows up, so row 2 now holds 79004 where the run had 79003. The
    // message numbers rows from 1, so it says «строке 3».
    QTest::newRow("a row deleted above") << shifted << QList<int>{} << 0
                                         << "в строке 3 теперь номер 79004, а в рассылке был 79003";
    // Only rows 0–3 remain, so row 5 is missing; the message calls it «строки 6».
    QTest::newRow("rows gone") << same.mid(0, 4) << QList<int>{2, 3} << 0 << "в группе больше нет строки 6";
    // The ticks as they are now choose; a contact unticked since is left out and counted,
    // whatever its row holds now.
    QList<MailingRecipient> unticked = same;
    unticked[3].ticked = false;
    unticked[5].ticked = false;
    unticked[5].phone = QStringLiteral("79999");
    // Rows 3 and 5 were unticked since the run. Row 5's new phone raises no mismatch, because
    // unticked rows are not compared. Only row 2 is planned, and 2 are counted as unticked.
    QTest::newRow("unticked since") << unticked << QList<int>{2} << 2 << "";
    QList<MailingRecipient> tickedSince = same;
    tickedSince[1].ticked = true;
    // Row 1 is ticked now but was not in the run, so it is not added.
    QTest::newRow("ticked since: not in that run") << tickedSince << QList<int>{2, 3, 5} << 0 << "";
}

void RunReportTest::resumeCheck()
{
    QFETCH(QList<MailingRecipient>, groupNow);
    QFETCH(QList<int>, rows);
    QFETCH(int, unticked);
    QFETCH(QString, mismatch);
    const std::optional<RunJournalState> state =
        parseJournal(journalText({"{\"send\":0}\n", "{\"verdict\":0,\"outcome\":\"sent\"}\n"}));
    QVERIFY(state);
    // check.plan is only meaningful when the mismatch is empty.
    const ResumeCheck check = checkResume(*state, groupNow);
    QCOMPARE(check.mismatch, mismatch);
    // With a mismatch no plan is compared.
    if (!mismatch.isEmpty())
        return;
    QList<int> planned;
    for (const JournalContact& c : check.plan.contacts)
        planned.append(c.row);
    QCOMPARE(planned, rows);
    QCOMPARE(check.unticked, unticked);
}

// After a crash the report gets a line for each contact whose send began that it lacks:
// a verdict the journal holds, or «Без ответа»; a line cut short stays on its own line,
// and a second look adds nothing.
void RunReportTest::completeReport_addsTheMissingLinesOnce()
{
    ProgramFolder folder;
    const QString reports = folder.path() + QStringLiteral("Reports/");
    const QDateTime start(QDate(2026, 12, 17), QTime(14, 5, 9));
    QString path;
    {
        // The report object ends with its scope, so its row 0 line is in the file before the cut
        // line is added.
        RunReport report(reports, QStringLiteral("Друзья"), kMessage, start);
        report.contact(start, 0, QStringLiteral("79001"), QStringLiteral("Иван"), ContactOutcome::Sent, {}, kMessage);
        path = report.path();
    }
    {
        QFile cut(path);
        QVERIFY(cut.open(QIODevice::Append));
        // A line with no CR LF stands for a report write stopped by a crash.
        cut.write("2026-12-17 14:05:10;4;790");
    }
    // Row 0 was sent and reported. Row 2's send has no verdict, so it becomes «Без ответа». Row 3
    // was refused, which gives «Ошибка».
    std::optional<RunJournalState> state =
        parseJournal(journalText({"{\"send\":0}\n", "{\"verdict\":0,\"outcome\":\"sent\"}\n", "{\"send\":2}\n",
                                  "{\"send\":3}\n", "{\"verdict\":3,\"outcome\":\"refused\"}\n"}));
    QVERIFY(state);
    // journalText names «r.csv», so the real report's file name is put in its place.
    state->report = QFileInfo(path).fileName();
    state->message = kMessage;
    // Row 2 now has the name «Пётр», and row 3's phone has changed to 79999.
    const QList<MailingRecipient> groupNow{
        {0, "79001", true, {}}, {1, "x", true, {}}, {2, "79003", true, QStringLiteral("Пётр")}, {3, "79999", true, {}}};

    const ReportNote note = completeReport(reports, *state, groupNow);
    QCOMPARE(note.path, path);
    QCOMPARE(note.failure, QString());
    const QString text = QString::fromUtf8(folder.read(path.mid(folder.path().size())));
    // CR LF is written after the cut line before the new lines, so it is not merged with them.
    QVERIFY2(text.contains(QStringLiteral("\r\n2026-12-17 14:05:10;4;790\r\n")), qPrintable(text));
    // Row index 2 is written as file row 3, with the name taken from the group now and an empty
    // gateway answer.
    QVERIFY(text.contains(QStringLiteral(";3;79003;Пётр;Без ответа;;Flash, Unicode;1\r\n")));
    // Row 3's phone is another now: the line goes without a name.
    QVERIFY(text.endsWith(QStringLiteral(";4;79004;;Ошибка;;Flash, Unicode;1\r\n")));
    // Row 0 was already in the report and is not added again.
    QCOMPARE(text.count(QStringLiteral(";79001;")), 1);
    // reportedRows reads back which run rows the report holds, and whether its last line ends in
    // CR LF.
    const std::optional<ReportedRows> rows = reportedRows(text.toUtf8());
    QVERIFY(rows);
    QCOMPARE(rows->rows, (QSet<int>{0, 2, 3}));
    QVERIFY(rows->endsWhole);

    // A second pass finds every begun row reported and leaves the text byte for byte the same.
    QVERIFY(completeReport(reports, *state, groupNow).failure.isEmpty());
    QCOMPARE(QString::fromUtf8(folder.read(path.mid(folder.path().size()))), text);

    // A report removed since is made again with the lines due; a name that leads out of
    // the folder is not followed.
    QVERIFY(QFile::remove(path));
    // The rebuilt report holds lines for rows 0, 2 and 3 again, row 0 from its verdict in the
    // journal.
    QVERIFY(completeReport(reports, *state, groupNow).failure.isEmpty());
    QCOMPARE(reportedRows(folder.read(path.mid(folder.path().size())))->rows, (QSet<int>{0, 2, 3}));
    state->report = QStringLiteral("../Settings.ini");
    // A report name that leaves the folder is treated as no name at all, and nothing is written
    // outside.
    QCOMPARE(completeReport(reports, *state, groupNow).failure, QStringLiteral("в журнале нет имени отчёта."));
    QVERIFY(!folder.exists(QStringLiteral("Settings.ini")));
}

// The test runs without a GUI application. The .moc include gives moc's output for the Q_OBJECT
// class declared in this .cpp file.
QTEST_GUILESS_MAIN(RunReportTest)
#include "runreport_test.moc"
