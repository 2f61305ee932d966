#pragma once

#include <QString>

// Where the program keeps Base/, Settings.ini and its reports: its program folder.
//
// An installed program (its executable in <prefix>/bin, with its desktop entry in
// <prefix>/share/applications, as `cmake --install` and the .deb lay it out) can't write
// beside itself: it keeps its files in the user's data folder, $XDG_DATA_HOME/lunopochta
// (by default ~/.local/share/lunopochta). A program started from anywhere else keeps
// everything beside its executable. Which one applies follows from where the program
// lives, never from whether that folder is writable (root can write anywhere).
namespace programlocation {

// Whether the executable in that folder sits in an installed layout.
bool isInstalled(const QString& executableFolder);

// The program folder for an executable in that folder, ending with a separator. The
// user's data folder is created when it is missing.
QString programFolder(const QString& executableFolder);

}  // namespace programlocation
