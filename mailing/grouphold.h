#pragma once

#include <QString>

#include <memory>

// A group's mailing held by one copy of the program: from the opening of the mailing
// on it (its offer, its summary) until the dialog closes, another copy on the same
// folder can neither open a mailing on that group nor start a run to it. The hold is a
// lock on a small file in the reports folder, named after the group; the system lets go
// of it with the process, so a crash leaves no group held.
class GroupHold {
public:
    // The hold, or null when another copy holds the group. Where the lock file can't be
    // made (a folder that can't be written) the hold holds nothing: no run can be
    // recorded there either, and the run says so before it sends.
    static std::unique_ptr<GroupHold> take(const QString& folder, const QString& group);
    ~GroupHold();
    GroupHold(const GroupHold&) = delete;
    GroupHold& operator=(const GroupHold&) = delete;

    // The lock file of a group in that folder.
    static QString pathOf(const QString& folder, const QString& group);

private:
    GroupHold() = default;
    int m_fd = -1;
};
