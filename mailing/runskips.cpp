#include "mailing/runskips.h"

#include "mailing/mailingrun.h"
#include "mailing/runjournal.h"

#include <QHash>

#include <optional>

namespace {

// The first row of each number. A key of 1 to 18 digits (every phone number there is)
// is kept as one integer, "1" before its digits so that "007" stays apart from "7"; any
// other key as its text: a million numbers take a few tens of megabytes for a moment.
class FirstRows {
public:
    void reserve(qsizetype size) { m_numbers.reserve(size); }

    // The row that holds the key already; nullopt when none did, and `row` holds it now.
    std::optional<int> firstOrAdd(const QString& key, int row)
    {
        if (const std::optional<quint64> number = packed(key))
            return firstOrAdd(m_numbers, *number, row);
        return firstOrAdd(m_others, key, row);
    }

private:
    template <typename Key>
    static std::optional<int> firstOrAdd(QHash<Key, int>& rows, const Key& key, int row)
    {
        const auto found = rows.constFind(key);
        if (found != rows.cend())
            return *found;
        rows.insert(key, row);
        return std::nullopt;
    }

    static std::optional<quint64> packed(const QString& key)
    {
        if (key.isEmpty() || key.size() > 18)
            return std::nullopt;
        quint64 value = 1;
        for (const QChar c : key) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        return value;
    }

    QHash<quint64, int> m_numbers;
    QHash<QString, int> m_others;
};

// The key a phone is compared by; a phone with an empty key compares by its text, which
// no key equals (a key holds no separators) but the empty one, its own case.
QString comparedBy(const QString& phone, QString& key)
{
    key = phonekey::key(phone);
    return key.isEmpty() ? phone : key;
}

}  // namespace

RunSkips decideSkips(const QList<MailingRecipient>& recipients, const phonekey::KeySet& stopped,
                     const QList<JournalContact>& taken)
{
    RunSkips skips;
    FirstRows first;
    first.reserve(recipients.size() + taken.size());
    QString key;
    for (const JournalContact& c : taken)
        first.firstOrAdd(comparedBy(c.phone, key), c.row);
    for (qsizetype at = 0; at < recipients.size(); ++at) {
        const MailingRecipient& r = recipients[at];
        if (!r.ticked)
            continue;
        const QString compared = comparedBy(r.phone, key);
        if (!key.isEmpty() && stopped.contains(key)) {
            skips.skipped.append({at, r.row, ContactOutcome::StopListed, -1});
            ++skips.stopListed;
        } else if (const std::optional<int> earlier = first.firstOrAdd(compared, r.row)) {
            skips.skipped.append({at, r.row, ContactOutcome::Duplicate, *earlier});
            ++skips.duplicates;
        }
    }
    return skips;
}

QString skipReason(const RunSkip& skip)
{
    if (skip.outcome != ContactOutcome::Duplicate)
        return {};
    return QStringLiteral("повтор строки %1").arg(skip.repeats + 1);
}

QList<JournalContact> sentOrInDoubt(const RunJournalState& state)
{
    QList<JournalContact> contacts;
    for (const JournalContact& c : state.contacts) {
        const auto verdict = state.verdicts.constFind(c.row);
        if (verdict == state.verdicts.cend() ? state.started.contains(c.row)
                                             : *verdict == ContactOutcome::Sent || *verdict == ContactOutcome::NoAnswer)
            contacts.append(c);
    }
    return contacts;
}
