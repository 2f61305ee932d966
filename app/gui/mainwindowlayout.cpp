// The main window's layout: the header, the panes' lists side by side, the search bar and
// the bar of commands.
#include "app/gui/mainwindow.h"

#include "contacts/gui/contactpane.h"
#include "contacts/gui/grouppane.h"
#include "widgets/fonts.h"
#include "widgets/imagelist.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

QString loadStyleSheet()
{
    QFile f(QStringLiteral(":/theme.qss"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

constexpr int kBottomBarWidth = 848;  // the bar's layout is given for the opening width

}  // namespace

void MainWindow::buildLayout()
{
    applyLook();
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("content"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader(central));
    column->addWidget(buildLists(central), 1);
    column->addWidget(m_contacts->searchBar);
    column->addWidget(buildBottomBar(central));
    setCentralWidget(central);
    m_contacts->updateStatus();
}

void MainWindow::applyLook()
{
    installFontSubstitutes();
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    // Every window of the program uses it, the dialogs included.
    QApplication::setFont(font);
    setFont(font);
    setStyleSheet(loadStyleSheet());
    resize(848, 561);
    setMinimumSize(847, 561);
    centreOnScreen();
}

// The program's icon, the title and the copyright line.
QFrame* MainWindow::buildHeader(QWidget* parent)
{
    auto* header = new QFrame(parent);
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(49);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 8, 8, 8);
    auto* logo = new QLabel(header);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setFixedSize(33, 33);
    logo->setPixmap(imagelist::programIcon().pixmap(33, 33));
    auto* title = new QLabel(QStringLiteral("Список рассылок"), header);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    auto* copyright = new QLabel(QStringLiteral("© 2026 Лунопочта"), header);
    copyright->setObjectName(QStringLiteral("copyright"));
    copyright->setTextFormat(Qt::PlainText);
    headerRow->addWidget(logo);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    headerRow->addWidget(copyright);
    return header;
}

// The two lists with a splitter between them, each with its hint for when it is empty.
QSplitter* MainWindow::buildLists(QWidget* parent)
{
    auto* splitter = new QSplitter(Qt::Horizontal, parent);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setChildrenCollapsible(false);

    m_groups = new GroupPane(m_book, this);
    m_contacts = new ContactPane(m_book, this);
    splitter->addWidget(m_groups->Groups);
    splitter->addWidget(m_contacts->Base);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({179, 848 - 179});
    return splitter;
}

// The command buttons, the status line and "О программе". Each command has its key,
// which works anywhere in the window and is named in the button's tooltip.
QFrame* MainWindow::buildBottomBar(QWidget* parent)
{
    auto* bottom = new QFrame(parent);
    bottom->setObjectName(QStringLiteral("bottom"));
    bottom->setFixedHeight(41);
    auto* strip = new QFrame(bottom);
    strip->setObjectName(QStringLiteral("bottomStrip"));
    strip->setGeometry(0, 7, kBottomBarWidth, 34);

    struct CommandButton {
        const char* name;
        const char* hint;
        QKeySequence key;
        int icon;
        int x;
        std::function<void()> slot;
    };
    const CommandButton buttons[] = {
        {"import", "Импорт из CSV", QKeySequence(Qt::CTRL | Qt::Key_I), 1, 6, [this] { importClick(); }},
        {"settings", "Настройки", QKeySequence(Qt::CTRL | Qt::Key_Comma), 6, 33, [this] { settingsClick(); }},
        {"checkall", "Выбрать всё", QKeySequence(), 2, 60, [this] { m_contacts->checkallClick(); }},
        {"uncheckall", "Ни одного", QKeySequence(), 3, 87, [this] { m_contacts->uncheckallClick(); }},
        {"bulk", "Создать рассылку", QKeySequence(Qt::CTRL | Qt::Key_M), 5, 115, [this] { bulkClick(); }},
    };
    for (const CommandButton& b : buttons) {
        const QString hint = QString::fromUtf8(b.hint);
        auto* button = new QToolButton(strip);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setAccessibleName(hint);
        button->setIcon(imagelist::icon(b.icon));
        button->setIconSize(QSize(16, 16));
        button->setGeometry(b.x, 4, 25, 25);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setToolTip(hint);
        connect(button, &QToolButton::clicked, this, b.slot);
        if (!b.key.isEmpty()) {
            auto* action = new QAction(hint, this);
            action->setObjectName(QString::fromLatin1(b.name) + QStringLiteral("Key"));
            action->setShortcut(b.key);
            action->setShortcutContext(Qt::WindowShortcut);
            connect(action, &QAction::triggered, this, b.slot);
            addAction(action);
            button->setToolTip(QStringLiteral("%1 (%2)").arg(hint, b.key.toString(QKeySequence::NativeText)));
        }
    }
    // The command a mailing starts with says so in words, as README and the hints do.
    if (auto* bulk = strip->findChild<QToolButton*>(QStringLiteral("bulk"))) {
        bulk->setText(QStringLiteral("Создать рассылку"));
        bulk->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bulk->setGeometry(115, 4, 140, 25);
    }

    addSearchButton(strip);

    QLabel* status = m_contacts->status;
    status->setParent(strip);
    QFont bold = font();
    bold.setBold(true);
    status->setFont(bold);
    status->setGeometry(347, 10, 300, 14);

    auto* about = new QPushButton(imagelist::icon(4), QStringLiteral("О программе"), strip);
    about->setObjectName(QStringLiteral("About"));
    about->setAccessibleName(QStringLiteral("О программе"));
    about->setFont(bold);
    about->setGeometry(721, 4, 116, 25);
    connect(about, &QPushButton::clicked, this, &MainWindow::AboutClick);

    bottom->installEventFilter(this);
    return bottom;
}

// The search, a command on the contact list shown: a button of its own, beside the
// commands, and its key anywhere in the window.
void MainWindow::addSearchButton(QWidget* strip)
{
    auto* search = new QToolButton(strip);
    search->setObjectName(QStringLiteral("search"));
    search->setAccessibleName(QStringLiteral("Поиск контактов"));
    search->setIcon(QIcon(QStringLiteral(":/images/search.svg")));
    search->setIconSize(QSize(16, 16));
    search->setGeometry(262, 4, 25, 25);
    search->setAutoRaise(true);
    search->setFocusPolicy(Qt::StrongFocus);
    const QKeySequence searchKey(Qt::CTRL | Qt::Key_F);
    search->setToolTip(
        QStringLiteral("Поиск по телефону или ФИО (%1)").arg(searchKey.toString(QKeySequence::NativeText)));
    connect(search, &QToolButton::clicked, m_contacts, &ContactPane::searchClick);
    auto* searchAction = new QAction(QStringLiteral("Поиск"), this);
    searchAction->setObjectName(QStringLiteral("searchKey"));
    searchAction->setShortcut(searchKey);
    searchAction->setShortcutContext(Qt::WindowShortcut);
    connect(searchAction, &QAction::triggered, m_contacts, &ContactPane::searchClick);
    addAction(searchAction);
}

void MainWindow::centreOnScreen()
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect placed(QPoint(0, 0), size());
    placed.moveCenter(area.center());
    // On a screen smaller than the window the title bar stays reachable.
    move(std::max(placed.left(), area.left()), std::max(placed.top(), area.top()));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched->objectName() == QLatin1String("bottom"))
        placeOnBottomBar(static_cast<QWidget*>(watched));
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::placeOnBottomBar(QWidget* bar)
{
    // The status line keeps its place relative to the middle of the bar;
    // "О программе" stays at the right edge.
    const int width = bar->width();
    if (auto* strip = bar->findChild<QFrame*>(QStringLiteral("bottomStrip")))
        strip->setGeometry(0, 7, width, 34);
    QLabel* status = m_contacts->status;
    status->move(347 + (width - kBottomBarWidth) / 2, status->y());
    if (auto* about = bar->findChild<QPushButton*>(QStringLiteral("About")))
        about->move(width - kBottomBarWidth + 721, about->y());
}
