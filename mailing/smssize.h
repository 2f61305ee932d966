#pragma once

#include <QString>

// The size of a message as SMS networks count it, for the type the program will send.
// A Latin message (after transliteration when Translit is on) counts GSM 7-bit units:
// 160 fit in one SMS, 153 in each part of a longer one, and the characters of the
// extension table (^ { } [ ] ~ \ | €) take two units. A Unicode message counts UTF-16
// code units: 70 in one SMS, 67 in each part of a longer one. A character is never cut
// between two parts: an extension character or a surrogate pair that doesn't fit in
// what is left of a part begins the next one, as phones split a long message.
struct SmsSize {
    qsizetype units = 0;  // characters in the units of its type
    qsizetype parts = 0;  // SMS per contact; none for an empty text
    bool unicode = false;
};

SmsSize smsSize(const QString& text, bool translit);

// The size of what a press on the start button would send from the memo's text: the text
// trimmed, and each of its lines ended with CR LF (two units) as in the send request.
SmsSize memoSmsSize(const QString& memoText, bool translit);

// «Символов: 134 · SMS на контакт: 1 · всего SMS: 312» for that many ticked contacts.
QString smsSizeLine(const SmsSize& size, qsizetype tickedContacts);
