#pragma once

#include "contacts/contactbook.h"

#include <QAbstractTableModel>

// The contact list of the main window: the shown contacts of the contact book, with
// phone, full name and status columns, a tick box and a status icon per row; a row whose
// send failed without an answer gives the reason as its tooltip, and so does a row passed
// over as the repeat of another (the row it repeats).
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

    QString statusText(qsizetype row) const { return statusText(m_book.status(row)); }
    int statusIcon(qsizetype row) const { return statusIcon(m_book.status(row)); }

Q_SIGNALS:
    void tickRequested(int row, bool ticked);

private:
    const ContactBook& m_book;
};
