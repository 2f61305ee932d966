#pragma once

#include "base/fileerror.h"
#include "base/fileio.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// INI text held whole in memory, the way group files and Settings.ini are read and
// written. Everything is kept as the file's own single-byte text; the string
// accessors convert through the code page.
//
// Reading: lines end at CR LF, lone CR or lone LF; a NUL byte ends the text; each line
// is trimmed of bytes <= 32; empty lines, lines starting with ';' and lines before the
// first section are dropped; "[name]" opens a section (even a repeated name); inside a
// section a line with '=' is an entry name=value (split at the first '=', both trimmed),
// any other line is kept as it is.
// Lookup: section and entry names match regardless of letter case (Latin and Cyrillic);
// where a name repeats, the last one wins.
// Writing: "[name]", its entries, one empty line, for each section; every line ends in CR LF.
// Nothing is written that would read back as another structure: see UnsafeText.
class IniDocument {
public:
    // Thrown by serialize() for a name or value that would change the file's structure
    // when written: a CR, LF or NUL byte in a section name, an entry name or a value, an
    // entry name holding "=" or beginning (after blanks) with "[" or ";", and a line
    // without "=" that would read back as anything but itself.
    class UnsafeText : public std::runtime_error {
    public:
        UnsafeText()
            : std::runtime_error("INI text would change the file's structure")
        {}
    };

    struct Entry {
        QByteArray name;   // empty with no '=' on the line
        QByteArray value;  // the value, or the whole line when hasEquals is false
        bool hasEquals = true;
    };
    struct Section {
        QByteArray name;
        QList<Entry> entries;
    };

    static IniDocument parse(const QByteArray& text);
    // Throws UnsafeText (see there).
    QByteArray serialize() const;

    const QList<Section>& sections() const { return m_sections; }
    qsizetype sectionCount() const { return m_sections.size(); }

    // Index of the last section of that name, or -1.
    qsizetype findSection(const QByteArray& name) const;
    bool hasSection(const QByteArray& name) const { return findSection(name) >= 0; }
    bool hasKey(const QByteArray& section, const QByteArray& key) const;

    std::optional<QByteArray> value(const QByteArray& section, const QByteArray& key) const;
    QString readString(const QByteArray& section, const QByteArray& key, const QString& fallback = {}) const;
    // A nonzero integer is true; empty, missing or not an integer gives the fallback.
    bool readBool(const QByteArray& section, const QByteArray& key, bool fallback) const;
    // Value of the last entry of that name in the section at the given index.
    std::optional<QByteArray> valueAt(qsizetype sectionIndex, const QByteArray& key) const;
    // The same without a copy: valid only while the document lives and is unchanged.
    const QByteArray* findValue(qsizetype sectionIndex, const QByteArray& key) const;

    // Replaces the last entry of that name where it stands, or appends one to the end of
    // the last section of that name; a missing section is appended to the document.
    void setValue(const QByteArray& section, const QByteArray& key, const QByteArray& value);
    void writeString(const QByteArray& section, const QByteArray& key, const QString& value);

    // Appends a section at the end, whatever names exist already.
    Section& appendSection(const QByteArray& name);

private:
    // Appends a section whose name is owned already or points into m_text.
    Section& appendSectionView(const QByteArray& name);

    // The text parsed; names and values that were not changed point into it instead of
    // holding copies, which keeps a read of a large group to a few allocations.
    QByteArray m_text;
    QList<Section> m_sections;
    QHash<QByteArray, qsizetype> m_lastByName;  // upper-cased name -> index of its last section
};

// An integer as the files write it: decimal with an optional sign, or hexadecimal
// after "$" or "0x"; nullopt when the text is not one or leaves 32 signed bits.
std::optional<qint32> iniToInt(const QByteArray& text);

// Whole-file reading and writing of an INI document.
namespace inifile {
// A missing file (or a link to nothing) is an empty document. Anything but a regular
// file (or a link to one) is never opened and throws FileError, like a file that exists
// but can't be read.
IniDocument read(const QString& path);
// Writes atomically (temporary file in the same folder, then rename); throws FileError,
// also for a document that would change the file's structure (the file is not touched).
// *written as for fileio::saveAtomically.
void write(const QString& path, const IniDocument& doc, std::optional<fileio::Stamp>* written = nullptr);
// The error of a write refused because the text would change the file's structure.
FileError unsafeTextError(const QString& path);
}  // namespace inifile
