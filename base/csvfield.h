#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Fields of the CSV files the program writes (the reports of the runs, the export of a
// group): UTF-8, ';' between fields, quoted as RFC 4180 says, lines ended by CR LF, and
// guarded against a spreadsheet's formulas.
namespace csvfield {

// One field: quoted when it holds a ';', a '"' or a line break (a '"' inside doubled).
// A field that a spreadsheet would take for a formula (one that begins with '=', '+',
// '-' or '@', or with a tab or a carriage return, which some of them skip before
// looking) gets a "'" in front, so that a gateway's answer or a contact's name is only
// ever shown. A text that begins with "'" and then such a character, as a guarded one
// does, gets one more "'" too.
QString field(const QString& text);

// The fields of one line, each through field(), joined by ';' and ended by CR LF.
QString line(const QStringList& fields);

// A field read back: the "'" that field() puts before a leading '=', '+', '-' or '@'
// dropped, one "'" of a run of them before such a character too ("''=x" is "'=x"). A
// "'" before anything else is the text's own and stays. unguarded(field(t)) is t for
// every t that doesn't begin with a tab or a CR (no value of a group file does), quotes
// aside.
QStringView unguarded(QStringView text);

}  // namespace csvfield
