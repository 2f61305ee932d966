#pragma once

#include <QString>

// The size of a message as SMS networks count it, for the type the program will send.
// A Latin message (after transliteration when Translit is on) counts GSM 7-bit units:
// 160 fit in one SMS, 153 in each part of a longer one, and the characters of the
// extension table (^ { } [ ] ~ \ | €) take two units. A Unicode message counts UTF-16
// code units: 70 in one SMS, 67 in each part of a longer one. A character is never cut
// between two parts: an extension character or a surrogate pair that doesn't fit in
// what is left of a part begins the next one, as phones split a long message.
// A Latin message may hold characters of Windows-1251 that GSM 7-bit lacks (« » — №, a
// non-breaking space, Ї, the grave accent...): a gateway sends such a message as Unicode
// or replaces them, so it is counted as the worst case a gateway may bill, in the
// Unicode sizes. What is sent stays as it is.
struct SmsSize {
    qsizetype units = 0;   // characters in the units of its type
    qsizetype parts = 0;   // SMS per contact; none for an empty text
    bool unicode = false;  // the program sends it as a Unicode message
    // The characters of a Latin message that GSM 7-bit lacks, each once, in the order
    // they come; units and parts are then counted as for Unicode.
    QString outsideGsm;
};

SmsSize smsSize(const QString& text, bool translit);

// Whether GSM 7-bit holds a character of a Latin message, and whether it is one of the
// extension table's, which take two units.
bool gsmHolds(QChar c);
bool gsmTwoUnits(QChar c);

// The size of what a press on the start button would send from the memo's text: the text
// trimmed, and each of its lines ended with CR LF (two units) as in the send request.
SmsSize memoSmsSize(const QString& memoText, bool translit);

// «Символов: 134 · SMS на контакт: 1 · всего SMS: 312» for that many contacts; a Latin
// message counted as Unicode says so after its SMS per contact.
QString smsSizeLine(const SmsSize& size, qsizetype contacts);
// Why a Latin message is counted as Unicode, naming the characters; empty otherwise.
QString smsSizeToolTip(const SmsSize& size);
