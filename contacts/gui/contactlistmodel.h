#pragma once

#include "contacts/contactbook.h"
#include "contacts/contactsearch.h"

#include <QAbstractTableModel>

#include <vector>

// The contact list of the main window: the shown contacts of the contact book, with
// phone, full name and status columns, a tick box and a status icon per row; a row whose
// send failed without an answer gives the reason as its tooltip, and so does a row passed
// over as the repeat of another (the row it repeats). A row outside the last run begun
// that still shows an outcome of an earlier one is greyed, with that said in its tooltip.
//
// The list is a view of the group's file: a search shows only the rows it finds
// (contactsearch.h) and a sort shows them in another order, while the file keeps its
// own. The model's rows are the places in that view; fileRow() gives the contact's place
// in the file, which is what every change of a contact is addressed by. Without a search
// or a sort the two are the same. A load of the same group (read again, edited, a delete,
// an import) keeps the search and the sort and applies them to what the file now holds;
// a load of another group shows it whole, in file order (viewCleared).
class ContactListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { PhoneColumn = 0, FioColumn = 1, StatusColumn = 2 };

    // Status icons: indexes into the image list.
    static constexpr int kIconNotProcessed = 8;
    static constexpr int kIconProcessing = 9;
    static constexpr int kIconSent = 10;
    static constexpr int kIconDuplicate = 13;   // grey, two of one
    static constexpr int kIconStopListed = 14;  // grey, barred
    // The tooltip of a row whose mark is from a run before the last one begun.
    static inline const QString kEarlierTip = QStringLiteral("результат прошлой рассылки");

    // A row's status text and image for an outcome.
    struct StatusLook {
        QString text;
        int icon = kIconNotProcessed;
    };
    static StatusLook statusLook(ContactOutcome status);
    static QString statusText(ContactOutcome status) { return statusLook(status).text; }
    static int statusIcon(ContactOutcome status) { return statusLook(status).icon; }

    explicit ContactListModel(const ContactBook& book, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A click on a tick box: asks for the tick through tickRequested; the book decides.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Of a file row.
    QString statusText(qsizetype row) const { return statusText(m_book.status(row)); }
    int statusIcon(qsizetype row) const { return statusIcon(m_book.status(row)); }

    // The file row a model row shows, and the model row of a file row (-1: not shown).
    int fileRow(int row) const { return m_viewed ? m_shown[size_t(row)] : row; }
    int viewRow(int fileRow) const;
    // Whether a search leaves rows out, or a sort orders them; the rows shown, in the
    // model's order, as file rows.
    bool searching() const { return !m_query.all; }
    bool sorted() const { return m_sortColumn >= 0; }
    std::vector<int> shownFileRows() const;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // The rows shown are those that `text` finds. A text that only narrows the last one
    // looks among the rows shown now.
    void setSearch(const QString& text);
    const QString& searchText() const { return m_searchText; }
    // Makes ready what the search runs through, so that the first key pressed is as quick
    // as the next ones.
    void prepareSearch();
    // The rows shown in the order of a column: phone by phone key, full name by the
    // Russian alphabet, status by outcome. A negative column: file order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The whole group in file order.
    void clearView();
    // The memory the search and the sort hold beside the rows.
    qsizetype viewBytes() const;

Q_SIGNALS:
    // A tick box clicked, with the file row of the contact.
    void tickRequested(int row, bool ticked);
    // The search and the sort were dropped (another group is shown).
    void viewCleared();

private:
    // A file row's tooltip: why its send failed, and whether its mark is an earlier run's.
    QVariant rowToolTip(int row) const;
    void bookReset();
    void bookAppended();
    void ensureIndex();
    // The rows in the order of the sort, before any search; empty for file order.
    std::vector<int> sortedRows() const;
    // The view applied afresh to the book's rows.
    void applyView();
    // Drops the search and the sort; the caller applies the view within a reset.
    void forgetView();
    // Shows these file rows (all of them in file order: no view at all).
    void showRows(std::vector<int> rows);
    bool showsFileOrder(const std::vector<int>& rows) const;

    const ContactBook& m_book;
    QString m_group;  // the group the view was made for
    QString m_searchText;
    contactsearch::Query m_query;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    contactsearch::Index m_index;
    std::vector<int> m_order;  // the sorted file rows (all of them); empty: file order
    bool m_viewed = false;     // m_shown stands between the model and the file
    bool m_appendResets = false;
    std::vector<int> m_shown;   // model row -> file row
    std::vector<int> m_viewOf;  // file row -> model row, -1 when not shown
};
