#pragma once

#include "base/codepage.h"
#include "base/phonekey.h"
#include "mailing/mailingrun.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The phone of a test group's contact at `row`: 79001000000 + row, eleven digits.
inline QString phoneOf(int row) { return QString::number(79001000000LL + row); }

// The keys of these phones, as a stop-list holds them.
inline phonekey::KeySet keysOf(const QStringList& phones)
{
    phonekey::KeySet keys;
    for (const QString& phone : phones)
        keys.insert(phonekey::key(phone));
    return keys;
}

// A group file of a run's contacts: «Контакт 1», «Контакт 2»... with phones phoneOf(row),
// ticked as given.
inline QByteArray runGroup(const QList<bool>& ticks)
{
    QByteArray ini;
    for (int i = 0; i < ticks.size(); ++i) {
        ini += "[" + QByteArray::number(i + 1) + "]\r\nTelefon=" + phoneOf(i).toLatin1()
            + "\r\nFio=" + codepage::fromUnicode(QStringLiteral("Контакт %1").arg(i + 1))
            + "\r\nChecked=" + (ticks[i] ? "1" : "0") + "\r\n";
    }
    return ini;
}

// A row's status as one letter, so that a whole run's statuses compare as a string.
inline char letterOf(ContactOutcome status)
{
    switch (status) {
    case ContactOutcome::Processing: return 'P';
    case ContactOutcome::Sent: return 'S';
    case ContactOutcome::Refused: return 'R';
    case ContactOutcome::NoAnswer: return 'D';  // in doubt
    case ContactOutcome::NotSent: return 'N';
    case ContactOutcome::Duplicate: return 'C';  // a copy of another row's number
    case ContactOutcome::StopListed: return 'X';
    case ContactOutcome::NotProcessed: break;
    }
    return '?';
}
