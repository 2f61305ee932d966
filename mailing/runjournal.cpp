#include "mailing/runjournal.h"

#include "base/fileio.h"
#include "base/platform.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

constexpr int kFormat = 1;

QByteArray jsonLine(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

// The journal's word for each verdict, written and read back by this one table. Only a
// judged contact gets a verdict line: the other outcomes have no word.
struct OutcomeWord {
    ContactOutcome outcome;
    QLatin1StringView word;
};
constexpr OutcomeWord kOutcomeWords[] = {
    {ContactOutcome::Sent, QLatin1StringView("sent")},
    {ContactOutcome::Refused, QLatin1StringView("refused")},
    {ContactOutcome::NoAnswer, QLatin1StringView("noanswer")},
    {ContactOutcome::NotSent, QLatin1StringView("notsent")},
    {ContactOutcome::Duplicate, QLatin1StringView("duplicate")},
    {ContactOutcome::StopListed, QLatin1StringView("stopped")},
};

QString outcomeName(ContactOutcome outcome)
{
    for (const OutcomeWord& w : kOutcomeWords) {
        if (w.outcome == outcome)
            return w.word;
    }
    return {};
}

std::optional<ContactOutcome> outcomeOf(const QString& name)
{
    for (const OutcomeWord& w : kOutcomeWords) {
        if (w.word == name)
            return w.outcome;
    }
    return std::nullopt;
}

// One whole line as an object; nullopt for a line cut short or not ours.
std::optional<QJsonObject> objectOf(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

bool rowOf(const QJsonValue& value, int& row)
{
    const double d = value.toDouble(-1);
    if (!value.isDouble() || d < 0 || d > 1e9 || d != double(int(d)))
        return false;
    row = int(d);
    return true;
}

// Whether the system went down after the file was last written: its last lines may
// then never have reached the disk. In doubt, yes.
bool writtenBeforeBoot(int fd)
{
    platform::FileInfo info;
    if (platform::stat(fd, info) != 0)
        return true;
    const std::optional<qint64> boot = platform::bootTime();
    return !boot || info.modifiedSeconds < *boot;
}

// Whether the file's last line is the end line, read from its tail alone: the journals
// of finished runs pile up, and each opening of the dialog looks at every one.
bool endsFinished(int fd)
{
    const qint64 size = platform::seekToEnd(fd);
    if (size <= 0)
        return false;
    char tail[128];
    const qint64 from = std::max<qint64>(0, size - qint64(sizeof tail));
    const qint64 got = platform::readAt(fd, tail, size - from, from);
    if (got <= 0)
        return false;
    const QByteArray bytes(tail, got);
    if (!bytes.endsWith('\n'))
        return false;
    const qsizetype start = bytes.lastIndexOf('\n', bytes.size() - 2) + 1;
    const std::optional<QJsonObject> last = objectOf(bytes.mid(start));
    return last && last->contains(QStringLiteral("end"));
}

}  // namespace

namespace {

// What the run was, from the journal's first two lines; false when they are not the
// journal's or its contacts are not a list of distinct rows with their phones.
bool readRun(const QJsonObject& head, const QJsonObject& list, RunJournalState& state)
{
    if (head.value(QStringLiteral("journal")).toInt() != kFormat || !list.value(QStringLiteral("contacts")).isArray())
        return false;
    state.group = head.value(QStringLiteral("group")).toString();
    state.message.sender = head.value(QStringLiteral("sender")).toString();
    state.message.text = head.value(QStringLiteral("text")).toString();
    state.message.flash = head.value(QStringLiteral("flash")).toBool();
    state.message.translit = head.value(QStringLiteral("translit")).toBool();
    state.start = QDateTime::fromString(head.value(QStringLiteral("start")).toString(), Qt::ISODate);
    state.report = head.value(QStringLiteral("report")).toString();
    QSet<int> rows;
    for (const auto& v : list.value(QStringLiteral("contacts")).toArray()) {
        const QJsonArray pair = v.toArray();
        JournalContact c;
        if (pair.size() != 2 || !rowOf(pair[0], c.row) || !pair[1].isString() || rows.contains(c.row))
            return false;
        c.phone = pair[1].toString();
        rows.insert(c.row);
        state.contacts.append(c);
    }
    return true;
}

// One line of the run's course: how far requests may have gone (`ahead`), a send
// begun, a verdict, the run over, the offer ended. Rows not of the run are passed over.
void readCourseLine(const QJsonObject& o, const QSet<int>& rows, RunJournalState& state, int& ahead)
{
    int row = 0;
    if (rowOf(o.value(QStringLiteral("ahead")), row)) {
        ahead = std::max(ahead, row);
    } else if (o.contains(QStringLiteral("end"))) {
        state.ended = true;
    } else if (o.contains(QStringLiteral("over"))) {
        state.over = true;
    } else if (o.value(QStringLiteral("rename")).isString()) {
        state.group = o.value(QStringLiteral("rename")).toString();  // the group renamed in the program
    } else if (rowOf(o.value(QStringLiteral("send")), row) && rows.contains(row)) {
        state.started.insert(row);
        const int parts = o.value(QStringLiteral("parts")).toInt();
        if (o.value(QStringLiteral("type")).isString() && parts > 0)
            state.sentAs.insert(row, {o.value(QStringLiteral("type")).toString(), parts});
    } else if (rowOf(o.value(QStringLiteral("verdict")), row) && rows.contains(row)) {
        if (const auto outcome = outcomeOf(o.value(QStringLiteral("outcome")).toString()))
            state.verdicts.insert(row, *outcome);
    }
}

}  // namespace

std::optional<RunJournalState> parseJournal(const QByteArray& bytes, bool tailMayBeLost)
{
    const QList<QByteArray> lines = bytes.split('\n');
    // The last piece is whole only when the text ends with a line feed (it is then empty).
    if (lines.size() < 3)
        return std::nullopt;
    const std::optional<QJsonObject> head = objectOf(lines[0]);
    const std::optional<QJsonObject> list = objectOf(lines[1]);
    RunJournalState state;
    if (!head || !list || !readRun(*head, *list, state))
        return std::nullopt;

    QSet<int> rows;
    for (const JournalContact& c : state.contacts)
        rows.insert(c.row);
    int ahead = 0;
    for (qsizetype i = 2; i + 1 < lines.size(); ++i) {
        if (const std::optional<QJsonObject> o = objectOf(lines[i]))
            readCourseLine(*o, rows, state, ahead);
    }
    if (tailMayBeLost) {
        for (qsizetype i = 0; i < std::min<qsizetype>(ahead, state.contacts.size()); ++i) {
            if (!state.verdicts.contains(state.contacts[i].row))
                state.started.insert(state.contacts[i].row);
        }
    }
    return state;
}

QList<JournalContact> inDoubt(const RunJournalState& state)
{
    QList<JournalContact> doubt;
    for (const JournalContact& c : state.contacts) {
        const auto verdict = state.verdicts.constFind(c.row);
        if (verdict == state.verdicts.cend() ? state.started.contains(c.row) : *verdict == ContactOutcome::NoAnswer)
            doubt.append(c);
    }
    return doubt;
}

RepeatPlan repeatPlan(const RunJournalState& state)
{
    RepeatPlan plan;
    for (const JournalContact& c : state.contacts) {
        const auto verdict = state.verdicts.constFind(c.row);
        if (verdict == state.verdicts.cend()) {
            if (state.started.contains(c.row))
                ++plan.leftOut;
            else
                plan.contacts.append(c);
        } else if (*verdict == ContactOutcome::Refused || *verdict == ContactOutcome::NotSent) {
            plan.contacts.append(c);
        } else if (*verdict == ContactOutcome::NoAnswer) {
            ++plan.leftOut;
        }
    }
    return plan;
}

RunJournal::RunJournal(const QString& path, const RunJournalState& run)
{
    if (path.isEmpty() || !m_file.create(path))
        return;
    // Held until the file is closed, also when the program is killed: the system lets
    // go of it with the process.
    platform::tryLock(m_file.handle());
    QJsonObject head{{QStringLiteral("journal"), kFormat},
                     {QStringLiteral("group"), run.group},
                     {QStringLiteral("sender"), run.message.sender},
                     {QStringLiteral("text"), run.message.text},
                     {QStringLiteral("flash"), run.message.flash},
                     {QStringLiteral("translit"), run.message.translit},
                     {QStringLiteral("start"), run.start.toString(Qt::ISODate)},
                     {QStringLiteral("report"), run.report}};
    QJsonArray contacts;
    for (const JournalContact& c : run.contacts) {
        m_index.insert(c.row, int(m_index.size()));
        contacts.append(QJsonArray{c.row, c.phone});
    }
    write(jsonLine(head) + jsonLine(QJsonObject{{QStringLiteral("contacts"), contacts}}), LineFile::Sync::Now);
}

RunJournal::~RunJournal() = default;

bool RunJournal::sendStarting(int row, const QString& phone, const SentAs& as)
{
    if (!m_file.isOpen())
        return !m_file.failed();  // a journal without a path

    const int at = m_index.value(row, -1);
    if (at < 0 || at >= m_ahead) {
        // The next window: as many contacts as the run got through in about a second
        // so far, so that the disk is waited for about once a second, and a power cut
        // leaves about a second of contacts in doubt.
        int window = 1;
        if (m_sinceAhead.isValid()) {
            const qint64 ms = std::max<qint64>(1, m_sinceAhead.elapsed());
            window = int(std::clamp<qint64>(m_sendsSinceAhead * 1000 / ms, 1, 1000));
        }
        m_ahead = std::max(at, 0) + window;
        if (!write(jsonLine(QJsonObject{{QStringLiteral("ahead"), m_ahead}}), LineFile::Sync::Now))
            return false;
        m_sinceAhead.start();
        m_sendsSinceAhead = 0;
    }
    ++m_sendsSinceAhead;
    // A row outside the run's list is no contact a window covers: its line goes to the
    // disk at once.
    QJsonObject line{{QStringLiteral("send"), row}, {QStringLiteral("phone"), phone}};
    if (as.parts > 0) {
        line.insert(QStringLiteral("type"), as.type);
        line.insert(QStringLiteral("parts"), as.parts);
    }
    return write(jsonLine(line), at < 0 ? LineFile::Sync::Now : LineFile::Sync::Soon);
}

void RunJournal::judged(int row, ContactOutcome outcome)
{
    write(jsonLine(QJsonObject{{QStringLiteral("verdict"), row}, {QStringLiteral("outcome"), outcomeName(outcome)}}),
          LineFile::Sync::Soon);
}

void RunJournal::over() { write(jsonLine(QJsonObject{{QStringLiteral("over"), true}}), LineFile::Sync::Now); }

void RunJournal::end()
{
    write(jsonLine(QJsonObject{{QStringLiteral("end"), QStringLiteral("finished")}}), LineFile::Sync::Now);
    m_file.close();
}

bool RunJournal::write(const QByteArray& line, LineFile::Sync sync)
{
    // After a failure the file keeps what it holds: the marks of every send that began
    // are in it, and a resume offers only contacts whose requests never left.
    return m_file.isOpen() && m_file.append(line, sync);
}

std::vector<std::unique_ptr<UnfinishedJournal>> UnfinishedJournal::all(const QString& folder,
                                                                       QList<RunJournalState>* held)
{
    std::vector<std::unique_ptr<UnfinishedJournal>> found;
    QStringList names = QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files);
    // Named by their start: the newest first.
    std::sort(names.begin(), names.end(), std::greater<>());
    for (const QString& name : names) {
        const QString path = folder + name;
        if (!fileio::isRegular(path))
            continue;
        std::unique_ptr<UnfinishedJournal> journal(new UnfinishedJournal);
        if (!journal->m_file.openForAppend(path))
            continue;
        const int fd = journal->m_file.handle();
        if (endsFinished(fd))
            continue;
        const bool taken = platform::tryLock(fd) == 0;
        std::optional<QByteArray> bytes;
        try {
            bytes = fileio::read(path);
        } catch (const std::exception&) {}
        std::optional<RunJournalState> state =
            bytes ? parseJournal(*bytes, taken && writtenBeforeBoot(fd)) : std::nullopt;
        if (!state || state->ended)
            continue;
        if (!taken) {
            // Another copy's run under way, or its offer on screen: read, never taken.
            if (held)
                held->append(std::move(*state));
            continue;
        }
        journal->m_state = std::move(*state);
        found.push_back(std::move(journal));
    }
    return found;
}

