/*
 * Keeps what the user deleted, whole group files and runs of contacts, in a private folder, beside
 * an index text file with one line per deletion. keepGroup moves a group's file in and
 * keepContacts streams the contacts into a file of their own, each adding its entry to the index.
 * entries() reads the index and drops entries past the age or count limit, along with files that
 * no entry names. contactsOf reads the contacts back, and update, groupRestored, groupRenamed,
 * forget and clear rewrite the index. A file and its index line are written and removed in a set
 * order, so that a failure between the two steps leaves something the next entries() call clears.
 */
#include "contacts/deletedstore.h"

#include "base/fileerror.h"
#include "base/fileio.h"
#include "base/inidocument.h"
#include "base/platform.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QtEndian>

#include <algorithm>

#include <cerrno>

namespace {

// The index's first line; readIndex treats a file that starts with anything else as no deletions
// at all.
const QByteArray kIndexHeader = QByteArrayLiteral("lunopochta-deleted 1");
const QByteArray kContactsMagic = QByteArrayLiteral("LPDC1");
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
// An index lists at most a few dozen lines; anything far larger is not ours.
constexpr qint64 kMaxIndexBytes = 1 << 20;

FileError errorFor(const QString& path, int error) { return FileError(QDir::toNativeSeparators(path), error); }

void removeQuietly(const QString& path) { platform::remove(fileio::nativeName(path)); }

// One index line: "<id> <G|C> <ms> <group, percent-encoded>", then any of "s=D" or "s=R"
// (the state), "b=<hash>", "a=<hash>" (hex), "f=<id>"; nullopt for anything else.
std::optional<DeletedStore::Entry> parseLine(const QByteArray& line)
{
    // trimmed() drops a trailing '\r' and blanks. The group name is percent-encoded, so it never
    // splits into several fields.
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.size() < 4 || (fields[1] != "G" && fields[1] != "C"))
        return std::nullopt;
    bool idOk = false;
    bool timeOk = false;
    DeletedStore::Entry e;
    e.id = fields[0].toULongLong(&idOk);
    e.deletedAtMs = fields[2].toLongLong(&timeOk);
    e.kind = fields[1] == "G" ? DeletedStore::Kind::Group : DeletedStore::Kind::Contacts;
    e.group = QUrl::fromPercentEncoding(fields[3]);
    // Id 0 is refused, since nextId never hands it out and `follows` uses 0 for "no group".
    if (!idOk || !timeOk || e.id == 0 || e.group.isEmpty())
        return std::nullopt;
    // Unknown fields are skipped, and a field that comes twice keeps its last value.
    for (qsizetype i = 4; i < fields.size(); ++i) {
        const QByteArray& f = fields[i];
        const QByteArray value = f.mid(2);
        if (f == "s=D")
            e.state = DeletedStore::State::Deleting;
        else if (f == "s=R")
            e.state = DeletedStore::State::Restoring;
        else if (f.startsWith("b="))
            e.before = QByteArray::fromHex(value);
        else if (f.startsWith("a="))
            e.after = QByteArray::fromHex(value);
        else if (f.startsWith("f="))
            e.follows = value.toULongLong();
        else if (f.startsWith("n="))
            e.restoredAs = QUrl::fromPercentEncoding(value);
    }
    return e;
}

// The inverse of parseLine: a group entry with id 7, time 1000 and group "A B" becomes "7 G 1000
// A%20B\n". An entry whose state is Kept writes no s= field.
QByteArray lineOf(const DeletedStore::Entry& e)
{
    QByteArray line = QByteArray::number(e.id) + ' ' + (e.kind == DeletedStore::Kind::Group ? "G" : "C") + ' '
        + QByteArray::number(e.deletedAtMs) + ' ' + QUrl::toPercentEncoding(e.group);
    if (e.state != DeletedStore::State::Kept)
        line += e.state == DeletedStore::State::Deleting ? " s=D" : " s=R";
    if (!e.before.isEmpty())
        line += " b=" + e.before.toHex();
    if (!e.after.isEmpty())
        line += " a=" + e.after.toHex();
    if (e.follows != 0)
        line += " f=" + QByteArray::number(e.follows);
    if (!e.restoredAs.isEmpty())
        line += " n=" + QUrl::toPercentEncoding(e.restoredAs);
    return line + '\n';
}

