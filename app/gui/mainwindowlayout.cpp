// The main window's layout, its context menus and its key handling.
#include "app/gui/mainwindow.h"

#include "contacts/contactbook.h"
#include "contacts/gui/contactlistmodel.h"
#include "widgets/emptyhint.h"
#include "widgets/focusrow.h"
#include "widgets/fonts.h"
#include "widgets/imagelist.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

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
    column->addWidget(buildSearchBar(central));
    column->addWidget(buildBottomBar(central));
    setCentralWidget(central);
    updateStatus();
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

    Groups = new QTreeWidget(splitter);
    Groups->setObjectName(QStringLiteral("Groups"));
    Groups->setAccessibleName(QStringLiteral("Группы"));
    Groups->setColumnCount(1);
    Groups->setHeaderLabels({QStringLiteral("Группы")});
    Groups->setColumnWidth(0, 173);
    Groups->setRootIsDecorated(false);
    Groups->setSelectionMode(QAbstractItemView::SingleSelection);
    Groups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Groups->setMinimumWidth(179);
    Groups->setContextMenuPolicy(Qt::CustomContextMenu);
    Groups->viewport()->installEventFilter(this);
    Groups->installEventFilter(this);
    new FocusRowDelegate(Groups);
    new EmptyListHint(Groups, [] {
        return QStringLiteral("Групп пока нет.\n\nДобавьте группу: клавиша Insert или правая кнопка мыши, «Добавить».");
    });

    BaseModel = new ContactListModel(m_book, this);
    Base = new QTreeView(splitter);
    Base->setObjectName(QStringLiteral("Base"));
    Base->setAccessibleName(QStringLiteral("Контакты группы"));
    Base->setModel(BaseModel);
    Base->setRootIsDecorated(false);
    Base->setUniformRowHeights(true);  // keeps 100,000 rows fast
    Base->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Base->setSelectionBehavior(QAbstractItemView::SelectRows);
    Base->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Base->setContextMenuPolicy(Qt::CustomContextMenu);
    Base->setAllColumnsShowFocus(true);
    new FocusRowDelegate(Base);
    Base->header()->setStretchLastSection(false);
    Base->setColumnWidth(0, 190);
    Base->setColumnWidth(1, 305);
    Base->setColumnWidth(2, 153);
    // A click on a column's title sorts the rows shown; the file keeps its order.
    Base->header()->setSectionsClickable(true);
    Base->header()->setSortIndicatorShown(false);
    connect(Base->header(), &QHeaderView::sectionClicked, this, &MainWindow::sortClick);
    Base->installEventFilter(this);
    new EmptyListHint(Base, [this] {
        if (!m_book.hasSelectedGroup())
            return QStringLiteral("Контактов нет: сначала добавьте группу в списке слева.");
        if (!m_book.unreadable().isEmpty())
            return QStringLiteral(
                       "Файл группы \"%1\" не удаётся прочитать: %2\n\nКонтакты этой группы не показаны "
                       "и не изменяются. Группу можно переименовать или удалить.")
                .arg(m_book.selectedGroup(), m_book.unreadable());
        return QStringLiteral(
            "В группе нет контактов.\n\nДобавьте контакт: клавиша Insert или правая кнопка мыши, «Добавить».\n"
            "Загрузите контакты из файла CSV: Ctrl+I или кнопка «Импорт из CSV» внизу.");
    });

    splitter->addWidget(Groups);
    splitter->addWidget(Base);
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
        void (MainWindow::*slot)();
    };
    const CommandButton buttons[] = {
        {"import", "Импорт из CSV", QKeySequence(Qt::CTRL | Qt::Key_I), 1, 6, &MainWindow::importClick},
        {"settings", "Настройки", QKeySequence(Qt::CTRL | Qt::Key_Comma), 6, 33, &MainWindow::settingsClick},
        {"checkall", "Выбрать всё", QKeySequence(), 2, 60, &MainWindow::checkallClick},
        {"uncheckall", "Ни одного", QKeySequence(), 3, 87, &MainWindow::uncheckallClick},
        {"bulk", "Создать рассылку", QKeySequence(Qt::CTRL | Qt::Key_M), 5, 115, &MainWindow::bulkClick},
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

    status = new QLabel(strip);
    status->setObjectName(QStringLiteral("status"));
    // Its text is what a screen reader says (and hears change); the purpose is described.
    status->setAccessibleDescription(QStringLiteral("Состояние"));
    status->setTextFormat(Qt::PlainText);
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
    connect(search, &QToolButton::clicked, this, &MainWindow::searchClick);
    auto* searchAction = new QAction(QStringLiteral("Поиск"), this);
    searchAction->setObjectName(QStringLiteral("searchKey"));
    searchAction->setShortcut(searchKey);
    searchAction->setShortcutContext(Qt::WindowShortcut);
    connect(searchAction, &QAction::triggered, this, &MainWindow::searchClick);
    addAction(searchAction);
}

