/*
 * Keeps QLineEdit fields to one line by wrapping each field's existing validator: every edit is
 * first cut at its first line break, then the wrapped validator judges what remains. apply
 * installs the wrapper once per field; applyToAll walks a widget tree.
 */
#include "widgets/onelinefield.h"

#include <QLineEdit>
#include <QPointer>
#include <QValidator>

#include <algorithm>

namespace onelinefield {
namespace {

class OneLine final : public QValidator {
public:
    OneLine(QLineEdit* field, QValidator* inner)
        : QValidator(field)
        , m_field(field)
        , m_inner(inner)
    {}

    State validate(QString& input, int& pos) const override
    {
        // Read-only fields are not cut, though the inner validator still runs.
        if (!m_field->isReadOnly())
            keepFirstLine(input, pos);
        return m_inner ? m_inner->validate(input, pos) : Acceptable;
    }

    void fixup(QString& input) const override
    {
        if (m_inner)
            m_inner->fixup(input);
    }

private:
    QLineEdit* m_field;
    // Guarded pointer: once the wrapped validator is deleted, every text counts as Acceptable.
    QPointer<QValidator> m_inner;
};

qsizetype firstLineBreak(const QString& text, qsizetype from = 0)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (isLineBreak(text[i]))
            return i;
    }
    return -1;
}

}  // namespace

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
    }
}

void keepFirstLine(QString& text, int& pos)
{
    const qsizetype cut = firstLineBreak(text);
    if (cut < 0)
        return;
    // Example: pasting "x\ny" after the "a" of "ab" gives "ax\nyb" with pos 4; cut is 2, so "\ny"
    // goes, leaving "axb" with pos 2.
    if (cut < pos) {
        // The break came with the text inserted before the cursor: the rest of that text
        // goes, what followed the cursor stays.
        text.remove(cut, pos - cut);
        pos = int(cut);
    }
    // Anything still holding a break (text that was there before) ends at it.
    const qsizetype rest = firstLineBreak(text, pos);
    if (rest >= 0)
        text.truncate(rest);
    pos = std::min(pos, int(text.size()));
}

void apply(QLineEdit* field)
{
    const QValidator* current = field->validator();
    // A field already wrapped is left alone, so repeated calls never nest wrappers.
    if (dynamic_cast<const OneLine*>(current))
        return;
    field->setValidator(new OneLine(field, const_cast<QValidator*>(current)));
}

void applyToAll(QWidget* root)
{
    if (auto* field = qobject_cast<QLineEdit*>(root))
        apply(field);
    for (QLineEdit* field : root->findChildren<QLineEdit*>())
        apply(field);
}

}  // namespace onelinefield