// The same fields in the same order as the neighbour lambda in writeContacts.
void readNeighbour(QDataStream& in, DeletedStore::Neighbour& n) { in >> n.present >> n.phone >> n.fio; }

// The contacts file in QDataStream's Qt 6.0 form, which contactsOf() reads, handed to
// the sink a piece at a time: half a million deleted rows make tens of megabytes, which
// are never held whole, and the stream's per-value calls would cost more than the disk.
class ContactsWriter {
public:
    // Only a reference to the sink is held, so the sink must outlive the writer.
    explicit ContactsWriter(const fileio::Sink& sink)
        : m_sink(sink)
    {
        // Room for a full piece plus a small value that lands past the threshold before the flush.
        m_piece.reserve(kPiece + 64);
    }

    void raw(QByteArrayView b) { append(b); }
    // One byte, 0 or 1, as QDataStream writes a bool.
    void boolean(bool b) { append(QByteArrayView(b ? "\1" : "\0", 1)); }
    void int64(qint64 v) { number(quint64(v)); }
    void bytes(const QByteArray& b)
    {
        // The stream's mark of a null array, kept so that both read back alike.
        number(b.isNull() ? quint32(0xffffffff) : quint32(b.size()));
        append(b);
    }
    // False once the sink refused a piece; nothing more is handed to it.
    bool ok() const { return m_ok; }
    // Hands what is held to the sink.
    void flush()
    {
        // After a refusal the piece is still cleared, so held memory stays below about a piece.
        if (m_ok && !m_piece.isEmpty())
            m_ok = m_sink(m_piece);
        m_piece.clear();
    }

private:
    static constexpr qsizetype kPiece = 1 << 20;

    template <typename T>
    void number(T v)
    {
        // Big-endian, the byte order QDataStream reads by default.
        const T big = qToBigEndian(v);
        append(QByteArrayView(reinterpret_cast<const char*>(&big), sizeof big));
    }
    void append(QByteArrayView b)
    {
        m_piece.append(b);
        if (m_piece.size() >= kPiece)
            flush();
    }

    const fileio::Sink& m_sink;
    QByteArray m_piece;
    bool m_ok = true;
};

// Layout: the magic, the run count, then for each run its before and after neighbours, the contact
// count, and each contact's phone, fio and checked. The loop stops at the first refused piece.
void writeContacts(const fileio::Sink& sink, qsizetype runCount, const DeletedStore::RunAt& runAt)
{
    ContactsWriter out(sink);
    out.raw(kContactsMagic);
    out.int64(runCount);
    const auto neighbour = [&out](const DeletedStore::Neighbour& n) {
        out.boolean(n.present);
        out.bytes(n.phone);
        out.bytes(n.fio);
    };
    for (qsizetype r = 0; r < runCount && out.ok(); ++r) {
        const DeletedStore::Run run = runAt(r);
        neighbour(run.before);
        neighbour(run.after);
        out.int64(run.contacts.size());
        for (const grouptext::Values& v : run.contacts) {
            out.bytes(v.phone);
            out.bytes(v.fio);
            out.boolean(v.checked);
        }
    }
    out.flush();
}

}  // namespace

// Moves a file without replacing its target. An EEXIST failure names the target and any other
// failure names the source.
void moveFileNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = fileio::nativeName(from);
    const QByteArray target = fileio::nativeName(to);
    if (platform::renameNoReplace(source, target) == 0)
        return;
    const int error = errno;
    if (error != EXDEV)
        throw errorFor(error == EEXIST ? to : from, error);
    // Another file system: a copy put in place atomically, then the original removed.
    if (fileio::exists(to))
        throw errorFor(to, EEXIST);
    const std::optional<QByteArray> bytes = fileio::read(from, fileio::kNoLimit, nullptr, fileio::Nul::Kept);
    if (!bytes)
        throw errorFor(from, ENOENT);
    fileio::saveAtomically(to, *bytes);
    // If the original can't be removed, the copy is removed, so the file doesn't stay in two
    // places.
    if (platform::remove(source) != 0) {
        const int unlinkError = errno;
        removeQuietly(to);
        throw errorFor(from, unlinkError);
    }
}

