// lunopochta-killtable: one step of a crash table on a program folder, for
// tools/killtable/run. Each step works as the program does: the folder's Base/ and
// Deleted/, the book opened as at start, the delete and the restore by the same calls the
// commands make. `check` opens the folder as the next start would (settling what a crash
// cut short) and counts every contact: once, missing or twice, across the group files and
// the deletions kept for a restore.
#include "base/fileerror.h"
#include "base/inidocument.h"
#include "contacts/contactbook.h"
#include "contacts/deletedstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kFirstPhone = 79000000000LL;
const auto kStarted = std::chrono::steady_clock::now();

long long msSinceStart()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kStarted).count();
}

// When the step's own work begins and ends, for the script to spread its kills over.
void mark(const char* what)
{
    std::printf("%s_ms=%lld\n", what, msSinceStart());
    std::fflush(stdout);
}

QByteArray phoneOf(qint64 i) { return QByteArray::number(kFirstPhone + i); }

bool makeGroup(const QString& folder, qint64 n)
{
    QDir().mkpath(folder + QStringLiteral("Base"));
    QByteArray text;
    text.reserve(n * 60);
    for (qint64 i = 0; i < n; ++i) {
        text += "[" + QByteArray::number(i + 1) + "]\r\nTelefon=" + phoneOf(i) + "\r\nFio=c-" + QByteArray::number(i)
            + "\r\nChecked=0\r\n\r\n";
    }
    QFile f(folder + QStringLiteral("Base/g.dat"));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size() && f.flush();
}

// Counts of each phone made, and those that are none of them.
struct Tally {
    std::vector<quint8> seen;
    qint64 strays = 0;
    qint64 inGroups = 0;
    qint64 inUndo = 0;

    void add(const QByteArray& phone, qint64& where)
    {
        ++where;
        bool ok = false;
        const qint64 i = phone.toLongLong(&ok) - kFirstPhone;
        // A phone never made, or one seen a third time: counted among the twice.
        if (ok && i >= 0 && i < qint64(seen.size()) && seen[size_t(i)] < 2)
            ++seen[size_t(i)];
        else
            ++strays;
    }
    void addDocument(const IniDocument& doc, qint64& where)
    {
        for (qsizetype s = 0; s < doc.sectionCount(); ++s)
            add(doc.valueAt(s, "Telefon").value_or(QByteArray()), where);
    }
};

int check(const QString& folder, qint64 n)
{
    const QStringList notes = [&] {
        DeletedStore store(folder + QStringLiteral("Deleted/"));
        ContactBook book(folder + QStringLiteral("Base/"));
        book.keepDeletionsIn(&store);
        store.entries();
        book.startUp();
        QStringList said = book.takeNotes();
        book.keepDeletionsIn(nullptr);
        return said;
    }();
    for (const QString& note : notes)
        std::printf("note: %s\n", qPrintable(note));

    Tally tally;
    tally.seen.assign(size_t(n), 0);
    const QString base = folder + QStringLiteral("Base/");
    for (const QString& file : QDir(base).entryList({QStringLiteral("*.dat")}, QDir::Files))
        tally.addDocument(inifile::read(base + file), tally.inGroups);
    const DeletedStore store(folder + QStringLiteral("Deleted/"));
    for (const DeletedStore::Entry& e : store.entries()) {
        if (e.kind == DeletedStore::Kind::Group) {
            tally.addDocument(inifile::read(store.groupFile(e)), tally.inUndo);
            continue;
        }
        for (const DeletedStore::Run& run : store.contactsOf(e)) {
            for (const grouptext::Values& v : run.contacts)
                tally.add(v.phone, tally.inUndo);
        }
    }
    qint64 once = 0;
    qint64 missing = 0;
    qint64 twice = tally.strays;
    for (const quint8 c : tally.seen) {
        once += c == 1 ? 1 : 0;
        missing += c == 0 ? 1 : 0;
        twice += c == 2 ? 1 : 0;
    }
    std::printf("once=%lld missing=%lld twice=%lld groups=%lld undo=%lld notes=%lld\n", once, missing, twice,
                tally.inGroups, tally.inUndo, qint64(notes.size()));
    return (missing == 0 && twice == 0 && once == n) ? 0 : 1;
}

// A step on the book as the program opens it.
int act(const QString& folder, const QString& step)
{
    DeletedStore store(folder + QStringLiteral("Deleted/"));
    ContactBook book(folder + QStringLiteral("Base/"));
    book.keepDeletionsIn(&store);
    store.entries();
    book.startUp();
    mark("begin");
    if (step == QLatin1String("delete-half")) {
        QList<int> rows;
        for (qsizetype r = 0; r < book.count(); r += 2)
            rows.append(int(r));
        book.removeRows(rows);
    } else if (step == QLatin1String("delete-group")) {
        book.deleteSelectedGroup();
    } else {
        const ContactBook::Restored r = book.restoreLastDeletion();
        if (r.what != ContactBook::Restored::What::Contacts && r.what != ContactBook::Restored::What::Group) {
            std::fprintf(stderr, "nothing restored\n");
            return 1;
        }
    }
    mark("end");
    book.keepDeletionsIn(nullptr);
    return 0;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: lunopochta-killtable <program folder> make N | delete-half | delete-group | restore"
                 " | check N\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return usage();
    QString folder = args.at(1);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString& step = args.at(2);
    try {
        if (step == QLatin1String("make") || step == QLatin1String("check")) {
            bool ok = false;
            const qint64 n = args.value(3).toLongLong(&ok);
            if (!ok || n <= 0)
                return usage();
            if (step == QLatin1String("check"))
                return check(folder, n);
            return makeGroup(folder, n) ? 0 : 1;
        }
        if (step == QLatin1String("delete-half") || step == QLatin1String("delete-group")
            || step == QLatin1String("restore"))
            return act(folder, step);
    } catch (const FileError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.reason()));
        return 1;
    }
    return usage();
}
