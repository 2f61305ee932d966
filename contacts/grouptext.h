#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// A group file held as the bytes the program writes for it, with each contact found in
// them: a row is a few offsets into those bytes, not strings of its own. Group files are
// read and written only through here (by GroupFile); the text is read by the rules of the
// INI document (inidocument.h, inilines.h) and written as an IniDocument would serialize
// it, which the tests hold it to byte for byte. A tick is one byte changed in place.
namespace grouptext {

// One contact of the text: its phone and full name as the file's own bytes, the byte of
// its tick ('0' or '1'), and the section it shows (the last one of its section's name).
struct Place {
    qint64 phoneAt = 0;
    qint64 fioAt = 0;
    qint64 tickAt = -1;  // -1: the text holds no tick byte of this row
    qint32 phoneLen = 0;
    qint32 fioLen = 0;
    qint32 section = -1;
    bool checked = false;
};

struct Text {
    // What a write of every contact's tick makes of the file: each section a contact
    // shows holds one "Checked" of 0 or 1 (the last entry of that name, or a new one
    // at the end of the section).
    QByteArray bytes;
    QList<Place> places;  // one per section, in file order
    bool asRead = false;  // the bytes are the file's own, unchanged
    // A phone or full name longer than a row can hold: nothing else is made.
    bool tooLong = false;
};

// The longest phone or full name a row holds (lengths are kept in 32 bits). No file the
// program writes comes near it.
constexpr qint64 kMaxValueBytes = 0x7fffffff;

// The file's bytes as read (up to a NUL byte: the reader stops there). A UTF-8 byte-order
// mark before the first line is an editor's leftover and no part of the text. A phone or
// full name longer than maxValueBytes gives a Text that is only tooLong.
Text read(const QByteArray& raw, qint64 maxValueBytes = kMaxValueBytes);

// Why a file whose Text is tooLong is not shown.
QString tooLongReason();

// The bytes of a write of only the first `count` contacts' ticks: the sections no such
// contact shows stay as read. The load of a group writes its ticks back this way.
QByteArray ticksWritten(const QByteArray& raw, qsizetype count);

// A file's text with one change made, as the INI document would write it: every section
// as read (the document's form: CR LF, blanks and comments gone) but for the change.
struct Change {
    QByteArray bytes;
    bool made = false;     // false: nothing made (see tooLong), or no section at that place
    bool tooLong = false;  // the text holds a value longer than a row can: nothing made
};

// The phone and full name of the contact in `section` (file order) set, in the section
// whose values it shows: its last Telefon and Fio lines take them, and one it lacks is
// added at the end of that section, Fio first. The values must hold no line break or NUL.
Change edited(const QByteArray& raw, qsizetype section, const QByteArray& phone, const QByteArray& fio);

// A new section after the others, named by the greatest decimal section number plus one
// (a name that exists is never taken), with Telefon and Fio. The values must hold no line
// break or NUL.
Change appended(const QByteArray& raw, const QByteArray& phone, const QByteArray& fio);

// Whether a value holds a CR, LF or NUL byte: written, it would read back as other lines.
bool holdsLineEnd(const QByteArray& value);

// One section of a rewrite: the phone and full name as Windows-1251 bytes.
struct Values {
    QByteArray phone;
    QByteArray fio;
    bool checked = false;
    // Known to hold no line break or NUL (read from a file's lines): not searched again.
    bool plain = false;
};

// Sections "1".."count" with Telefon, Fio and Checked, as a rewrite writes them; the
// places of the contacts in them go to *places when given. False (nothing made) when a
// value holds a line break or NUL: written, it would read back as other sections.
bool rewritten(qsizetype count, const std::function<Values(qsizetype)>& values, QByteArray* text,
               QList<Place>* places = nullptr);

// A fingerprint of a group's contacts: their phones and full names in list order (not
// their ticks, nor the form of the text), what a deletion's record compares a group by.
// Poly1305 (libsodium) under a random key that the fingerprint carries ahead of the tag:
// two different lists of contacts, made without knowing the key, give the same
// fingerprint with a chance below 2^-80 even at a million contacts, and it runs about ten
// times faster than BLAKE2b over the tens of megabytes a delete from such a group hashes.
class ContactsHash {
public:
    // A fingerprint under a fresh key.
    ContactsHash();
    // One under the key of `fingerprint`, made before, to compare a list against it
    // (a fingerprint of another form gives one that matches nothing).
    explicit ContactsHash(const QByteArray& fingerprint);
    ~ContactsHash();
    ContactsHash(const ContactsHash&) = delete;
    ContactsHash& operator=(const ContactsHash&) = delete;

    void add(QByteArrayView phone, QByteArrayView fio);
    // The fingerprint of everything added: the key, then the tag. The object is used up.
    QByteArray result();

private:
    struct State;
    void start(const QByteArray& key);
    void flush();
    std::unique_ptr<State> m_state;
    QByteArray m_key;
    static constexpr qsizetype kPiece = 1 << 16;
    QByteArray m_piece;
};

// Whether the contacts of a group's text (grouptext::read) have that fingerprint.
bool contactsMatch(const Text& text, const QByteArray& fingerprint);

}  // namespace grouptext