// Without a clock the current UTC time is used; ages in withinLimits are measured by this clock.
DeletedStore::DeletedStore(QString folder, Clock clock)
    : m_folder(std::move(folder))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{}

// Paths are joined by plain concatenation, so the folder must end with a separator.
QString DeletedStore::indexPath() const { return m_folder + QStringLiteral("index"); }

QString DeletedStore::contactsFile(quint64 id) const
{
    return m_folder + QString::number(id) + QStringLiteral(".contacts");
}

QString DeletedStore::groupFile(const Entry& entry) const
{
    return m_folder + QString::number(entry.id) + QStringLiteral(".dat");
}

void DeletedStore::ensureFolder() const
{
    // A folder that exists already is accepted.
    const QByteArray path = fileio::nativeName(m_folder);
    // Private: it holds what the user meant to be gone.
    if (platform::makePrivateFolder(path) != 0 && errno != EEXIST)
        throw errorFor(m_folder, errno);
}

QList<DeletedStore::Entry> DeletedStore::readIndex() const
{
    // No bytes read (no file, or none within the limit) gives an empty list.
    const std::optional<QByteArray> bytes = fileio::read(indexPath(), kMaxIndexBytes);
    QList<Entry> entries;
    if (!bytes)
        return entries;
    const QList<QByteArray> lines = bytes->split('\n');
    if (lines.isEmpty() || lines.constFirst().trimmed() != kIndexHeader)
        return entries;
    QSet<quint64> ids;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Lines that don't parse are skipped, among them the empty piece after the last '\n'. A
        // repeated id keeps its first line.
        if (const std::optional<Entry> e = parseLine(lines.at(i)); e && !ids.contains(e->id)) {
            ids.insert(e->id);
            entries.append(*e);
        }
    }
    return entries;
}

void DeletedStore::writeIndex(const QList<Entry>& entries) const
{
    // An empty index is removed rather than written with only its header; an index that is already
    // gone is no error.
    if (entries.isEmpty()) {
        if (platform::remove(fileio::nativeName(indexPath())) != 0 && errno != ENOENT)
            throw errorFor(indexPath(), errno);
        return;
    }
    ensureFolder();
    QByteArray text = kIndexHeader + '\n';
    for (const Entry& e : entries)
        text += lineOf(e);
    fileio::saveAtomically(indexPath(), text);
}

QList<DeletedStore::Entry> DeletedStore::withinLimits(QList<Entry> entries, QList<Entry>* dropped) const
{
    // Entries dated too far back or too far ahead are both dropped.
    const qint64 now = m_clock().toMSecsSinceEpoch();
    const qint64 maxAge = kMaxAgeDays * kDayMs;
    QList<Entry> kept;
    for (const Entry& e : entries) {
        // A date far ahead means a clock set back: its age can't be told, so it goes.
        if (now - e.deletedAtMs > maxAge || e.deletedAtMs - now > maxAge)
            dropped->append(e);
        else
            kept.append(e);
    }
    // New entries are appended at the end of the list, so takeFirst drops the earliest ones first.
    while (kept.size() > kMaxKept)
        dropped->append(kept.takeFirst());
    return kept;
}

void DeletedStore::removeFiles(const Entry& entry) const
{
    removeQuietly(entry.kind == Kind::Group ? groupFile(entry) : contactsFile(entry.id));
}

