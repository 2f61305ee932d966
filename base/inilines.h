#pragma once

// The lines of an INI text as the program reads them: CR LF, a lone CR or a lone LF ends a
// line; blanks (every byte up to the space) around a line are dropped; empty lines and
// comments (";") are left out. The INI document and the group held as its file's bytes
// both read through this, so the two never disagree about what a line is.
namespace inilines {

inline bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// A piece of the text, by pointers into it.
struct Line {
    const char* begin;
    const char* end;
};

inline Line trimmed(const char* b, const char* e)
{
    while (b < e && isBlank(*b))
        ++b;
    while (e > b && isBlank(e[-1]))
        --e;
    return {b, e};
}

// Where the text begins: after a UTF-8 byte-order mark that an editor left at its start
// (it is no part of the first line, which may open the first section).
inline const char* afterByteOrderMark(const char* b, const char* e)
{
    return e - b >= 3 && b[0] == '\xEF' && b[1] == '\xBB' && b[2] == '\xBF' ? b + 3 : b;
}

// "[name]", blanks around it already dropped.
inline bool isHeader(const Line& l) { return *l.begin == '[' && l.end[-1] == ']' && l.end - l.begin >= 2; }

class Lines {
public:
    Lines(const char* from, const char* to)
        : m_p(from)
        , m_end(to)
    {}
    // The next line that is neither empty nor a comment, trimmed.
    bool next(Line& line)
    {
        while (m_p < m_end) {
            const char* lineEnd = m_p;
            while (lineEnd < m_end && *lineEnd != '\r' && *lineEnd != '\n')
                ++lineEnd;
            const char* after = lineEnd;
            if (after < m_end)
                after += (*after == '\r' && after + 1 < m_end && after[1] == '\n') ? 2 : 1;
            const Line l = trimmed(m_p, lineEnd);
            m_p = after;
            if (l.begin == l.end || *l.begin == ';')
                continue;
            line = l;
            return true;
        }
        return false;
    }
    // Where the line after the last one given begins.
    const char* position() const { return m_p; }

private:
    const char* m_p;
    const char* m_end;
};

}  // namespace inilines
