/*
 * Keeps the label's text and tooltip current: the constructor, every text change and every
 * Translit toggle run recount. A text without personal placeholders is counted as it stands,
 * together with the ticked-contacts count. A personal text is counted with the sample's name and
 * phone put in. That sample is fetched on first need and cached until refresh() clears it.
 */
#include "mailing/gui/smssizelabel.h"

#include "base/blanks.h"
#include "mailing/messagetext.h"
#include "mailing/smssize.h"

#include <QCheckBox>
#include <QPlainTextEdit>

SmsSizeLabel::SmsSizeLabel(QWidget* parent, QRect geometry, QPlainTextEdit* text, QCheckBox* translit,
                           std::function<qsizetype()> tickedContacts)
    : QLabel(parent)
    , m_text(text)
    , m_translit(translit)
    , m_tickedContacts(std::move(tickedContacts))
{
    setObjectName(QStringLiteral("smsSizeLabel"));
    setGeometry(geometry);
    setTextFormat(Qt::PlainText);
    connect(m_text, &QPlainTextEdit::textChanged, this, &SmsSizeLabel::recount);
    connect(m_translit, &QCheckBox::toggled, this, &SmsSizeLabel::recount);
    // Counts once here, so the label is filled before any edit.
    recount();
}

void SmsSizeLabel::refresh()
{
    // Dropping the cached sample makes recount ask the source again, so changed contacts count.
    m_sample.reset();
    recount();
}

const placeholders::Sample& SmsSizeLabel::sample()
{
    // Without a source, an empty Sample is cached until the next refresh().
    if (!m_sample)
        m_sample = m_sampleSource ? m_sampleSource() : placeholders::Sample{};
    return *m_sample;
}

void SmsSizeLabel::recount()
{
    // The text is trimmed and passed through memoLines before placeholders are scanned.
    const QString text = memoLines(trimBlanks(m_text->toPlainText()));
    const placeholders::Use use = placeholders::scan(text);
    // Only a plain text's line uses the ticked-contacts count; a personal text's line is built
    // without it.
    if (!use.personal()) {
        const SmsSize size = smsSize(text, m_translit->isChecked());
        setText(smsSizeLine(size, m_tickedContacts()));
        setToolTip(smsSizeToolTip(size));
        return;
    }
    const placeholders::Sample& longest = sample();
    const SmsSize size =
        smsSize(placeholders::personalText(text, longest.name, longest.phone), m_translit->isChecked());
    setText(placeholders::personalSmsSizeLine(size, use.name));
    QString tip = QStringLiteral(
        "У каждого контакта свой текст: здесь он посчитан для самого длинного ФИО и номера среди отмеченных. "
        "Сколько SMS всего, покажет сводка перед рассылкой.");
    if (const QString more = smsSizeToolTip(size); !more.isEmpty())
        tip += QStringLiteral("\n") + more;
    setToolTip(tip);
}
