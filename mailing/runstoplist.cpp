#include "mailing/runstoplist.h"

#include "settings/stoplist.h"

StoppedNumbers stoppedNumbers(const QString& settingsPath)
{
    StoppedNumbers stopped;
    try {
        stopped.keys = stoplist::read(stoplist::pathBeside(settingsPath)).keys();
    } catch (const FileError& e) {
        stopped.failure = stoplist::cannotReadText(e);
    }
    return stopped;
}
