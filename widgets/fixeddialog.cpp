/*
 * Builds the program's modal dialogs with a fixed client size and a title bar holding only a close
 * button.
 */
#include "widgets/fixeddialog.h"

FixedDialog::FixedDialog(QWidget* parent, const QString& caption, QSize clientSize)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(caption);
    setModal(true);
    setFixedSize(clientSize);
}
