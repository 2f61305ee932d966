// The mailing dialog's controls, each at its place on the form.
#include "contacts/contactbook.h"
#include "mailing/gui/mailingdialog.h"
#include "mailing/gui/smssizelabel.h"
#include "mailing/placeholders.h"

#include <QCheckBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>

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
    // Every button starts at the start button's place; start and stop share that place and only
    // one shows at a time, while testSend and reportsFolder are moved afterwards.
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
    // Twelve characters at most for the sender; fieldsReady trims blanks and mailingFieldsWarning
    // judges what is left.
    from->setMaxLength(12);

    Label2 = addLabel(panel, "Label2", QStringLiteral("Текст сообщения:"), QRect(5, 80, 92, 13));
    TEXT = add<QPlainTextEdit>(panel, "TEXT", QRect(5, 104, 350, 97));
    // The labels name their fields to screen readers.
    Label1->setBuddy(from);
    Label2->setBuddy(TEXT);
    TEXT->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the memo instead of typing a tab, so the tab order set in the constructor runs
    // through it.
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
    // Hidden until runStarted swaps it in for start; runEnded and stopClick swap them back.
    stop->hide();
    connect(start, &QPushButton::clicked, this, &MailingDialog::startClick);
    connect(stop, &QPushButton::clicked, this, &MailingDialog::stopClick);

    progress = add<QProgressBar>(panel, "progress", QRect(0, 240, kWidth, 18));
    progress->setTextVisible(false);
    // A placeholder range until the session's progressChanged sets the real maximum and value.
    progress->setRange(0, 100);
    progress->setValue(0);
}

void MailingDialog::buildStatusBar(QWidget* panel)
{
    StatusBar = add<QFrame>(panel, "StatusBar", QRect(0, 258, kWidth, 19));
    m_panels[0] = addLabel(StatusBar, "Panel0", QStringLiteral("Обработано: 0"), QRect(0, 0, 100, 19));
    m_panels[1] = addLabel(StatusBar, "Panel1", QStringLiteral("Ваш баланс: 0"), QRect(100, 0, 262, 19));
    // The texts are mirrored so that panelText reads what setPanel last wrote; setPanel updates
    // the mirror and the label together.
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

    // The count the size line multiplies by: m_runContacts while a run or a continued offer holds
    // it, else ticked less passed over; with 10 ticked and 2 passed over by countSendable, 8.
    smsSizeLabel = new SmsSizeLabel(panel, QRect(5, 279, 352, 16), TEXT, Translit, [this] {
        return m_runContacts ? *m_runContacts : m_book.tickedCount() - m_passedOver;
    });
    // The sample is rebuilt from the ticked rows each time it is asked for; testSendClick takes
    // its name for the {ФИО} greeting.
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
    // Sixteen characters at most; testPhoneOf decides whether the text is a number at all.
    testPhone->setMaxLength(16);
    testPhone->setAccessibleName(QStringLiteral("Номер для пробного сообщения"));
    testPhoneLabel->setBuddy(testPhone);
    testSend = addButton(panel, "testSend", QStringLiteral("Пробное сообщение"));
    // addButton made it bold; the test row goes back to the dialog's plain font.
    testSend->setFont(font());
    testSend->setGeometry(196, 297, 120, 23);
    testSend->setAccessibleName(QStringLiteral("Пробное сообщение"));
    testSend->setToolTip(QStringLiteral("Отправить сообщение на один пробный номер, не трогая группу"));
    connect(testSend, &QPushButton::clicked, this, &MailingDialog::testSendClick);
    reportsFolder = addButton(panel, "reportsFolder", QStringLiteral("…"));
    reportsFolder->setFont(font());
    reportsFolder->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    // The "…" only satisfies addButton; the button shows the icon alone, and its accessible name
    // and tooltip say what it does.
    reportsFolder->setText(QString());
    reportsFolder->setGeometry(320, 297, 33, 23);
    reportsFolder->setAccessibleName(QStringLiteral("Папка отчётов"));
    reportsFolder->setToolTip(QStringLiteral("Открыть папку отчётов (Ctrl+R)"));
    // The shortcut the tooltip announces.
    reportsFolder->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    connect(reportsFolder, &QPushButton::clicked, this, &MailingDialog::openReportsFolder);
}

void MailingDialog::buildGatewayNote(QWidget* panel)
{
    // Placed at y = kHeight, just below the usual client area: it can be seen only when
    // showGatewayNote grows the fixed size by kNoteHeight, and the content panel was made tall
    // enough for it.
    gatewayNote = addLabel(panel, "gatewayNote", QString(), QRect(5, kHeight, 352, kNoteHeight - 2));
    gatewayNote->setWordWrap(true);
    // Its text is what a screen reader says (and hears change); the purpose is described.
    gatewayNote->setAccessibleDescription(QStringLiteral("Шлюз"));
    gatewayNote->setStyleSheet(QStringLiteral("color: #a00000;"));
    // Stays hidden until showGatewayNote finds the address is a reserved .invalid host.
    gatewayNote->hide();
}
