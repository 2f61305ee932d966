#include "mailing/gui/mailingdialog.h"

#include "base/blanks.h"
#include "base/codepage.h"
#include "contacts/contactbook.h"
#include "mailing/gui/smssizelabel.h"
#include "settings/programsettings.h"
#include "widgets/uiseam.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

namespace {

// The panel that carries the controls.
QWidget* addContent(QWidget* parent, QRect geometry)
{
    auto* content = new QWidget(parent);
    content->setObjectName(QStringLiteral("content"));
    content->setGeometry(geometry);
    return content;
}

}  // namespace

MailingDialog::MailingDialog(QWidget* parent, ContactBook& book, ProgramSettings& settings, QWidget* contactList)
    : FixedDialog(parent, QStringLiteral("Рассылка SMS сообщений"), QSize(kWidth, kHeight))
    , m_book(book)
    , m_settings(settings)
    , m_contactList(contactList)
{
    setObjectName(QStringLiteral("TForm3"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    // The panel that carries the controls fills the client area.
    m_content = addContent(this, QRect(0, 0, kWidth, kHeight + kNoteHeight));
    buildHeader(m_content);
    buildFields(m_content);
    buildButtons(m_content);
    buildStatusBar(m_content);
    buildTestRow(m_content);
    buildGatewayNote(m_content);

    setTabOrder(from, TEXT);
    setTabOrder(TEXT, FlashSMS);
    setTabOrder(FlashSMS, Translit);
    setTabOrder(Translit, start);
    setTabOrder(start, testPhone);
    setTabOrder(testPhone, testSend);
    setTabOrder(testSend, reportsFolder);

    connectSession();
}

void MailingDialog::connectSession()
{
    m_session = new MailingSession(m_settings, *this, this);
    connect(m_session, &MailingSession::statusChanged, this,
            // The list shows the change at its next paint; no repaint of its own per row.
            [this](int row, ContactOutcome status, const QString& reason) { m_book.setStatus(row, status, reason); });
    connect(m_session, &MailingSession::progressChanged, this, [this](int value, int maximum) {
        progress->setMaximum(maximum);
        progress->setValue(value);
    });
    connect(m_session, &MailingSession::processedChanged, this,
            [this](int processed) { setPanel(0, QStringLiteral("Обработано: ") + QString::number(processed)); });
    connect(m_session, &MailingSession::balanceChanged, this, &MailingDialog::showBalance);
    connect(m_session, &MailingSession::sendAnswerChanged, this,
            [this](const QByteArray& body) { send->setPlainText(codepage::toUnicode(body)); });
    connect(m_session, &MailingSession::runStarted, this, &MailingDialog::runStarted);
    connect(m_session, &MailingSession::runEnded, this, &MailingDialog::runEnded);
}

void MailingDialog::showBalance(const QString& balance)
{
    balans->setText(balance);
    setPanel(1, QStringLiteral("Ваш баланс: ") + balance);
}

MailingDialog::~MailingDialog() = default;

QString MailingDialog::panelText(int panel) const { return m_panelTexts[panel]; }

void MailingDialog::setPanel(int panel, const QString& text)
{
    m_panelTexts[panel] = text;
    m_panels[panel]->setText(text);
}

void MailingDialog::setReportsFolder(const QString& folder) { m_session->setReportsFolder(folder); }

void MailingDialog::openMailing()
{
    const qsizetype ticked = m_book.tickedCount();
    if (m_book.count() == 0) {
        ui::warning(parentWidget(), QStringLiteral("В базе отсутствуют номера!"));
        return;
    }
    const GatewaySnapshot gateway = readGatewaySettings(m_settings);
    if (m_settings.gatewayKey().isEmpty()) {
        ui::warning(parentWidget(), QStringLiteral("Вы не указали свой индивидуальный ключ для рассылки SMS!"));
        return;
    }
    if (ticked == 0) {
        ui::warning(parentWidget(), QStringLiteral("Для создания рассылки необходимо выбрать хотя бы 1 контакт!"));
        return;
    }
    // The key goes to no gateway the user hasn't seen, and to no address but the one set.
    if (!gateway.settings) {
        ui::warning(parentWidget(), gateway.problem);
        return;
    }
    showGatewayNote(gateway.settings->address);
    fillTestPhone();
    const MailingSession::Offer offer = openingOffer();
    // «Позже»: the offer stays, and no other run starts on the group meanwhile. So
    // when another copy of the program holds the group.
    if (offer.kind == MailingSession::Offer::Kind::Later) {
        m_session->release();
        return;
    }
    progress->setValue(0);
    setPanel(0, QStringLiteral("Отправлено: 0"));
    countSendable();
    smsSizeLabel->refresh();
    // A run continued from its journal starts as the dialog shows.
    if (offer.kind == MailingSession::Offer::Kind::Continue)
        QTimer::singleShot(0, this, [this, offer] {
            if (isVisible() && !inRun() && fieldsReady()) {
                runRecorded(offer.recipients, &offer);
                return;
            }
            m_runContacts.reset();
            smsSizeLabel->refresh();
        });
    ui::exec(this);
    m_runContacts.reset();
    // Another copy may open a mailing on the group from now on.
    m_session->release();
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

void MailingDialog::showGatewayNote(const GatewayAddress& address)
{
    // A name under .invalid never resolves: without a gateway of the user's, nothing goes out.
    const QString host = QString::fromStdString(address.host);
    const bool unset = host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid"));
    gatewayNote->setText(unset ? QStringLiteral("Шлюз не задан (%1 никуда не ведёт): укажите адрес шлюза в "
                                                "«Настройках» или строкой Gateway= в Settings.ini.")
                                     .arg(QString::fromStdString(address.host))
                               : QString());
    gatewayNote->setVisible(unset);
    setFixedSize(kWidth, unset ? kHeight + kNoteHeight : kHeight);
}

void MailingDialog::startClick()
{
    // After a stop the start button shows again while the run passes over the rows
    // left; a press then would begin a run inside the run.
    if (inRun() || !fieldsReady())
        return;
    runRecorded(groupRows(), nullptr);
}

void MailingDialog::runRecorded(const QList<MailingRecipient>& recipients, const MailingSession::Offer* offer)
{
    const bool started = m_session->start(m_book.shownGroup(), recipients, offer);
    m_runContacts.reset();
    // «Отмена» at the summary leaves the dialog as it was.
    if (started)
        close();
    else
        smsSizeLabel->refresh();
}

void MailingDialog::runStarted(const QList<int>& rows, qsizetype contacts, bool first)
{
    if (!first)
        setPanel(0, QStringLiteral("Обработано: 0"));
    m_runContacts = contacts;
    smsSizeLabel->refresh();
    // The list shows this run: its contacts start unjudged, and the other rows' marks are
    // an earlier run's.
    m_book.beginRun(rows);
    start->hide();
    stop->setText(QStringLiteral("Остановить"));
    stop->setEnabled(true);
    stop->show();
    m_dialogPaints.emplace(this);
    m_listPaints.emplace(m_contactList->window());
}

void MailingDialog::runEnded()
{
    start->show();
    stop->hide();
    stop->setText(QStringLiteral("Остановить"));
    stop->setEnabled(true);
    // The final state is painted before the message comes up over it.
    m_dialogPaints.reset();
    m_listPaints.reset();
}

void MailingDialog::stopClick()
{
    m_session->stop();
    progress->setValue(progress->maximum());
    // The sends under way are still being judged: the button says so until the run ends,
    // and a second start can't be pressed meanwhile.
    if (m_session->inRun()) {
        stop->setText(QStringLiteral("Остановка…"));
        stop->setEnabled(false);
    } else {
        start->show();
        stop->hide();
    }
}

void MailingDialog::RefreshBalance() { m_session->refreshBalance(); }

MailingSession::Offer MailingDialog::openingOffer()
{
    MailingSession::Offer offer = m_session->open(m_book.shownGroup(), [this] { return groupRows(); });
    if (offer.kind != MailingSession::Offer::Kind::Continue)
        return offer;
    from->setText(offer.message.sender);
    QString text = offer.message.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    TEXT->setPlainText(text);
    FlashSMS->setChecked(offer.message.flash);
    Translit->setChecked(offer.message.translit);
    m_runContacts = offer.recipients.size() - offer.skips.skipped.size();
    return offer;
}

QList<MailingRecipient> MailingDialog::groupRows() const
{
    QList<MailingRecipient> rows;
    rows.reserve(m_book.count());
    for (int i = 0; i < int(m_book.count()); ++i)
        rows.append({i, m_book.contact(i).phone, m_book.contact(i).checked, m_book.contact(i).fio});
    return rows;
}

void MailingDialog::countSendable()
{
    // The group can't change while the dialog is open over the main window. A stop list
    // that can't be read leaves everyone counted: no run starts then, and says why.
    QList<MailingRecipient> ticked;
    for (int i = 0; i < int(m_book.count()); ++i) {
        if (m_book.ticked(i))
            ticked.append({i, m_book.phone(i), true, {}});
    }
    const std::optional<RunSkips> skips = m_session->skipsOf(ticked);
    m_passedOver = skips ? skips->skipped.size() : 0;
}

void MailingDialog::closeEvent(QCloseEvent* event)
{
    // A run goes on to its end and closes the dialog itself.
    if (inRun()) {
        event->ignore();
        return;
    }
    FixedDialog::closeEvent(event);
}

void MailingDialog::reject()
{
    if (inRun())
        return;
    FixedDialog::reject();
}
