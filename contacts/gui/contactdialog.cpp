#include "contacts/gui/contactdialog.h"

#include "base/blanks.h"

#include "base/phonekey.h"
#include "contacts/contactbook.h"
#include "contacts/contactrules.h"
#include "widgets/uiseam.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QValidator>

#include <algorithm>

// What reaches the phone field other than by the program (typing, a paste, a drop, an
// input method) is judged as one insert that ends at the cursor. A number written with
// separators ("+7 (900) 123-45-67") keeps its digits; any other text passes the typing
// filter. A result longer than kPhoneLength is refused whole, with a word by the field,
// never cut. A longer phone that the program put into the field is kept whole; it can't
// grow.
class ContactDialog::PhoneInput final : public QValidator {
public:
    explicit PhoneInput(QLineEdit* field)
        : QValidator(field)
        , m_field(field)
    {}

    bool setting = false;  // the program is setting the text: take it whole

    State validate(QString& input, int& pos) const override
    {
        if (!setting && input != m_last)
            judgeInsert(input, pos);
        m_last = input;
        return Acceptable;
    }

private:
    void judgeInsert(QString& input, int& pos) const
    {
        // The text before the insert and the text after it are shared with what the
        // field held; the inserted text lies between them and ends at the cursor.
        qsizetype prefix = 0;
        const qsizetype prefixAtMost = std::min({input.size(), m_last.size(), qsizetype(pos)});
        while (prefix < prefixAtMost && input[prefix] == m_last[prefix])
            ++prefix;
        qsizetype suffix = 0;
        const qsizetype suffixAtMost =
            std::min({input.size() - prefix, m_last.size() - prefix, input.size() - qsizetype(pos)});
        while (suffix < suffixAtMost && input[input.size() - 1 - suffix] == m_last[m_last.size() - 1 - suffix])
            ++suffix;
        const QStringView inserted = QStringView(input).sliced(prefix, input.size() - suffix - prefix);

        QString kept;
        if (const std::optional<QString> digits = phonekey::writtenDigits(inserted)) {
            kept = *digits;
        } else {
            for (QChar c : inserted) {
                if (contactrules::phoneCharAllowed(c))
                    kept.append(c);
            }
        }
        const qsizetype limit = std::max<qsizetype>(contactrules::kPhoneLength, m_last.size());
        if (prefix + kept.size() + suffix > limit) {
            pos = int(m_last.size() - suffix);
            input = m_last;
            QToolTip::showText(m_field->mapToGlobal(QPoint(0, m_field->height())), tooLongText(), m_field);
            return;
        }
        input = input.left(prefix) + kept + input.right(suffix);
        pos = int(prefix + kept.size());
    }

    QLineEdit* m_field;
    mutable QString m_last;
};

QString ContactDialog::tooLongText()
{
    return QStringLiteral("В поле «Телефон» помещается не больше %1 символов: текст не добавлен.")
        .arg(contactrules::kPhoneLength);
}

ContactDialog::ContactDialog(QWidget* parent, ContactBook& book, const QString& caption)
    : FixedDialog(parent, caption, QSize(317, 91))
    , m_book(book)
{
    Label1 = new QLabel(QStringLiteral("Телефон"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(8, 11, 54, 16);

    telefon = new QLineEdit(this);
    telefon->setObjectName(QStringLiteral("telefon"));
    telefon->setGeometry(64, 8, 245, 21);
    m_input = new PhoneInput(telefon);
    telefon->setValidator(m_input);
    telefon->installEventFilter(this);

    Label2 = new QLabel(QStringLiteral("ФИО"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->setGeometry(8, 38, 54, 16);

    fio = new QLineEdit(this);
    fio->setObjectName(QStringLiteral("fio"));
    fio->setGeometry(64, 35, 245, 21);
    fio->installEventFilter(this);

    // The labels name their fields to screen readers.
    Label1->setBuddy(telefon);
    Label2->setBuddy(fio);
    setTabOrder(telefon, fio);
}

QPushButton* ContactDialog::makeButton(const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    button->setGeometry(214, 62, 95, 23);
    // Enter is handled by the fields themselves; a default button would run twice.
    button->setAutoDefault(false);
    button->setDefault(false);
    setTabOrder(fio, button);
    return button;
}

void ContactDialog::setPhone(const QString& phone)
{
    m_input->setting = true;
    telefon->setText(phone);
    m_input->setting = false;
}

void ContactDialog::telefonKeyPress(QChar& key)
{
    if (!contactrules::phoneCharAllowed(key))
        key = QChar(0);
}

void ContactDialog::telefonKeyDown(int key, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(shift);
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        runButton();
}

void ContactDialog::fioKeyDown(int key, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(shift);
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        runButton();
}

bool ContactDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == telefon || watched == fio)) {
        if (fieldKeyPress(watched == telefon, static_cast<QKeyEvent*>(event)))
            return true;
    }
    if (event->type() == QEvent::InputMethod && watched == telefon)
        telefonInputMethod(static_cast<QInputMethodEvent*>(event));
    return FixedDialog::eventFilter(watched, event);
}

bool ContactDialog::fieldKeyPress(bool inTelefon, QKeyEvent* key)
{
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (inTelefon)
            telefonKeyDown(key->key(), key->modifiers());
        else
            fioKeyDown(key->key(), key->modifiers());
        return true;
    }
    if (inTelefon) {
        const QString text = key->text();
        for (QChar c : text) {
            telefonKeyPress(c);
            if (c.isNull())
                return true;  // refused: the field never sees the key
        }
    }
    return false;
}

void ContactDialog::telefonInputMethod(QInputMethodEvent* input)
{
    // Text composed by an input method is typed too: the same filter applies.
    QString kept;
    for (QChar c : input->commitString()) {
        telefonKeyPress(c);
        if (!c.isNull())
            kept.append(c);
    }
    if (kept.size() != input->commitString().size())
        input->setCommitString(kept, input->replacementStart(), input->replacementLength());
}

bool ContactDialog::commonChecks(qsizetype exceptRow)
{
    const QString phone = trimBlanks(telefon->text());
    if (phone != telefon->text())
        setPhone(phone);
    const QString name = trimBlanks(fio->text());
    if (name != fio->text())
        fio->setText(name);

    if (phone.isEmpty()) {
        ui::warning(this, QStringLiteral("Внимание! Вы не заполнили поле \"Телефон\" !"));
        return false;
    }
    if (name.isEmpty()) {
        ui::warning(this, QStringLiteral("Внимание! Вы не заполнили поле \"ФИО\" !"));
        return false;
    }
    // Refused rather than stored as "?" without a word.
    const struct {
        const char* field;
        const QString& text;
    } fields[] = {{"Телефон", phone}, {"ФИО", name}};
    for (const auto& f : fields) {
        const QString unkept = contactrules::unkeptCharacters(f.text);
        if (!unkept.isEmpty()) {
            ui::warning(this,
                        QStringLiteral("Внимание! Поле \"%1\" содержит символы, которые нельзя сохранить: %2.")
                            .arg(QString::fromUtf8(f.field), unkept));
            return false;
        }
    }
    // The same number written otherwise ("8 900...", "+7 (900)...") is the same person.
    const qsizetype same = m_book.rowOfNumber(phone, exceptRow);
    if (same >= 0) {
        const QString written = m_book.phone(same);
        ui::warning(this,
                    written == phone ? QStringLiteral("Внимание! Этот номер телефона уже существует !")
                                     : QStringLiteral("Внимание! Этот номер телефона уже существует: %1 (%2) !")
                                           .arg(written, m_book.fio(same)));
        return false;
    }
    return true;
}
