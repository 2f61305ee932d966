#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// lunopochta-bench: each case file registers its cases; main runs them in order of
// registration and prints one line per figure:
//   bench <case> n=<N> median_ms=<x>
namespace bench {

struct Case {
    const char* name;
    int order;  // cases run in ascending order
    std::function<void()> run;
};

std::vector<Case>& registry();

struct Register {
    Register(const char* name, int order, std::function<void()> run)
    {
        registry().push_back({name, order, std::move(run)});
    }
};

// Median in milliseconds of `runs` runs of `body`; `prepare` runs untimed before each.
double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& body);

// Prints "bench <name> n=<n> median_ms=<ms>".
void report(const char* name, long long n, double medianMs);

// Writes a group of n contacts as the program writes it, without holding a contact list
// in memory (the memory figures are the program's, not the bench's). Every tenth
// contact is ticked, and the last one, when `ticked`. `br` is the line break.
bool writeGroup(const QString& path, int n, bool ticked, const QByteArray& br = "\r\n");

// A figure of /proc/self/status in bytes ("VmRSS:", "VmHWM:"); 0 when it can't be read.
long long statusBytes(const char* field);

// Peak resident memory of this process in MB.
double peakRssMb();

// The hidden child run of the group memory case: -1 when the arguments are not its own,
// otherwise its exit code (it prints the resident bytes a shown group costs).
int groupResidentChild(int argc, char* argv[]);
// The same for the memory case of the import (it prints the peak and the kept bytes).
int importResidentChild(int argc, char* argv[]);

// Waits up to about five seconds for a server to accept on a loopback port.
bool waitListening(unsigned short port);

}  // namespace bench
