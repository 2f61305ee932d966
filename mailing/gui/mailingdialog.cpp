#include "mailing/gui/mailingdialog.h"

#include "base/blanks.h"
#include "base/codepage.h"
#include "base/fileerror.h"
#include "contacts/contactbook.h"
#include "mailing/gui/smssizelabel.h"
#include "mailing/placeholders.h"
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
#include <QStyle>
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
    m_content = add<QWidget>(this, "content", QRect(0, 0, kWidth, kHeight + kNoteHeight));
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

    connectRun();
}

void MailingDialog::buildHeader(QWidget* panel)
{
    header = add<QFrame>(panel, "header", QRect(0, 0, kWidth, 49));
    Image = addLabel(header, "Image", QString(), QRect(8, 5, 33, 33));
    Image->setPixmap(QIcon(QStringLiteral(":/images/program.svg")).pixmap(33, 33));
    logo = addLabel(header, "logo", QStringLiteral("Создать новую рассылку"), QRect(48, 11, 295, 25));
    QFont logoFont(QStringLiteral("Georgia"));
    logoFont.setPixelSize(21);
    logoFont.setBold(true);
    logoFont.setItalic(true);
    logo->setFont(logoFont);
    logo->setAttribute(Qt::WA_TranslucentBackground);
}

void MailingDialog::buildFields(QWidget* panel)
{
    Label1 = addLabel(panel, "Label1", QStringLiteral("Отправитель:"), QRect(5, 56, 72, 13));
    from = add<QLineEdit>(panel, "from", QRect(88, 53, 265, 21));
    from->setMaxLength(12);

    Label2 = addLabel(panel, "Label2", QStringLiteral("Текст сообщения:"), QRect(5, 80, 92, 13));
    TEXT = add<QPlainTextEdit>(panel, "TEXT", QRect(5, 104, 350, 97));
    // The labels name their fields to screen readers.
    Label1->setBuddy(from);
    Label2->setBuddy(TEXT);
    TEXT->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TEXT->setTabChangesFocus(true);

    FlashSMS = add<QCheckBox>(panel, "FlashSMS", QRect(8, 211, 73, 20));
    FlashSMS->setText(QStringLiteral("Flash SMS"));
    Translit = add<QCheckBox>(panel, "Translit", QRect(88, 211, 57, 20));
    Translit->setText(QStringLiteral("Translit"));
}

void MailingDialog::buildButtons(QWidget* panel)
{
    start = addButton(panel, "start", QStringLiteral("Начать рассылку"));
    stop = addButton(panel, "stop", QStringLiteral("Остановить"));
    stop->hide();
    connect(start, &QPushButton::clicked, this, &MailingDialog::startClick);
    connect(stop, &QPushButton::clicked, this, &MailingDialog::stopClick);

    progress = add<QProgressBar>(panel, "progress", QRect(0, 240, kWidth, 18));
    progress->setTextVisible(false);
    progress->setRange(0, 100);
    progress->setValue(0);
}

void MailingDialog::buildStatusBar(QWidget* panel)
{
    StatusBar = add<QFrame>(panel, "StatusBar", QRect(0, 258, kWidth, 19));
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

    smsSizeLabel = new SmsSizeLabel(panel, QRect(5, 279, 352, 16), TEXT, Translit, [this] {
        return m_runContacts ? *m_runContacts : m_book.tickedCount() - m_passedOver;
    });
    smsSizeLabel->setSample([this] {
        placeholders::Sample sample;
        for (qsizetype row = 0; row < m_book.count(); ++row) {
            if (m_book.ticked(row))
                sample.take(m_book.fio(row), m_book.phone(row));
        }
        return sample;
    });
}

