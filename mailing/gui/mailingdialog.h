#pragma once

#include "mailing/gatewayaddress.h"
#include "mailing/mailingsession.h"
#include "widgets/fixeddialog.h"
#include "widgets/repaintpacer.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTextEdit;
class ContactBook;
class ProgramSettings;
class SmsSizeLabel;

// Рассылка SMS сообщений: the sender, the message text and the two boxes. Its start
// button shows a summary of the run (recipients, SMS, the balance right now) and, once
// the user agrees, runs the mailing (MailingRun) to the ticked contacts of the contact
// list, showing the run as it goes: the rows' statuses, the bar and the two panels.
// Below them: the test send to one typed number, the reports folder, and a line when
// no gateway is set. The mailing itself is the session's (MailingSession): the dialog
// answers its questions and shows its signals.
class MailingDialog : public FixedDialog, private MailingSession::Window {
    Q_OBJECT
public:
    // The list view is painted at the run's pace alongside the dialog.
    MailingDialog(QWidget* parent, ContactBook& book, ProgramSettings& settings, QWidget* contactList);
    ~MailingDialog() override;

    // Run by the main window's mailing button: the three checks, then the dialog.
    void openMailing();

    // Where each run writes its report and its journal (Reports/ in the program folder);
    // without one, runs write neither.
    void setReportsFolder(const QString& folder);

    // The balance request; panel 1 shows the answer. A failed request changes nothing.
    void RefreshBalance();

    // Whether a run is under way (from the start press to the end of its last message).
    bool inRun() const { return m_session->busy(); }

    // The texts of the status bar's two panels.
    QString panelText(int panel) const;

public Q_SLOTS:
    void startClick();
    void stopClick();
    // The message to the number in testPhone alone, after a question whose default is No;
    // the gateway's answer is shown, and the send has a report of its own.
    void testSendClick();
    void openReportsFolder();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // Components, found by their object names from outside.
    QFrame* header = nullptr;
    QLabel* Image = nullptr;
    QLabel* logo = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* from = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* TEXT = nullptr;
    QCheckBox* FlashSMS = nullptr;
    QCheckBox* Translit = nullptr;
    QPushButton* start = nullptr;
    QPushButton* stop = nullptr;
    QProgressBar* progress = nullptr;
    QFrame* StatusBar = nullptr;
    QLabel* balans = nullptr;              // the latest balance answer; never shown
    QTextEdit* send = nullptr;             // the latest send answer as received; never shown
    SmsSizeLabel* smsSizeLabel = nullptr;  // the message's size, on a line under the status bar
    QLabel* testPhoneLabel = nullptr;
    QLineEdit* testPhone = nullptr;  // the test send's number (TestPhone in Settings.ini)
    QPushButton* testSend = nullptr;
    QPushButton* reportsFolder = nullptr;  // opens Reports/ in the desktop's file manager
    QLabel* gatewayNote = nullptr;         // shown when no gateway is set

    static constexpr int kWidth = 362;
    static constexpr int kHeight = 325;     // without the line about the gateway
    static constexpr int kNoteHeight = 30;  // that line

    // In mailingform.cpp: the constructor's steps, top to bottom.
    void buildHeader(QWidget* panel);
    void buildFields(QWidget* panel);
    void buildButtons(QWidget* panel);
    void buildStatusBar(QWidget* panel);
    void buildTestRow(QWidget* panel);
    void buildGatewayNote(QWidget* panel);
    void connectSession();

    // In mailinganswers.cpp: the session's questions, answered by the user.
    std::optional<RunMessage> fields(bool check) override;
    bool confirmSummary(const RunSummary& summary) override;
    MailingSession::Answer ask(const QString& text, const QString& report) override;
    void tell(const QString& text, bool warning, const QString& report) override;

    void showBalance(const QString& balance);
    // The line under the window when the address is the reserved one that leads nowhere.
    void showGatewayNote(const GatewayAddress& address);
    // TestPhone from Settings.ini into an empty field.
    void fillTestPhone();
    // The start checks on the fields, with their warnings; whether a run may start.
    bool fieldsReady();
    void setPanel(int panel, const QString& text);
    // A run begins and ends: the buttons and the paints that go with it.
    void runStarted(const QList<int>& rows, qsizetype contacts, bool first);
    void runEnded();
    // `offer`: the offer that brought the run, which answered its summary already.
    void runRecorded(const QList<MailingRecipient>& recipients, const MailingSession::Offer* offer);
    // Every row of the shown group as a run gets them.
    QList<MailingRecipient> groupRows() const;
    // The ticked contacts that a run from the fields would send to: ticked, less those it
    // passes over (repeated and stopped numbers), counted once as the dialog opens.
    void countSendable();
    // An offer left open on the shown group: asked about, and a run to continue put
    // into the fields.
    MailingSession::Offer openingOffer();
    RunMessage memoFields() const;
    // The window a message box is centred on: the dialog once it shows.
    QWidget* boxParent();

    ContactBook& m_book;
    ProgramSettings& m_settings;
    QWidget* m_contactList;
    QLabel* m_panels[2] = {nullptr, nullptr};
    QString m_panelTexts[2];  // what the panels say

    QWidget* m_content = nullptr;
    MailingSession* m_session = nullptr;
    // Both windows show a run as it goes, each painted at a steady pace.
    std::optional<RepaintPacer> m_dialogPaints;
    std::optional<RepaintPacer> m_listPaints;
    // The contacts of the run about to start or under way, which the size line counts
    // instead of the ticked ones.
    std::optional<qsizetype> m_runContacts;
    qsizetype m_passedOver = 0;  // of the ticked contacts, those a run passes over
};
