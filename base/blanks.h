#pragma once

#include <QString>

// Removes every character with a code of 32 or less (blanks, tabs, line breaks and the
// other control characters) from both ends: the trimming of every text the program
// takes from a field. QString::trimmed() differs: it keeps control characters and
// removes Unicode spaces above 32.
inline QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}
