#pragma once

#include "widgets/fixeddialog.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class MainWindow;

// What the two contact dialogs share: the phone and full name fields, the phone key
// filter, Enter as the button's shortcut and the checks of the entered contact.
class ContactDialog : public FixedDialog {
    Q_OBJECT
public:
    // Longest phone that can be typed or pasted; a longer one the program puts in is
    // shown whole.
    static constexpr int kPhoneLength = 12;

    // Whether the phone field takes a typed character: judged by its Windows-1251 code;
    // a character the code page lacks is refused.
    static bool phoneCharAllowed(QChar c);


    QLabel* Label1 = nullptr;
    QLineEdit* telefon = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* fio = nullptr;

    // Puts a phone into the field whole, even when it is longer than can be typed.
    void setPhone(const QString& phone);

public Q_SLOTS:
    // A refused character is replaced by the null character.
    void telefonKeyPress(QChar& key);
    // Enter (either key) runs the dialog's button, whatever modifiers are held.
    void telefonKeyDown(int key, Qt::KeyboardModifiers shift);
    void fioKeyDown(int key, Qt::KeyboardModifiers shift);

protected:
    ContactDialog(MainWindow* main, const QString& caption);

    // The bottom-right button with its bold caption.
    QPushButton* makeButton(const char* name, const QString& caption);

    // Trims both fields and puts the texts back, then the two required-field checks and
    // the duplicate test against the phone column of the contact list, the row
    // exceptRow left out. False after a message.
    bool commonChecks(qsizetype exceptRow);

    virtual void runButton() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

    MainWindow* m_main;

private:
    class PhoneLimit;
    PhoneLimit* m_limit = nullptr;
};
