#pragma once

#include "widgets/fixeddialog.h"
#include "mailing/gatewayclient.h"
#include "mailing/messagetext.h"

#include <QString>
#include <QThread>

#include <functional>
#include <memory>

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

// Рассылка SMS сообщений: the sender, the message text, the two boxes, and the run
// that sends the message to every ticked contact of the contact list.
//
// The dialog owns the program's one gateway client. It lives on a worker thread of its
// own: while a request is under way the window keeps painting and taking clicks, and
// the run waits for the answer before it goes on, so the steps keep their order.
class MailingDialog : public FixedDialog {
    Q_OBJECT
public:
    // contactList: the view of the contacts, repainted with the dialog during a run.
    MailingDialog(QWidget* parent, ContactBook& book, const ProgramSettings& settings, QWidget* contactList);
    ~MailingDialog() override;

    // Run by the main window's mailing button: the three checks, then the dialog.
    void openMailing();

    // Where the requests go (the build-time gateway unless changed). Only while no run
    // is under way; the client made for the new address starts without cookies.
    void setGatewayAddress(const GatewayAddress& address);

    // Content and message type from the memo and the two boxes as they are now.
    PreparedMessage PrepareMessage() const;

    // What became of one contact.
    enum class Outcome { Sent, Refused, NoAnswer };
    // One contact of a run: status "Обрабатывается", the send request and right after
    // it the balance request, the verdict. Throws GatewayError when the send request
    // fails (the row then stays "Обрабатывается" and no balance is asked).
    Outcome SendToContact(int row);
    // The balance request; panel 1 shows the answer. A failed request changes nothing.
    void RefreshBalance();

    // Whether a run is under way (from the start press to the end of its last message).
    bool inRun() const { return m_inRun; }

    // The texts of the status bar's two panels.
    QString panelText(int panel) const;

    // Components.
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
    QLabel* balans = nullptr;  // the latest balance answer; never shown
    QTextEdit* send = nullptr;  // the latest send answer as received; never shown

public Q_SLOTS:
    void startClick();
    void stopClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // Runs a request on the worker thread with the program's proxy settings as they
    // are now, and waits for it while the window goes on handling its events. Rethrows
    // the request's error.
    GatewayAnswer request(std::function<GatewayAnswer(GatewayClient&)> job);
    void setPanel(int panel, const QString& text);
    void showBalance(const GatewayAnswer& answer);

    ContactBook& m_book;
    const ProgramSettings& m_settings;
    QWidget* m_contactList;
    QLabel* m_panels[2] = {nullptr, nullptr};
    QString m_panelTexts[2];  // what the panels say

    bool m_running = false;  // cleared by the stop button and at the end of a run
    bool m_inRun = false;    // from the start press until the run has ended
    bool m_stopped = false;  // the stop button was pressed during this run
    int m_processed = 0;     // contacts judged sent or refused in this run
    QString m_lastAnswer;    // decoded text of the latest send answer
    QByteArray m_sendBody;   // what `send` shows, as received

    QThread m_thread;
    QObject* m_worker = nullptr;  // lives on m_thread; runs the requests
    // Made, used and destroyed on the worker thread only.
    std::unique_ptr<GatewayClient> m_client;
};
