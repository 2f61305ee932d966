#pragma once

#include "base/fileerror.h"

#include <QString>

// Texts of the boxes that report a file the program could not open, create or save.
inline QString cannotOpenText(const FileError& e)
{
    return QStringLiteral("Не удаётся открыть файл \"%1\". %2").arg(e.path(), e.reason());
}

inline QString cannotCreateText(const FileError& e)
{
    return QStringLiteral("Не удаётся создать файл \"%1\". %2").arg(e.path(), e.reason());
}

inline QString notSavedText(const FileError& e)
{
    return QStringLiteral("Изменения не сохранены: не удаётся записать файл \"%1\". %2").arg(e.path(), e.reason());
}

inline QString cannotCreateFolderText(const FileError& e)
{
    return QStringLiteral("Не удаётся создать папку \"%1\". %2").arg(e.path(), e.reason());
}
