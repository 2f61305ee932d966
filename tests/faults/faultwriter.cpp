// lunopochta-faultwriter: does one saving operation (or saves in a loop) so that the
// fault tests can take away its rights, its disk space or its life while it does.
//
//   lunopochta-faultwriter [--as-nobody] [--fsize BYTES] ticks <contacts folder> <group>
//   lunopochta-faultwriter [--as-nobody] [--fsize BYTES] rewrite <contacts folder> <group> <count> <tag>
//   lunopochta-faultwriter loop <contacts folder> <group> <count>
//   lunopochta-faultwriter [--as-nobody] [--fsize BYTES] settings <Settings.ini>
//
// ticks: every contact of the group ticked and written back. rewrite: the group replaced
// by faultContacts(count, tag). loop: the group replaced by the contacts tagged A and B
// in turn until killed, "saved N" printed after each save. settings: the settings
// dialog's save with a proxy and no secrets.
// Exit status: 0 done, 3 FileError (path and reason on standard output), 4 other failure.

#include "contacts/groupfile.h"
#include "contacts/groupfiles.h"
#include "settings/settingsfile.h"
#include "tests/faults/faultcontacts.h"
#include "tests/support/groupondisk.h"

#include <QCoreApplication>
#include <QTextStream>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: lunopochta-faultwriter [--as-nobody] [--fsize BYTES] ticks|rewrite|loop|settings ...\n");
    return 2;
}

// Root passes every permission check; nobody does not.
bool dropToNobody()
{
    if (::getuid() != 0)
        return true;
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        return false;
    // Changing the user makes the process undumpable, and LeakSanitizer (in the
    // sanitizer build) then can't examine it at exit.
    ::prctl(PR_SET_DUMPABLE, 1);
    return true;
}

// Files may grow to this size only; a write past it fails with EFBIG instead of killing
// the process (SIGXFSZ ignored), as on a full disk.
bool limitFileSize(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    limit.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("--as-nobody")) {
        args.removeFirst();
        if (!dropToNobody()) {
            std::perror("setuid");
            return 4;
        }
    }
    if (args.size() >= 2 && args.first() == QLatin1String("--fsize")) {
        if (!limitFileSize(rlim_t(args.at(1).toULongLong()))) {
            std::perror("setrlimit");
            return 4;
        }
        args = args.mid(2);
    }
    if (args.isEmpty())
        return usage();

    const QString command = args.takeFirst();
    QTextStream out(stdout);
    try {
        if (command == QLatin1String("ticks") && args.size() == 2) {
            const GroupFiles files(args[0]);
            GroupFile file(files);
            file.load(args[1]);
            for (qsizetype row = 0; row < file.count(); ++row)
                file.putTick(row, true);
            file.saveTicks();
        } else if (command == QLatin1String("rewrite") && args.size() == 4) {
            groupondisk::rewrite(args[0], args[1], faultContacts(args[2].toInt(), args[3]));
        } else if (command == QLatin1String("loop") && args.size() == 3) {
            const ContactList a = faultContacts(args[2].toInt(), QStringLiteral("A"));
            const ContactList b = faultContacts(args[2].toInt(), QStringLiteral("B"));
            for (long n = 1;; ++n) {
                groupondisk::rewrite(args[0], args[1], n % 2 ? b : a);
                out << "saved " << n << Qt::endl;
            }
        } else if (command == QLatin1String("settings") && args.size() == 1) {
            settingsfile::save(
                args[0], settingsfile::open(args[0]),
                {QStringLiteral("proxy.example"), QStringLiteral("3128"), QStringLiteral("user"), {}, {}});
        } else {
            return usage();
        }
    } catch (const FileError& e) {
        out << "FileError: " << e.path() << ": " << e.reason() << Qt::endl;
        return 3;
    } catch (const std::exception& e) {
        out << "failure: " << e.what() << Qt::endl;
        return 4;
    }
    return 0;
}
