#pragma once

#include <QString>

// The program's version as the build gives it (the project's version in CMakeLists.txt):
// the About window, `lunopochta --version` and the package show this one text.
QString programVersion();
