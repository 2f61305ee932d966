#pragma once

#include "mailing/smssize.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

struct MailingRecipient;

// A message greets each contact by name: {ФИО} stands for the contact's full name and
// {Телефон} for its phone as the group stores it. The two names are matched in any case
// ({фио}, {ТЕЛЕФОН}): they can mean nothing else, and a user typing in a hurry should not
// be stopped by the shift key. Anything else between braces ({Имя}, {}, { ФИО }) is an
// unknown placeholder: the run does not start and its warning names it, so no contact
// gets a text with braces the user meant to be filled in.
//
// A placeholder is a '{', then characters other than braces and line breaks, then '}'.
// Every other brace is text and goes as it is: a '{' without its '}', a '{' followed by a
// line break, the outer pair of {{ФИО}} (which greets «{Иван}»). The text is read once,
// from left to right, so a name that itself holds {Телефон} is put in as it is.
namespace placeholders {

// The placeholders a text uses.
struct Use {
    bool name = false;
    bool phone = false;
    QStringList unknown;  // each unknown one with its braces, once, in the order they come

    bool personal() const { return name || phone; }
};
Use scan(QStringView text);

// What a value becomes inside a message: blanks and control characters trimmed from both
// ends, and every line break inside (CR LF, CR, LF, U+2028, U+2029) one space, since a
// name is one line of the greeting.
QString valueInText(QStringView value);

// The contact's own text: each known placeholder replaced by its value (valueInText),
// the rest as it is. A text without a '{' comes back unchanged, shared.
QString personalText(const QString& text, const QString& name, const QString& phone);

// The start check's warning for unknown placeholders (each shown at most 30 characters
// long); empty when there is none.
QString unknownWarning(const QStringList& unknown);

// The SMS of each contact's own text, counted without making it: the text's pieces are
// measured once, then only the contact's name and phone for each contact. The parts are
// those of smsSize(personalText(...)), for the same Translit.
class PersonalSizer {
public:
    PersonalSizer(const QString& text, bool translit);

    struct Parts {
        qsizetype parts = 0;
        bool unicode = false;     // a Unicode message
        bool outsideGsm = false;  // a Latin message counted in the Unicode sizes
    };
    Parts parts(const QString& name, const QString& phone) const;

private:
    // Units of a piece in one of the two ways to count: a Latin message after
    // transliteration (GSM 7-bit units) and a Unicode message (UTF-16 units).
    struct Measure {
        qsizetype latinUnits = 0;  // GSM units, an extension character two
        qsizetype latinChars = 0;  // characters after transliteration
        qsizetype utf16 = 0;       // UTF-16 units
        bool russian = false;      // holds letters that Translit changes
        bool extension = false;    // holds a GSM extension character
        bool pair = false;         // holds a surrogate pair
        bool outsideGsm = false;   // holds a Windows-1251 character that GSM lacks
        bool special = false;      // holds a character outside Windows-1251
        bool lone = false;         // holds a lone surrogate (no character at all)
        void add(const Measure& other);
    };
    static Measure measure(QStringView text);
    // The exact way, for the rare texts the quick one does not cover.
    Parts slowParts(const QString& name, const QString& phone) const;
    // Lays out the pieces and values in order, as smsSize splits a long message.
    qsizetype laidOutParts(QStringView name, QStringView phone, bool unicode) const;

    // A piece of the text: text as it is, or the place of the name or the phone.
    struct Item {
        QStringView text;
        char slot = 0;  // 0: text; 'n': the name; 'p': the phone
    };
    QString m_text;
    bool m_translit;
    std::vector<Item> m_items;
    Measure m_fixed;  // the text pieces together
    int m_names = 0;  // how often the name is put in
    int m_phones = 0;
};

// The exact SMS total of a run to `recipients` (the ticked ones) with that text, and the
// contacts without a name when the text uses {ФИО}.
struct PersonalTotal {
    qint64 sms = 0;
    qsizetype emptyNames = 0;
    qsizetype fewestParts = 0;
    qsizetype mostParts = 0;
    bool outsideGsm = false;  // some contact's Latin message is counted as Unicode
};
PersonalTotal personalTotal(const QList<MailingRecipient>& recipients, const QString& text, bool translit);

// The size line for a text with placeholders, counted for the longest name and phone:
// «Символов: 40 · SMS на контакт: 1 (для самого длинного ФИО)», or «… номера» when the
// text holds no {ФИО}. No total: each contact's own is summed in the summary before the
// run.
QString personalSmsSizeLine(const SmsSize& size, bool name);

// The name and phone the size line counts: the longest (in characters, as they go into
// the text) among the contacts it is shown, each on its own.
struct Sample {
    QString name;
    QString phone;
    void take(const QString& contactName, const QString& contactPhone);
};

}  // namespace placeholders
