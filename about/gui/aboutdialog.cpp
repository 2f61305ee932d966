/*
 * Builds a fixed-size About window from labels placed by hand: the program's name and version, a
 * group box of contact lines, and a wrapped licence line. The home-page and e-mail labels act as
 * links. The constructor makes the dialog their event filter, eventFilter turns a left-button
 * release inside one of them into Label6Click or Label9Click, and those open a URL through
 * ui::openUrl. The version label is placed from the title's geometry, so the title must be built
 * and sized first.
 */
#include "about/gui/aboutdialog.h"

#include "about/homepage.h"
#include "about/programversion.h"
#include "widgets/uiseam.h"

#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>

namespace {

// Every label shares Tahoma at 13 pixels. Underline is cleared explicitly, so the links show only
// as coloured text.
QFont tahoma13(bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    font.setBold(bold);
    font.setUnderline(false);
    return font;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, bool bold, bool blue)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(tahoma13(bold));
    // Plain text keeps characters in the version or the contact strings from being read as
    // rich-text markup.
    label->setTextFormat(Qt::PlainText);
    if (blue)
        label->setStyleSheet(QStringLiteral("color: blue;"));
    label->move(x, y);
    // adjustSize fits each label to its text, and the title's resulting right edge then positions
    // the version label.
    label->adjustSize();
    return label;
}

}  // namespace

QString AboutDialog::supportAddress() { return QStringLiteral("help@lunasms.ru"); }

QString AboutDialog::supportIcq() { return QStringLiteral("123456789"); }

AboutDialog::AboutDialog(QWidget* parent)
    : FixedDialog(parent, QStringLiteral("О программе"), QSize(238, 173))
{
    setObjectName(QStringLiteral("TForm9"));

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(0, 0, 238, 173);

    auto* logo = new QLabel(panel);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setGeometry(3, 3, 36, 33);
    logo->setPixmap(QIcon(QStringLiteral(":/images/program.svg")).pixmap(QSize(36, 33)));

    QLabel* title = makeLabel(panel, "Label1", QStringLiteral("Лунопочта"), 48, 5, true, false);
    // The version starts six pixels past the title's right edge. This relies on makeLabel having
    // already sized the title.
    version = makeLabel(panel, "version", QStringLiteral("версия ") + programVersion(), title->geometry().right() + 6,
                        5, false, false);
    makeLabel(panel, "Label2", QStringLiteral("Разработчики Лунопочты"), 37, 21, true, false);
    makeLabel(panel, "Label3", QStringLiteral("© 2026 Лунопочта"), 32, 37, true, false);

    auto* box = new QGroupBox(QStringLiteral("Контактная информация"), panel);
    box->setObjectName(QStringLiteral("GroupBox1"));
    box->setGeometry(5, 56, 228, 77);
    box->setStyleSheet(QStringLiteral("QGroupBox::title { color: blue; }"));

    Label7 = makeLabel(box, "Label7", QStringLiteral("Home Page  - "), 13, 16, false, true);
    Label6 = makeLabel(box, "Label6", homePageBase(), 101, 16, false, true);
    Label8 = makeLabel(box, "Label8", QStringLiteral("EmailSupport -"), 13, 32, false, true);
    Label9 = makeLabel(box, "Label9", supportAddress(), 101, 32, false, true);
    Label10 = makeLabel(box, "Label10", QStringLiteral("ICQ Support - "), 13, 48, false, true);
    Label11 = makeLabel(box, "Label11", supportIcq(), 101, 48, false, true);

    // The licence, under the contacts: GPL-3.0-or-later, whose text comes with the program.
    licence =
        makeLabel(panel, "licence", QStringLiteral("Свободная программа: GNU GPL 3 или новее"), 5, 137, false, false);
    licence->setToolTip(
        QStringLiteral("GPL-3.0-or-later; текст лицензии — в файле LICENSE и в "
                       "/usr/share/common-licenses/GPL-3"));
    licence->setWordWrap(true);
    // With word wrap on, the fixed width of 228 lets adjustSize work out the height of the wrapped
    // lines. Starting at x=5, the label ends at 233, leaving 5 pixels inside the 238-pixel window.
    licence->setFixedWidth(228);
    licence->adjustSize();

    // Only the home-page and e-mail labels become links; the third contact line stays plain text.
    for (QLabel* link : {Label6, Label9}) {
        link->setCursor(Qt::PointingHandCursor);
        link->setToolTip(link->text());  // the whole address, should the box clip it
        link->installEventFilter(this);
    }
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == Label6 || watched == Label9) && event->type() == QEvent::MouseButtonRelease) {
        // A click: the left button let go over the link.
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* label = static_cast<QLabel*>(watched);
        // The release counts only for the left button and only while the pointer is still inside
        // the label's own rect, so pressing on a link and dragging off it opens nothing.
        if (mouse->button() == Qt::LeftButton && label->rect().contains(mouse->position().toPoint())) {
            if (watched == Label6)
                Label6Click();
            else
                Label9Click();
            // Returning true consumes the release. Every other event, and every other watched
            // object, goes on to FixedDialog.
            return true;
        }
    }
    return FixedDialog::eventFilter(watched, event);
}

void AboutDialog::Label6Click() { ui::openUrl(QUrl(homePageBase() + QStringLiteral("/rudavez.php"))); }

// The mailto: scheme makes the URL an e-mail address rather than a web page.
void AboutDialog::Label9Click() { ui::openUrl(QUrl(QStringLiteral("mailto:") + supportAddress())); }
