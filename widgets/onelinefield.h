#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// A one-line field keeps one line: of a paste, a drop or any other text that reaches it,
// only what stands before the first line break is taken, and the text around the cursor
// stays. Pasted line breaks would otherwise travel into the files, where they split an
// entry into lines that read back as other contacts or settings.
namespace onelinefield {

// CR, LF, and NEL, LS and PS, the line breaks of Unicode that no Windows-1251 text
// holds. VT and FF are no line breaks here: a group file may hold them, and the phone or
// name it gives the edit dialog is shown and saved whole.
bool isLineBreak(QChar c);

// The cut itself, for a field's text just after a change whose inserted text ends at
// pos: the inserted text loses its first line break and all after it, what followed
// the cursor stays; pos moves to the end of what was kept.
void keepFirstLine(QString& text, int& pos);

// From now on the field keeps one line. A validator the field has already still runs,
// after the cut. A read-only field is left as it is: it shows what the program put in.
void apply(QLineEdit* field);

// apply() for every QLineEdit of root and of all its children.
void applyToAll(QWidget* root);

}  // namespace onelinefield