QList<DeletedStore::Entry> DeletedStore::entries() const
{
    QList<Entry> dropped;
    // Listing isn't read-only: dropped entries are written out of the index and their files
    // removed.
    QList<Entry> kept = withinLimits(readIndex(), &dropped);
    if (!dropped.isEmpty()) {
        try {
            writeIndex(kept);
        } catch (const FileError&) {
            // Tried again at the next listing; the files stay until the index lets go.
            return kept;
        }
        // Files go only after the index stopped naming them.
        for (const Entry& e : std::as_const(dropped))
            removeFiles(e);
    }
    // Files no deletion names (left by a failure between two steps) are not kept either.
    QSet<QString> named;
    for (const Entry& e : std::as_const(kept))
        named.insert(QFileInfo(e.kind == Kind::Group ? groupFile(e) : contactsFile(e.id)).fileName());
    // Only names this store makes are touched; the index and any other file stay.
    static const QRegularExpression ours(QStringLiteral("^[0-9]+\\.(dat|contacts)$"));
    const QStringList files = QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : files) {
        if (ours.match(name).hasMatch() && !named.contains(name))
            removeQuietly(m_folder + name);
    }
    return kept;
}

std::optional<DeletedStore::Entry> DeletedStore::last() const
{
    // The entry listed last, which is the one kept most recently.
    const QList<Entry> list = entries();
    if (list.isEmpty())
        return std::nullopt;
    return list.constLast();
}

// One past the largest id in the list: ids 3 and 5 give 6, and 7 if a 6.dat or 6.contacts file is
// still there.
quint64 DeletedStore::nextId(const QList<Entry>& entries) const
{
    quint64 id = 0;
    for (const Entry& e : entries)
        id = std::max(id, e.id);
    ++id;
    // Never a name a file bears already.
    while (fileio::exists(groupFile(Entry{id, Kind::Group, 0, {}, State::Kept, {}, {}, 0, {}}))
           || fileio::exists(contactsFile(id)))
        ++id;
    return id;
}

void DeletedStore::keepGroup(const QString& group, const QString& path) const
{
    ensureFolder();
    const QList<Entry> before = entries();
    const Entry entry{nextId(before), Kind::Group, m_clock().toMSecsSinceEpoch(), group, State::Kept, {}, {}, 0, {}};
    QList<Entry> dropped;
    QList<Entry> after = withinLimits(before + QList<Entry>{entry}, &dropped);
    // Contacts deleted from it go where it goes: back under the name it is restored as.
    for (Entry& e : after) {
        if (e.kind == Kind::Contacts && e.follows == 0 && e.group == group)
            e.follows = entry.id;
    }
    // The record first: a deletion is never without it.
    writeIndex(after);
    try {
        moveFileNoReplace(path, groupFile(entry));
    } catch (const FileError&) {
        try {
            writeIndex(before);
        } catch (const FileError&) {
            // The record names a file that isn't there: a restore of it says so.
        }
        // The move's error is passed on, not any error from the index rollback.
        throw;
    }
    // Files of dropped entries are removed only once the move has succeeded.
    for (const Entry& e : std::as_const(dropped))
        removeFiles(e);
}

quint64 DeletedStore::keepContacts(const QString& group, qsizetype runCount, const RunAt& runAt,
                                   const QByteArray& hashBefore, const QByteArray& hashAfter) const
{
    ensureFolder();
    const QList<Entry> before = entries();
    // A contacts entry starts in the Deleting state.
    const Entry entry{nextId(before),
                      Kind::Contacts,
                      m_clock().toMSecsSinceEpoch(),
                      group,
                      State::Deleting,
                      hashBefore,
                      hashAfter,
                      0,
                      {}};
    // The contacts file is saved before the index names it; if the index can't be written, the
    // file is removed again.
    fileio::saveStreamedAtomically(contactsFile(entry.id),
                                   [&](const fileio::Sink& sink) { writeContacts(sink, runCount, runAt); });
    QList<Entry> dropped;
    const QList<Entry> after = withinLimits(before + QList<Entry>{entry}, &dropped);
    try {
        writeIndex(after);
    } catch (const FileError&) {
        removeQuietly(contactsFile(entry.id));
        throw;
    }
    for (const Entry& e : std::as_const(dropped))
        removeFiles(e);
    return entry.id;
}

