#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

// A group file as the program writes it: sections 1..N, each contact's phone also as its
// full name, and its tick.
inline QByteArray groupFile(const QList<std::pair<QByteArray, bool>>& contacts)
{
    QByteArray out;
    int n = 0;
    for (const auto& [phone, ticked] : contacts)
        out += "[" + QByteArray::number(++n) + "]\r\nTelefon=" + phone + "\r\nFio=" + phone
            + "\r\nChecked=" + (ticked ? "1" : "0") + "\r\n\r\n";
    return out;
}