// The search bar: hidden until asked for, then a line between the lists and the buttons.
QFrame* MainWindow::buildSearchBar(QWidget* parent)
{
    searchBar = new QFrame(parent);
    searchBar->setObjectName(QStringLiteral("searchBar"));
    searchBar->setFixedHeight(30);
    auto* row = new QHBoxLayout(searchBar);
    row->setContentsMargins(8, 3, 8, 3);
    auto* label = new QLabel(QStringLiteral("Поиск:"), searchBar);
    label->setObjectName(QStringLiteral("searchLabel"));
    label->setTextFormat(Qt::PlainText);
    searchField = new QLineEdit(searchBar);
    searchField->setObjectName(QStringLiteral("searchField"));
    searchField->setAccessibleName(QStringLiteral("Поиск по телефону или ФИО"));
    searchField->setPlaceholderText(QStringLiteral("Телефон или ФИО"));
    searchField->setToolTip(
        QStringLiteral("Показывает только контакты, чей телефон или ФИО содержит набранное; "
                       "Esc закрывает поиск"));
    searchField->installEventFilter(this);
    label->setBuddy(searchField);
    auto* close = new QToolButton(searchBar);
    close->setObjectName(QStringLiteral("searchClose"));
    close->setAccessibleName(QStringLiteral("Закрыть поиск"));
    close->setText(QStringLiteral("Закрыть"));
    close->setToolTip(QStringLiteral("Закрыть поиск и показать всю группу (Esc)"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &MainWindow::closeSearch);
    connect(searchField, &QLineEdit::textChanged, this, &MainWindow::searchEdited);
    row->addWidget(label);
    row->addWidget(searchField, 1);
    row->addWidget(close);
    searchBar->hide();
    return searchBar;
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

void MainWindow::buildMenus()
{
    struct MenuCommand {
        const char* name;
        const char* caption;
        QKeySequence key;
        int icon;  // -1: none
        void (MainWindow::*slot)();
    };
    const auto makeMenu = [this](const char* name, QAbstractItemView* list, std::initializer_list<MenuCommand> items) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(name));
        for (const MenuCommand& item : items) {
            auto* action = new QAction(item.icon >= 0 ? imagelist::icon(item.icon) : QIcon(),
                                       QString::fromUtf8(item.caption), this);
            action->setObjectName(QString::fromLatin1(item.name));
            action->setShortcut(item.key);
            // The shortcut acts only while this list has the focus.
            action->setShortcutContext(Qt::WidgetShortcut);
            connect(action, &QAction::triggered, this, item.slot);
            menu->addAction(action);
            list->addAction(action);
        }
        // The position comes in the viewport's coordinates.
        connect(list, &QWidget::customContextMenuRequested, menu,
                [menu, list](const QPoint& pos) { menu->popup(list->viewport()->mapToGlobal(pos)); });
    };
    const QKeySequence restoreKey(Qt::CTRL | Qt::Key_Z);
    const QKeySequence clearKey(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete);
    makeMenu("G", Groups,
             {{"N5", "Добавить", QKeySequence(Qt::Key_Insert), 0, &MainWindow::N5Click},
              {"N10", "Изменить", QKeySequence(Qt::Key_F2), 12, &MainWindow::N10Click},
              {"N11", "Удалить", QKeySequence(Qt::Key_Delete), 7, &MainWindow::N11Click},
              {"restoreDeletedG", "Восстановить удалённое", restoreKey, -1, &MainWindow::restoreDeletedClick},
              {"clearDeletedG", "Очистить удалённое…", clearKey, -1, &MainWindow::clearDeletedClick}});
    makeMenu(
        "C", Base,
        {{"N12", "Добавить", QKeySequence(Qt::Key_Insert), 0, &MainWindow::N12Click},
         {"N13", "Изменить", QKeySequence(Qt::Key_F2), 12, &MainWindow::N13Click},
         {"N14", "Удалить", QKeySequence(Qt::Key_Delete), 7, &MainWindow::N14Click},
         {"restoreDeletedC", "Восстановить удалённое", restoreKey, -1, &MainWindow::restoreDeletedClick},
         {"clearDeletedC", "Очистить удалённое…", clearKey, -1, &MainWindow::clearDeletedClick},
         {"addToStopList", "Добавить в стоп-лист", QKeySequence(), -1, &MainWindow::addToStopListClick},
         {"stopList", "Стоп-лист…", QKeySequence(), -1, &MainWindow::stopListClick},
         // Sorting without a mouse: again reverses the order, as a click on the title.
         {"sortPhone", "Сортировать по телефону", QKeySequence(Qt::CTRL | Qt::Key_1), -1, &MainWindow::sortPhoneClick},
         {"sortFio", "Сортировать по ФИО", QKeySequence(Qt::CTRL | Qt::Key_2), -1, &MainWindow::sortFioClick},
         {"sortStatus", "Сортировать по статусу", QKeySequence(Qt::CTRL | Qt::Key_3), -1,
          &MainWindow::sortStatusClick}});
}

