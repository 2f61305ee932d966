/*
 * Runs the registered cases in order, or only those whose names start with an argument. The
 * child-process modes are checked first. medianMs times a body, and report prints the line the
 * cases leave.
 */
#include "tools/bench/bench.h"

#include <QApplication>
#include <QTcpSocket>
#include <QThread>

#include <sys/resource.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace bench {

std::vector<Case>& registry()
{
    static std::vector<Case> cases;
    return cases;
}

// The prepare step runs before each timed body and is kept out of the timing. With an even number
// of runs, the upper of the two middle times is taken. runs must be at least one.
double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& body)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        const auto start = std::chrono::steady_clock::now();
        body();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* name, long long n, double ms)
{
    std::printf("bench %s n=%lld median_ms=%.2f\n", name, n, ms);
    std::fflush(stdout);
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so this gives megabytes.
    return double(usage.ru_maxrss) / 1024.0;
}

bool waitListening(unsigned short port)
{
    // There are up to 100 tries. Each waits 100 ms for the connection and then sleeps 50 ms, about
    // 15 s in all.
    for (int i = 0; i < 100; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(100))
            return true;
        QThread::msleep(50);
    }
    return false;
}

}  // namespace bench

// Usage: lunopochta-bench [case-name-prefix ...]; no arguments runs every case.
int main(int argc, char* argv[])
{
    // Keeps a platform already set and otherwise uses offscreen, so the windows need no display.
    // This has to happen before QApplication exists.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Each child mode returns -1 when the arguments are not its own, and the cases then run.
    if (const int code = bench::groupResidentChild(argc, argv); code >= 0)
        return code;
    if (const int code = bench::importResidentChild(argc, argv); code >= 0)
        return code;
    auto cases = bench::registry();
    // The sort is stable, so cases of equal order keep the order they were registered in.
    std::stable_sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    for (const auto& c : cases) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || std::strncmp(c.name, argv[i], std::strlen(argv[i])) == 0;
        if (wanted)
            c.run();
    }
    return 0;
}
