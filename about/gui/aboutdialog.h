#pragma once

#include "widgets/fixeddialog.h"

#include <QString>

class QLabel;

// О программе: the program's title and how to reach its makers.
class AboutDialog : public FixedDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent);

    static QString supportAddress();  // the support service's mailbox
    static QString supportIcq();

    // Components.
    QLabel* version = nullptr;  // the program's version, beside its name
    QLabel* licence = nullptr;  // the licence, under the contacts
    QLabel* Label6 = nullptr;   // home page link
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;  // e-mail link
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;  // ICQ number, plain text

public Q_SLOTS:
    void Label6Click();
    void Label9Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
