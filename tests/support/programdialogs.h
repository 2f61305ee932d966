#pragma once

#include "app/gui/programwindows.h"

#include <QString>
#include <QWidget>

// A dialog of the program found by its object name ("TForm2" ...) among the main
// window's children.
template <class Dialog>
Dialog* dialogOf(const QWidget* main, const char* objectName)
{
    return main->findChild<Dialog*>(QString::fromLatin1(objectName), Qt::FindDirectChildrenOnly);
}

// A control of a window found by its object name; null without one of that type.
template <class Control>
Control* controlOf(const QWidget* window, const char* objectName)
{
    return window->findChild<Control*>(QString::fromLatin1(objectName));
}

// For a test of the main window alone: ProgramWindows makes none of the dialogs.
inline const ProgramWindows::Dialogs kMainWindowAlone{};
