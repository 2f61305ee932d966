// The contact list's search bar and its sort.
#include "contacts/gui/contactpane.h"

#include "contacts/gui/contactlistmodel.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeView>

// The search bar: hidden until asked for, then a line between the lists and the buttons.
void ContactPane::buildSearchBar()
{
    searchBar = new QFrame(m_window);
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
    // Escape in the field reaches the pane's eventFilter, which closes the search.
    searchField->installEventFilter(this);
    label->setBuddy(searchField);
    auto* close = new QToolButton(searchBar);
    close->setObjectName(QStringLiteral("searchClose"));
    close->setAccessibleName(QStringLiteral("Закрыть поиск"));
    close->setText(QStringLiteral("Закрыть"));
    close->setToolTip(QStringLiteral("Закрыть поиск и показать всю группу (Esc)"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &ContactPane::closeSearch);
    // Every change of the text runs the search again, including the clears done by closeSearch and
    // viewCleared.
    connect(searchField, &QLineEdit::textChanged, this, &ContactPane::searchEdited);
    row->addWidget(label);
    row->addWidget(searchField, 1);
    row->addWidget(close);
    searchBar->hide();
}

void ContactPane::searchClick()
{
    searchBar->show();
    // The rows' keys are made ready now, not at the first key typed.
    const QCursor wait(Qt::WaitCursor);
    // The override cursor is restored right after, so it covers only prepareSearch.
    QApplication::setOverrideCursor(wait);
    BaseModel->prepareSearch();
    QApplication::restoreOverrideCursor();
    searchField->setFocus();
    // Selecting the old text lets a reopened bar be typed over.
    searchField->selectAll();
}

void ContactPane::searchEdited(const QString& text)
{
    // The focused contact stays focused while it is shown.
    const int focus = currentFileRow();
    BaseModel->setSearch(text);
    if (const int row = BaseModel->viewRow(focus); row >= 0)
        Base->selectionModel()->setCurrentIndex(BaseModel->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    updateStatus();
}

void ContactPane::closeSearch()
{
    // Clearing the field fires textChanged, so searchEdited runs with empty text and the whole
    // group is shown again.
    searchField->clear();
    searchBar->hide();
    Base->setFocus();
    if (Base->currentIndex().isValid())
        Base->scrollTo(Base->currentIndex());
}

void ContactPane::sortClick(int column)
{
    // The order is ascending unless this column is already sorted ascending. Clicking phone three
    // times gives ascending, descending, then ascending again.
    const Qt::SortOrder order = BaseModel->sortColumn() == column && BaseModel->sortOrder() == Qt::AscendingOrder
        ? Qt::DescendingOrder
        : Qt::AscendingOrder;
    const int focus = currentFileRow();
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    BaseModel->sort(column, order);
    QApplication::restoreOverrideCursor();
    Base->header()->setSortIndicator(column, order);
    Base->header()->setSortIndicatorShown(true);
    // The focused contact is found again by its file row after the sort, then focused and scrolled
    // into view.
    if (const int row = BaseModel->viewRow(focus); row >= 0) {
        Base->selectionModel()->setCurrentIndex(BaseModel->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Base->scrollTo(BaseModel->index(row, 0));
    }
}

void ContactPane::viewCleared()
{
    // The model has already dropped its search; clearing the field still runs searchEdited with
    // empty text, which refreshes the status line as well.
    searchField->clear();
    searchBar->hide();
    Base->header()->setSortIndicatorShown(false);
    updateStatus();
}
