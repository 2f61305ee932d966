#include "mailing/runstoplist.h"

#include "settings/stoplist.h"

#include <QDateTime>

#include <utility>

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

RunStopList::RunStopList(QString settingsPath)
    : m_path(stoplist::pathBeside(settingsPath))
{}

StopCheck RunStopList::check(const QString& phone)
{
    const std::optional<fileio::Stamp> now = fileio::stampOf(m_path);
    // A file changed within the clock's coarse tick of its reading may change again
    // under the same stamp: while so fresh it is read every time.
    const bool fresh = m_stamp && m_stamp->modifiedNs > m_readNs - kFreshNs;
    if (!m_read || now != m_stamp || fresh) {
        m_readNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
        m_read = true;
        m_keys = {};
        m_failure.clear();
        try {
            // The stamp of the bytes read: a change after it is seen at the next send.
            m_keys = stoplist::read(m_path, &m_stamp).keys();
        } catch (const FileError& e) {
            m_stamp = now;
            m_failure = stoplist::cannotReadText(e);
        }
    }
    StopCheck verdict;
    verdict.failure = m_failure;
    verdict.stopped = m_failure.isEmpty() && m_keys.contains(phonekey::key(phone));
    return verdict;
}
