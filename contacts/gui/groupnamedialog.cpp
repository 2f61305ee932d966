#include "contacts/gui/groupnamedialog.h"

#include "contacts/blanks.h"

#include "app/gui/mainwindow.h"
#include "widgets/uiseam.h"
#include "contacts/gui/contactdialog.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

char16_t latinLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c; }

}  // namespace

bool GroupNameDialog::sameGroupName(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (latinLower(a[i].unicode()) != latinLower(b[i].unicode()))
            return false;
    }
    return true;
}

bool GroupNameDialog::usableFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 32)
            return false;
        switch (u) {
        case u'/':
        case u'\\':
        case u'<':
        case u'>':
        case u':':
        case u'"':
        case u'|':
        case u'?':
        case u'*':
            return false;
        default:
            break;
        }
    }
    return true;
}

GroupNameDialog::GroupNameDialog(MainWindow* main, const QString& caption)
    : FixedDialog(main, caption, QSize(245, 87))
    , m_main(main)
{
    Label1 = new QLabel(QStringLiteral("Введите название группы"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(8, 8, 229, 16);

    group = new QLineEdit(this);
    group->setObjectName(QStringLiteral("group"));
    group->setGeometry(8, 26, 229, 21);
    group->installEventFilter(this);
}

QPushButton* GroupNameDialog::makeButton(const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    button->setGeometry(142, 57, 95, 23);
    // Enter is handled by the field itself; a default button would run twice.
    button->setAutoDefault(false);
    button->setDefault(false);
    setTabOrder(group, button);
    return button;
}

void GroupNameDialog::groupKeyDown(int key, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(shift);
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        runButton();
}

bool GroupNameDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == group && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            groupKeyDown(key->key(), key->modifiers());
            return true;
        }
    }
    return FixedDialog::eventFilter(watched, event);
}

bool GroupNameDialog::pathTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void GroupNameDialog::warnExists() { ui::warning(this, QStringLiteral("Эта группа уже существует!")); }

bool GroupNameDialog::nameChecks(QString& name)
{
    name = trimBlanks(group->text());
    if (name != group->text())
        group->setText(name);
    if (name.isEmpty()) {
        ui::warning(this, QStringLiteral("Вы не ввели название группы!"));
        return false;
    }
    const QTreeWidget* groups = m_main->Groups;
    for (int i = 0; i < groups->topLevelItemCount(); ++i) {
        if (sameGroupName(name, groups->topLevelItem(i)->text(0))) {
            warnExists();
            return false;
        }
    }
    // The name becomes a file name: nothing may land outside the contacts folder or
    // make a file that another system can't hold.
    if (!usableFileName(name)) {
        ui::warning(this, QStringLiteral("Недопустимое название группы! Название не может содержать символы "
                                         "\\ / : * ? \" < > | и управляющие символы, а также быть \".\" или \"..\"."));
        return false;
    }
    return true;
}