std::unique_ptr<UnfinishedJournal> UnfinishedJournal::find(const QString& folder, const QString& group,
                                                           bool* heldElsewhere)
{
    QList<RunJournalState> held;
    std::vector<std::unique_ptr<UnfinishedJournal>> journals = all(folder, &held);
    if (heldElsewhere) {
        *heldElsewhere = std::any_of(held.cbegin(), held.cend(),
                                     [&group](const RunJournalState& state) { return state.group == group; });
    }
    for (auto& journal : journals) {
        if (journal->m_state.group == group)
            return std::move(journal);
    }
    return nullptr;
}

bool UnfinishedJournal::rename(const QString& group)
{
    // On a line of its own, as close() writes.
    const bool ok = m_file.append("\n" + jsonLine(QJsonObject{{QStringLiteral("rename"), group}}), LineFile::Sync::Now);
    if (ok)
        m_state.group = group;
    return ok;
}

int renameJournals(const QString& folder, const QString& from, const QString& to)
{
    int renamed = 0;
    for (const auto& journal : UnfinishedJournal::all(folder)) {
        if (journal->state().group == from && journal->rename(to))
            ++renamed;
    }
    return renamed;
}

UnfinishedJournal::~UnfinishedJournal() = default;

bool UnfinishedJournal::close()
{
    // A line cut short by the end of the program would swallow this one: it goes on a
    // line of its own.
    const bool ok = m_file.append("\n" + jsonLine(QJsonObject{{QStringLiteral("end"), QStringLiteral("closed")}}),
                                  LineFile::Sync::Now);
    m_file.close();
    return ok;
}
