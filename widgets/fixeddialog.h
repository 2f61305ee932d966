#pragma once

#include <QDialog>
#include <QSize>

// A dialog of the program: fixed client size, a title bar with only a close box,
// shown modally and centred over its parent (the main window).
class FixedDialog : public QDialog {
    Q_OBJECT
public:
    FixedDialog(QWidget* parent, const QString& caption, QSize clientSize);
};
