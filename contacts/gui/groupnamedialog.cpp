/*
 * The base of the group dialogs: a label and a name field at fixed positions, a filter on the
 * field that sends Enter to the derived dialog's runButton, and the checks of an entered name. A
 * derived dialog creates its button with makeButton and, from runButton, calls nameChecks.
 * nameChecks trims the name and tests it in a fixed order: empty, same as an existing group,
 * unusable as a file name, then length and reserved names. It stops at the first failure with a
 * warning.
 */
#include "contacts/gui/groupnamedialog.h"

#include "base/blanks.h"

#include "base/filenames.h"
#include "contacts/contactbook.h"
#include "contacts/contactrules.h"
#include "widgets/uiseam.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

GroupNameDialog::GroupNameDialog(QWidget* parent, ContactBook& book, const QString& caption)
    : FixedDialog(parent, caption, QSize(245, 87))
    , m_book(book)
{
    Label1 = new QLabel(QStringLiteral("Введите название группы"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(8, 8, 229, 16);

    group = new QLineEdit(this);
    group->setObjectName(QStringLiteral("group"));
    group->setGeometry(8, 26, 229, 21);
    Label1->setBuddy(group);  // names the field to screen readers
    // Lets eventFilter see the field's key presses before the field does.
    group->installEventFilter(this);
}

QPushButton* GroupNameDialog::makeButton(const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    // The same spot for every derived dialog's single button, under the field.
    button->setGeometry(142, 57, 95, 23);
    // Enter is handled by the field itself; a default button would run twice.
    button->setAutoDefault(false);
    button->setDefault(false);
    // Tab goes from the field to the button.
    setTabOrder(group, button);
    return button;
}

void GroupNameDialog::groupKeyDown(int key, Qt::KeyboardModifiers shift)
{
    // Modifiers do not matter: Shift+Enter or Ctrl+Enter runs the button as well.
    Q_UNUSED(shift);
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        runButton();
}

bool GroupNameDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == group && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter is consumed here (true is returned), so neither the field nor the dialog handles
        // it again; every other key goes on as usual.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            groupKeyDown(key->key(), key->modifiers());
            return true;
        }
    }
    return FixedDialog::eventFilter(watched, event);
}

void GroupNameDialog::warnExists() { ui::warning(this, QStringLiteral("Эта группа уже существует!")); }

bool GroupNameDialog::nameChecks(QString& name)
{
    // The trimmed text is put back so the field shows the name that is checked and saved.
    name = trimBlanks(group->text());
    if (name != group->text())
        group->setText(name);
    if (name.isEmpty()) {
        ui::warning(this, QStringLiteral("Вы не ввели название группы!"));
        return false;
    }
    // Compared with sameGroupName against every group, not by exact equality.
    for (const QString& other : m_book.groups()) {
        if (contactrules::sameGroupName(name, other)) {
            warnExists();
            return false;
        }
    }
    // The name becomes a file name: nothing may land outside the contacts folder or
    // make a file that another system can't hold.
    if (!contactrules::usableFileName(name)) {
        ui::warning(this,
                    QStringLiteral("Недопустимое название группы! Название не может содержать символы "
                                   "\\ / : * ? \" < > | и управляющие символы, а также быть \".\" или \"..\"."));
        return false;
    }
    // The byte warning counts the UTF-8 bytes of the file name: sixty Cyrillic letters take 120
    // bytes, plus 4 for ".dat", so 124.
    switch (contactrules::groupNameTrouble(name)) {
    case contactrules::NameTrouble::None: return true;
    case contactrules::NameTrouble::TooManyChars:
        ui::warning(this,
                    QStringLiteral("Слишком длинное название группы: не больше %1 символов.")
                        .arg(contactrules::kMaxGroupNameChars));
        return false;
    case contactrules::NameTrouble::TooManyBytes:
        ui::warning(this,
                    QStringLiteral("Слишком длинное название группы: имя её файла (с \".dat\") заняло бы "
                                   "%1 байт, а файловая система допускает не больше %2.")
                        .arg((name + QStringLiteral(".dat")).toUtf8().size())
                        .arg(filenames::kMaxNameBytes));
        return false;
    case contactrules::NameTrouble::DeviceName:
        ui::warning(this,
                    QStringLiteral("Недопустимое название группы: в Windows имена CON, PRN, AUX, NUL, "
                                   "COM1–COM9 и LPT1–LPT9 (с расширением или без) заняты устройствами, "
                                   "и такой файл группы там не открыть."));
        return false;
    }
    // Reached only by a value outside the cases listed.
    return true;
}
