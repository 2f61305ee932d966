#pragma once

#include "contacts/csvimport.h"

class QWidget;

// The import window's side of csvimport::importFile(): its questions asked as message
// boxes over `parent`, and its outcome told.
namespace importquestions {

csvimport::Questions asked(QWidget* parent);
// A failure that changed the shown list is told over the dialog's parent, the main window.
void tell(QWidget* dialog, const csvimport::Result& result);

}  // namespace importquestions