void MainWindow::openContextMenu(QAbstractItemView* list)
{
    // At the focused row, or at the top of an empty list.
    const QModelIndex current = list->currentIndex();
    const QPoint at = current.isValid() ? list->visualRect(current).center() : QPoint(8, 8);
    Q_EMIT list->customContextMenuRequested(at);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Groups->viewport() && event->type() == QEvent::MouseButtonPress) {
        m_groupRowBeforePress = Groups->currentItem() ? Groups->indexOfTopLevelItem(Groups->currentItem()) : -1;
    } else if ((watched == Base || watched == Groups) && event->type() == QEvent::KeyPress) {
        if (listKeyPress(static_cast<QAbstractItemView*>(watched), static_cast<QKeyEvent*>(event)))
            return true;
    } else if (watched == searchField && event->type() == QEvent::KeyPress
               && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        closeSearch();
        return true;
    } else if (event->type() == QEvent::Resize && watched->objectName() == QLatin1String("bottom")) {
        placeOnBottomBar(static_cast<QWidget*>(watched));
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::listKeyPress(QAbstractItemView* list, const QKeyEvent* key)
{
    if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
        openContextMenu(list);
        return true;
    }
    // The item views take some keys (F2 above all) for themselves before the
    // menu shortcuts see them: the list's own menu items come first.
    const QKeySequence pressed(key->keyCombination());
    for (QAction* action : list->actions()) {
        if (action->shortcut() == pressed && action->isEnabled()) {
            action->trigger();
            return true;
        }
    }
    if (list == Base && key->key() == Qt::Key_Escape && searchBar->isVisible()) {
        closeSearch();
        return true;
    }
    if (list == Base && key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
        // Space toggles the tick of the focused row.
        const int row = currentFileRow();
        if (row >= 0)
            BaseCheck(row, !m_book.ticked(row));
        return true;
    }
    return false;
}

void MainWindow::placeOnBottomBar(QWidget* bar)
{
    // The status line keeps its place relative to the middle of the bar;
    // "О программе" stays at the right edge.
    const int width = bar->width();
    if (auto* strip = bar->findChild<QFrame*>(QStringLiteral("bottomStrip")))
        strip->setGeometry(0, 7, width, 34);
    status->move(347 + (width - kBottomBarWidth) / 2, status->y());
    if (auto* about = bar->findChild<QPushButton*>(QStringLiteral("About")))
        about->move(width - kBottomBarWidth + 721, about->y());
}
