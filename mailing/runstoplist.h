#pragma once

#include "base/fileio.h"
#include "base/phonekey.h"
#include "mailing/runskips.h"

#include <QString>

#include <optional>

// The stop-list beside this Settings.ini as a run takes it when it starts: its keys, or
// the failure text when the file exists but can't be read (a missing file stops nobody).
StoppedNumbers stoppedNumbers(const QString& settingsPath);

// The stop-list as each send of a run finds it: the file's stamp is looked at before
// every send and the list read again when it changed, so a number added during the
// summary or the run stops its contact still. A file that can't be read stops the run
// (StopCheck::failure), as it keeps a run from starting.
class RunStopList {
public:
    explicit RunStopList(QString settingsPath);
    StopCheck check(const QString& phone);

private:
    QString m_path;
    bool m_read = false;
    std::optional<fileio::Stamp> m_stamp;
    qint64 m_readNs = 0;  // when it was read, since the epoch
    static constexpr qint64 kFreshNs = qint64(2) * 1000 * 1000 * 1000;
    phonekey::KeySet m_keys;
    QString m_failure;
};