void MailingDialog::buildTestRow(QWidget* panel)
{
    testPhoneLabel = addLabel(panel, "testPhoneLabel", QStringLiteral("Пробный номер:"), QRect(5, 302, 86, 13));
    testPhone = add<QLineEdit>(panel, "testPhone", QRect(92, 298, 100, 21));
    testPhone->setMaxLength(16);
    testPhone->setAccessibleName(QStringLiteral("Номер для пробного сообщения"));
    testPhoneLabel->setBuddy(testPhone);
    testSend = addButton(panel, "testSend", QStringLiteral("Пробное сообщение"));
    testSend->setFont(font());
    testSend->setGeometry(196, 297, 120, 23);
    testSend->setAccessibleName(QStringLiteral("Пробное сообщение"));
    testSend->setToolTip(QStringLiteral("Отправить сообщение на один пробный номер, не трогая группу"));
    connect(testSend, &QPushButton::clicked, this, &MailingDialog::testSendClick);
    reportsFolder = addButton(panel, "reportsFolder", QStringLiteral("…"));
    reportsFolder->setFont(font());
    reportsFolder->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    reportsFolder->setText(QString());
    reportsFolder->setGeometry(320, 297, 33, 23);
    reportsFolder->setAccessibleName(QStringLiteral("Папка отчётов"));
    reportsFolder->setToolTip(QStringLiteral("Открыть папку отчётов (Ctrl+R)"));
    reportsFolder->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    connect(reportsFolder, &QPushButton::clicked, this, &MailingDialog::openReportsFolder);
}

void MailingDialog::buildGatewayNote(QWidget* panel)
{
    gatewayNote = addLabel(panel, "gatewayNote", QString(), QRect(5, kHeight, 352, kNoteHeight - 2));
    gatewayNote->setWordWrap(true);
    // Its text is what a screen reader says (and hears change); the purpose is described.
    gatewayNote->setAccessibleDescription(QStringLiteral("Шлюз"));
    gatewayNote->setStyleSheet(QStringLiteral("color: #a00000;"));
    gatewayNote->hide();
}

