#pragma once

#include "contacts/contactbook.h"

#include <functional>

class FileError;
class QWidget;

// What both lists of the main window do alike: a change the book refused said, and the
// deleted groups and contacts restored or cleared, with their messages.
namespace bookcommands {

// A change refused for a file changed or gone meanwhile, or not written.
void warnNotSaved(QWidget* parent, const FileError& e);

// «Восстановить удалённое»: the last deletion back; `shown` is told what came back
// (the lists show it) before the messages say what became of it.
void restoreLastDeletion(QWidget* parent, ContactBook& book,
                         const std::function<void(ContactBook::Restored::What)>& shown);

// «Очистить удалённое…»: asked first, No by default.
void clearDeletions(QWidget* parent, ContactBook& book);

}  // namespace bookcommands
