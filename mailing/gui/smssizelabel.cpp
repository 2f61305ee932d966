#include "mailing/gui/smssizelabel.h"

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
    connect(m_text, &QPlainTextEdit::textChanged, this, &SmsSizeLabel::refresh);
    connect(m_translit, &QCheckBox::toggled, this, &SmsSizeLabel::refresh);
    refresh();
}

void SmsSizeLabel::refresh()
{
    const SmsSize size = memoSmsSize(m_text->toPlainText(), m_translit->isChecked());
    setText(smsSizeLine(size, m_tickedContacts()));
    setToolTip(smsSizeToolTip(size));
}