void MailingDialog::connectRun()
{
    m_run = new MailingRun(this);
    // The test send's own run: its statuses never reach the group's rows.
    m_testRun = new MailingRun(this);
    connect(m_testRun, &MailingRun::balanceChanged, this, &MailingDialog::showBalance);
    m_runs = makeRuns();
    m_run->setMessageSource([this](const MailingRecipient& r) {
        // Read again for each contact: an edit during a run reaches the contacts after it.
        // Each contact gets its own text, its name and phone put in.
        const RunMessage fields = memoFields();
        const PreparedMessage message =
            PrepareMessage(placeholders::personalText(fields.text, r.name, r.phone), fields.flash, fields.translit);
        if (RunRecord* record = m_runs->record())
            record->messageAsked(fields);
        return MailingMessage{fields.sender, message};
    });
    connect(m_run, &MailingRun::statusChanged, this, &MailingDialog::showStatus);
    connect(m_run, &MailingRun::progressChanged, this, [this](int value, int maximum) {
        progress->setMaximum(maximum);
        progress->setValue(value);
    });
    connect(m_run, &MailingRun::processedChanged, this,
            [this](int processed) { setPanel(0, QStringLiteral("Обработано: ") + QString::number(processed)); });
    connect(m_run, &MailingRun::balanceChanged, this, &MailingDialog::showBalance);
    connect(m_run, &MailingRun::sendAnswerChanged, this,
            [this](const QByteArray& body) { send->setPlainText(codepage::toUnicode(body)); });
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

void MailingDialog::openMailing()
{
    const ContactBook* rows = &m_book;
    const qsizetype ticked = rows->tickedCount();
    if (rows->count() == 0) {
        ui::warning(parentWidget(), QStringLiteral("В базе отсутствуют номера!"));
        return;
    }
    readSettings();
    if (m_settings.gatewayKey().isEmpty()) {
        ui::warning(parentWidget(), QStringLiteral("Вы не указали свой индивидуальный ключ для рассылки SMS!"));
        return;
    }
    if (ticked == 0) {
        ui::warning(parentWidget(), QStringLiteral("Для создания рассылки необходимо выбрать хотя бы 1 контакт!"));
        return;
    }
    // The key goes to no gateway the user hasn't seen, and to no address but the one set.
    const GatewayChoice gateway = gatewayChoice();
    if (!gateway.address) {
        ui::warning(parentWidget(), gateway.problem);
        return;
    }
    showGatewayNote(*gateway.address);
    fillTestPhone();
    const RecordedRuns::Offer offer = openingOffer();
    // «Позже»: the offer stays, and no other run starts on the group meanwhile. So
    // when another copy of the program holds the group.
    if (offer.kind == RecordedRuns::Offer::Kind::Later) {
        m_runs->releaseGroup();
        return;
    }
    progress->setValue(0);
    setPanel(0, QStringLiteral("Отправлено: 0"));
    countSendable();
    smsSizeLabel->refresh();
    // A run continued from its journal starts as the dialog shows.
    if (offer.kind == RecordedRuns::Offer::Kind::Continue)
        QTimer::singleShot(0, this, [this, offer] {
            if (isVisible() && !m_inRun && fieldsReady()) {
                runRecorded(offer.recipients, &offer);
                return;
            }
            m_runContacts.reset();
            smsSizeLabel->refresh();
        });
    ui::exec(this);
    m_runContacts.reset();
    // Another copy may open a mailing on the group from now on.
    m_runs->releaseGroup();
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

GatewayChoice MailingDialog::gatewayChoice() const
{
    return chooseGateway(m_settings.gateway(), m_settings.keyGateway(), !m_settings.gatewayKey().isEmpty());
}

void MailingDialog::readSettings()
{
    try {
        m_settings.load();
    } catch (const FileError&) {
        // The settings stay as they were last read or saved.
    }
}

bool MailingDialog::takeSettings(MailingRun& run)
{
    readSettings();
    const GatewayChoice gateway = gatewayChoice();
    if (!gateway.address)
        return false;
    // A new address gets clients of its own, without the old one's cookies.
    const std::string url = gateway.address->baseUrl();
    if (url != m_addressUrl) {
        m_run->setGatewayAddress(*gateway.address);
        m_testRun->setGatewayAddress(*gateway.address);
        m_addressUrl = url;
    }
    run.setKey(m_settings.gatewayKey());
    run.setProxy(m_settings.proxy());
    run.setConnections(m_settings.connections());
    return true;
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
    if (m_inRun || !fieldsReady())
        return;
    readSettings();
    if (const GatewayChoice gateway = gatewayChoice(); !gateway.address) {
        ui::warning(this, gateway.problem);
        return;
    }

    runRecorded(groupRows(), nullptr);
}

MailingVerdict MailingDialog::runOnce(const QList<MailingRecipient>& recipients)
{
    // Each run, a repeat and a continued run too, takes the settings saved last; a save
    // during a run counts from the next one.
    if (!takeSettings(*m_run))
        return {};
    // The list shows this run: its contacts start unjudged, and the other rows' marks are
    // an earlier run's.
    QList<int> rows;
    for (const MailingRecipient& r : recipients) {
        if (r.ticked)
            rows.append(r.row);
    }
    m_book.beginRun(rows);
    start->hide();
    stop->setText(QStringLiteral("Остановить"));
    stop->setEnabled(true);
    stop->show();
    m_inRun = true;

    // Both windows show the run as it goes, each painted at a steady pace.
    std::optional<RepaintPacer> dialogPaints(std::in_place, this);
    std::optional<RepaintPacer> listPaints(std::in_place, m_contactList->window());
    MailingVerdict verdict = m_run->run(recipients);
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

void MailingDialog::showStatus(int row, ContactOutcome status, const QString& reason)
{
    // The list shows the change at its next paint; no repaint of its own per row.
    m_book.setStatus(row, status, reason);
}

void MailingDialog::RefreshBalance()
{
    if (takeSettings(*m_run))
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
