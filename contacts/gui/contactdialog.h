#pragma once

#include "widgets/fixeddialog.h"

#include <QString>

class QInputMethodEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class ContactBook;

// What the two contact dialogs share: the phone and full name fields, the phone key
// filter, Enter as the button's shortcut and the checks of the entered contact.
class ContactDialog : public FixedDialog {
    Q_OBJECT
public:
    QLabel* Label1 = nullptr;
    QLineEdit* telefon = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* fio = nullptr;

    // Puts a phone into the field whole, even when it is longer than can be typed.
    void setPhone(const QString& phone);
    // The word by the phone field when a paste or a keystroke would make it too long.
    static QString tooLongText();

public Q_SLOTS:
    // A refused character is replaced by the null character.
    void telefonKeyPress(QChar& key);
    // Enter (either key) runs the dialog's button, whatever modifiers are held.
    void telefonKeyDown(int key, Qt::KeyboardModifiers shift);
    void fioKeyDown(int key, Qt::KeyboardModifiers shift);

protected:
    ContactDialog(QWidget* parent, ContactBook& book, const QString& caption);

    // The bottom-right button with its bold caption.
    QPushButton* makeButton(const char* name, const QString& caption);

    // Trims both fields and puts the texts back, then the two required-field checks and
    // the duplicate test against the phones of the shown contacts, the row
    // exceptRow left out. False after a message.
    bool commonChecks(qsizetype exceptRow);

    virtual void runButton() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

    ContactBook& m_book;

private:
    // A key pressed in the phone field (`inTelefon`) or the name field: Enter runs the
    // button, a character the phone can't hold is refused. True when the key is taken.
    bool fieldKeyPress(bool inTelefon, QKeyEvent* key);
    // An input method's text for the phone field, each character filtered as typed.
    void telefonInputMethod(QInputMethodEvent* input);

    class PhoneInput;
    PhoneInput* m_input = nullptr;
};