QList<DeletedStore::Run> DeletedStore::contactsOf(const Entry& entry) const
{
    const QString path = contactsFile(entry.id);
    const std::optional<QByteArray> bytes = fileio::read(path, fileio::kNoLimit, nullptr, fileio::Nul::Kept);
    if (!bytes)
        throw errorFor(path, ENOENT);
    const auto damaged = [&path] {
        return FileError(QDir::toNativeSeparators(path), QStringLiteral("Файл повреждён."));
    };
    // Without the magic the file isn't read at all.
    if (!bytes->startsWith(kContactsMagic))
        throw damaged();
    QDataStream in(*bytes);
    // The same stream version the writer's layout follows.
    in.setVersion(QDataStream::Qt_6_0);
    in.skipRawData(int(kContactsMagic.size()));
    qint64 runCount = 0;
    in >> runCount;
    QList<Run> runs;
    // The counts come from the file; the loops stop as soon as the stream fails.
    for (qint64 r = 0; r < runCount && in.status() == QDataStream::Ok; ++r) {
        Run run;
        readNeighbour(in, run.before);
        readNeighbour(in, run.after);
        qint64 count = 0;
        in >> count;
        for (qint64 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            grouptext::Values v;
            in >> v.phone >> v.fio >> v.checked;
            run.contacts.append(v);
        }
        runs.append(std::move(run));
    }
    // Bytes left over after the last run count as damage too.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        throw damaged();
    return runs;
}

// Replaces the entry with the same id. With no such id the index is not rewritten.
void DeletedStore::update(const Entry& entry) const
{
    QList<Entry> list = readIndex();
    bool found = false;
    for (Entry& e : list) {
        if (e.id == entry.id) {
            e = entry;
            found = true;
        }
    }
    if (found)
        writeIndex(list);
}

// Reads the index as it stands, with no age or count limits applied.
bool DeletedStore::holds(quint64 id) const
{
    const QList<Entry> list = readIndex();
    return std::any_of(list.cbegin(), list.cend(), [id](const Entry& e) { return e.id == id; });
}

// Removes the group's entry and points its contacts entries at the name it was restored as. The
// group file itself is not removed here.
void DeletedStore::groupRestored(const Entry& entry, const QString& name) const
{
    QList<Entry> list = readIndex();
    list.removeIf([&](const Entry& e) { return e.id == entry.id; });
    for (Entry& e : list) {
        if (e.kind == Kind::Contacts && e.follows == entry.id) {
            e.follows = 0;
            e.group = name;
        }
    }
    writeIndex(list);
}

// Only contacts entries that follow no kept group carry the group's name along.
void DeletedStore::groupRenamed(const QString& from, const QString& to) const
{
    QList<Entry> list = readIndex();
    bool changed = false;
    for (Entry& e : list) {
        if (e.kind == Kind::Contacts && e.follows == 0 && e.group == from) {
            e.group = to;
            changed = true;
        }
    }
    if (changed)
        writeIndex(list);
}

// Without an index entry, a contacts file of that id is still removed.
void DeletedStore::forget(quint64 id) const
{
    const std::optional<Entry> found = [&]() -> std::optional<Entry> {
        for (const Entry& e : readIndex()) {
            if (e.id == id)
                return e;
        }
        return std::nullopt;
    }();
    if (found) {
        // The record goes first: a file is never removed while a record names it.
        QList<Entry> list = readIndex();
        list.removeIf([id](const Entry& e) { return e.id == id; });
        writeIndex(list);
        removeFiles(*found);
    } else {
        removeQuietly(contactsFile(id));
    }
}

void DeletedStore::clear() const
{
    const QList<Entry> list = readIndex();
    // The index goes before the files, so no remaining entry ever names a removed file.
    writeIndex({});
    for (const Entry& e : list)
        removeFiles(e);
    // entries() reads the now-missing index and removes any leftover files of ours.
    entries();  // and whatever no deletion names
}
