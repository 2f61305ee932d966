#include "contacts/gui/contactdialog.h"

#include "contacts/blanks.h"

#include "contacts/contactbook.h"
#include "contacts/contactrules.h"
#include "widgets/uiseam.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include <algorithm>

// Keeps typing and pasting within kPhoneLength characters without cutting a longer
// phone that the program put into the field: only a change that makes the text grow
// beyond the limit is cut back, to the length the text had before it.
class ContactDialog::PhoneLimit final : public QValidator {
public:
    explicit PhoneLimit(QObject* parent)
        : QValidator(parent)
    {}

    bool setting = false;  // the program is setting the text: take it whole

    State validate(QString& input, int& pos) const override
    {
        if (!setting) {
            const qsizetype limit = std::max<qsizetype>(contactrules::kPhoneLength, m_last.size());
            if (input.size() > limit) {
                // The inserted text ends at the cursor: drop its tail, as a field with a
                // length limit takes only as much of an insert as fits.
                const qsizetype excess = input.size() - limit;
                const qsizetype from = std::max<qsizetype>(0, pos - excess);
                input.remove(from, excess);
                pos = int(from);
            }
        }
        m_last = input;
        return Acceptable;
    }

private:
    mutable QString m_last;
};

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
    m_limit = new PhoneLimit(telefon);
    telefon->setValidator(m_limit);
    telefon->installEventFilter(this);

    Label2 = new QLabel(QStringLiteral("ФИО"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->setGeometry(8, 38, 54, 16);

    fio = new QLineEdit(this);
    fio->setObjectName(QStringLiteral("fio"));
    fio->setGeometry(64, 35, 245, 21);
    fio->installEventFilter(this);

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
    m_limit->setting = true;
    telefon->setText(phone);
    m_limit->setting = false;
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
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == telefon)
                telefonKeyDown(key->key(), key->modifiers());
            else
                fioKeyDown(key->key(), key->modifiers());
            return true;
        }
        if (watched == telefon) {
            const QString text = key->text();
            for (QChar c : text) {
                telefonKeyPress(c);
                if (c.isNull())
                    return true;  // refused: the field never sees the key
            }
        }
    }
    if (event->type() == QEvent::InputMethod && watched == telefon) {
        // Text composed by an input method is typed too: the same filter applies.
        auto* input = static_cast<QInputMethodEvent*>(event);
        QString kept;
        for (QChar c : input->commitString()) {
            telefonKeyPress(c);
            if (!c.isNull())
                kept.append(c);
        }
        if (kept.size() != input->commitString().size())
            input->setCommitString(kept, input->replacementStart(), input->replacementLength());
    }
    return FixedDialog::eventFilter(watched, event);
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
    if (m_book.phoneTaken(phone, exceptRow)) {
        ui::warning(this, QStringLiteral("Внимание! Этот номер телефона уже существует !"));
        return false;
    }
    return true;
}
