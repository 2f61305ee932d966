#include "mailing/gui/mailingdialog.h"

#include "base/blanks.h"
#include "base/codepage.h"
#include "contacts/contactbook.h"
#include "mailing/gui/smssizelabel.h"
#include "mailing/runrecord.h"
#include "settings/programsettings.h"
#include "widgets/repaintpacer.h"
#include "widgets/uiseam.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <optional>

namespace {

// A named control at its place on the form.
template <class Widget>
Widget* add(QWidget* parent, const char* name, QRect geometry)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

QLabel* addLabel(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* label = add<QLabel>(parent, name, geometry);
    // The panels show the gateway's answers: as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QPushButton* addButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(232, 208, 121, 25);
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    // Enter belongs to the fields (a new line in the memo); no default button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

MailingDialog::MailingDialog(QWidget* parent, ContactBook& book, const ProgramSettings& settings, QWidget* contactList)
    : FixedDialog(parent, QStringLiteral("Рассылка SMS сообщений"), QSize(362, 297))
    , m_book(book)
    , m_settings(settings)
    , m_contactList(contactList)
{
    setObjectName(QStringLiteral("TForm3"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    // The panel that carries the controls fills the client area.
    auto* panel = add<QWidget>(this, "content", QRect(0, 0, 362, 297));

    header = add<QFrame>(panel, "header", QRect(0, 0, 362, 49));
    Image = addLabel(header, "Image", QString(), QRect(8, 5, 33, 33));
    Image->setPixmap(QIcon(QStringLiteral(":/images/program.svg")).pixmap(33, 33));
    logo = addLabel(header, "logo", QStringLiteral("Создать новую рассылку"), QRect(48, 11, 295, 25));
    QFont logoFont(QStringLiteral("Georgia"));
    logoFont.setPixelSize(21);
    logoFont.setBold(true);
    logoFont.setItalic(true);
    logo->setFont(logoFont);
    logo->setAttribute(Qt::WA_TranslucentBackground);

    Label1 = addLabel(panel, "Label1", QStringLiteral("Отправитель:"), QRect(5, 56, 72, 13));
    from = add<QLineEdit>(panel, "from", QRect(88, 53, 265, 21));
    from->setMaxLength(12);

    Label2 = addLabel(panel, "Label2", QStringLiteral("Текст сообщения:"), QRect(5, 80, 92, 13));
    TEXT = add<QPlainTextEdit>(panel, "TEXT", QRect(5, 104, 350, 97));
    TEXT->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TEXT->setTabChangesFocus(true);

    FlashSMS = add<QCheckBox>(panel, "FlashSMS", QRect(8, 211, 73, 20));
    FlashSMS->setText(QStringLiteral("Flash SMS"));
    Translit = add<QCheckBox>(panel, "Translit", QRect(88, 211, 57, 20));
    Translit->setText(QStringLiteral("Translit"));

    start = addButton(panel, "start", QStringLiteral("Начать рассылку"));
    stop = addButton(panel, "stop", QStringLiteral("Остановить"));
    stop->hide();
    connect(start, &QPushButton::clicked, this, &MailingDialog::startClick);
    connect(stop, &QPushButton::clicked, this, &MailingDialog::stopClick);

    progress = add<QProgressBar>(panel, "progress", QRect(0, 240, 362, 18));
    progress->setTextVisible(false);
    progress->setRange(0, 100);
    progress->setValue(0);

    StatusBar = add<QFrame>(panel, "StatusBar", QRect(0, 258, 362, 19));
    m_panels[0] = addLabel(StatusBar, "Panel0", QStringLiteral("Обработано: 0"), QRect(0, 0, 100, 19));
    m_panels[1] = addLabel(StatusBar, "Panel1", QStringLiteral("Ваш баланс: 0"), QRect(100, 0, 262, 19));
    m_panelTexts[0] = m_panels[0]->text();
    m_panelTexts[1] = m_panels[1]->text();
    for (QLabel* p : m_panels) {
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Sunken);
        p->setIndent(2);
    }

    // Kept for the latest answers only, outside the visible area.
    balans = addLabel(panel, "balans", QString(), QRect(-400, 0, 100, 13));
    balans->hide();
    send = add<QTextEdit>(panel, "send", QRect(-400, 0, 217, 145));
    send->hide();

    smsSizeLabel = new SmsSizeLabel(panel, QRect(5, 279, 352, 16), TEXT, Translit,
                                    [this] { return m_runContacts ? *m_runContacts : m_book.tickedCount(); });

    setTabOrder(from, TEXT);
    setTabOrder(TEXT, FlashSMS);
    setTabOrder(FlashSMS, Translit);
    setTabOrder(Translit, start);

    m_run = new MailingRun(this);
    m_runs = makeRuns();
    m_run->setMessageSource([this] {
        // Read again for each contact: an edit during a run reaches the contacts after it.
        const PreparedMessage message = memoMessage();
        if (RunRecord* record = m_runs->record())
            record->messageAsked(memoFields());
        return MailingMessage{from->text(), message};
    });
    connect(m_run, &MailingRun::statusChanged, this, &MailingDialog::showStatus);
    connect(m_run, &MailingRun::progressChanged, this, [this](int value, int maximum) {
        progress->setMaximum(maximum);
        progress->setValue(value);
    });
    connect(m_run, &MailingRun::processedChanged, this,
            [this](int processed) { setPanel(0, QStringLiteral("Обработано: ") + QString::number(processed)); });
    connect(m_run, &MailingRun::balanceChanged, this, [this](const QString& balance) {
        balans->setText(balance);
        setPanel(1, QStringLiteral("Ваш баланс: ") + balance);
    });
    connect(m_run, &MailingRun::sendAnswerChanged, this,
            [this](const QByteArray& body) { send->setPlainText(codepage::toUnicode(body)); });
}

MailingDialog::~MailingDialog() = default;

void MailingDialog::setGatewayAddress(const GatewayAddress& address)
{
    if (!m_inRun)
        m_run->setGatewayAddress(address);
}

QString MailingDialog::panelText(int panel) const { return m_panelTexts[panel]; }

void MailingDialog::setPanel(int panel, const QString& text)
{
    m_panelTexts[panel] = text;
    m_panels[panel]->setText(text);
}

void MailingDialog::openMailing()
{
    const ContactBook* rows = &m_book;
    const qsizetype ticked = rows->tickedCount();
    if (rows->count() == 0) {
        ui::warning(parentWidget(), QStringLiteral("В базе отсутствуют номера!"));
        return;
    }
    if (m_settings.gatewayKey().isEmpty()) {
        ui::warning(parentWidget(), QStringLiteral("Вы не указали свой индивидуальный ключ для рассылки SMS!"));
        return;
    }
    if (ticked == 0) {
        ui::warning(parentWidget(), QStringLiteral("Для создания рассылки необходимо выбрать хотя бы 1 контакт!"));
        return;
    }
    const RecordedRuns::Offer offer = openingOffer();
    // «Позже»: the offer stays, and no other run starts on the group meanwhile.
    if (offer.kind == RecordedRuns::Offer::Kind::Later)
        return;
    progress->setValue(0);
    setPanel(0, QStringLiteral("Отправлено: 0"));
    smsSizeLabel->refresh();
    // A run continued from its journal starts as the dialog shows.
    if (offer.kind == RecordedRuns::Offer::Kind::Continue)
        QTimer::singleShot(0, this, [this, recipients = offer.recipients] {
            if (isVisible() && !m_inRun && fieldsReady()) {
                runRecorded(recipients);
                return;
            }
            m_runContacts.reset();
            smsSizeLabel->refresh();
        });
    ui::exec(this);
    m_runContacts.reset();
}

PreparedMessage MailingDialog::memoMessage() const
{
    return PrepareMessage(memoLines(TEXT->toPlainText()), FlashSMS->isChecked(), Translit->isChecked());
}

bool MailingDialog::fieldsReady()
{
    const QString sender = trimBlanks(from->text());
    if (sender != from->text())
        from->setText(sender);
    // The memo keeps Windows line breaks as the user sees them: one per line.
    const QString text = trimBlanks(TEXT->toPlainText());
    if (text != TEXT->toPlainText())
        TEXT->setPlainText(text);
    const QString warning = mailingFieldsWarning(sender, text, Translit->isChecked());
    if (!warning.isEmpty())
        ui::warning(this, warning);
    return warning.isEmpty();
}

void MailingDialog::takeSettings()
{
    m_run->setKey(m_settings.gatewayKey());
    m_run->setProxy(m_settings.proxy());
    m_run->setConnections(m_settings.connections());
}

void MailingDialog::startClick()
{
    // After a stop the start button shows again while the run passes over the rows
    // left; a press then would begin a run inside the run.
    if (m_inRun || !fieldsReady())
        return;

    const ContactBook* rows = &m_book;
    QList<MailingRecipient> recipients;
    recipients.reserve(rows->count());
    for (int i = 0; i < int(rows->count()); ++i)
        recipients.append({i, rows->contact(i).phone, rows->contact(i).checked, rows->contact(i).fio});
    runRecorded(recipients);
}

MailingVerdict MailingDialog::runOnce(const QList<MailingRecipient>& recipients)
{
    takeSettings();
    start->hide();
    stop->setText(QStringLiteral("Остановить"));
    stop->setEnabled(true);
    stop->show();
    m_inRun = true;

    // Both windows show the run as it goes, each painted at a steady pace.
    std::optional<RepaintPacer> dialogPaints(std::in_place, this);
    std::optional<RepaintPacer> listPaints(std::in_place, m_contactList->window());
    const MailingVerdict verdict = m_run->run(recipients);
    start->show();
    stop->hide();
    stop->setText(QStringLiteral("Остановить"));
    stop->setEnabled(true);
    // The final state is painted before the message comes up over it.
    dialogPaints.reset();
    listPaints.reset();
    return verdict;
}

void MailingDialog::stopClick()
{
    m_run->stop();
    progress->setValue(progress->maximum());
    // The sends under way are still being judged: the button says so until the run ends,
    // and a second start can't be pressed meanwhile.
    if (m_run->inRun()) {
        stop->setText(QStringLiteral("Остановка…"));
        stop->setEnabled(false);
    } else {
        start->show();
        stop->hide();
    }
}

void MailingDialog::showStatus(int row, MailingRun::Status status)
{
    // The list shows the change at its next paint; no repaint of its own per row.
    ContactBook::Status shown = ContactBook::Status::Refused;
    switch (status) {
    case MailingRun::Status::Processing: shown = ContactBook::Status::Processing; break;
    case MailingRun::Status::Sent: shown = ContactBook::Status::Sent; break;
    case MailingRun::Status::Refused: shown = ContactBook::Status::Refused; break;
    case MailingRun::Status::NoAnswer: shown = ContactBook::Status::NoAnswer; break;
    case MailingRun::Status::NotSent: shown = ContactBook::Status::NotSent; break;
    }
    m_book.setStatus(row, shown);
}

void MailingDialog::RefreshBalance()
{
    takeSettings();
    m_run->RefreshBalance();
}

void MailingDialog::closeEvent(QCloseEvent* event)
{
    // A run goes on to its end and closes the dialog itself.
    if (m_inRun) {
        event->ignore();
        return;
    }
    FixedDialog::closeEvent(event);
}

void MailingDialog::reject()
{
    if (m_inRun)
        return;
    FixedDialog::reject();
}
