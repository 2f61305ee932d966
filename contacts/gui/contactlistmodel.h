#pragma once

#include "contacts/contact.h"

#include <QAbstractTableModel>
#include <QList>

// The contact list of the main window: phone, full name and status columns, a tick box
// and a status icon per row. Rows mirror the sections of the shown group's file.
class ContactListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { PhoneColumn = 0, FioColumn = 1, StatusColumn = 2 };

    // Status icons: indexes into the main window's image list.
    static constexpr int kIconNotProcessed = 8;
    static constexpr int kIconProcessing = 9;
    static constexpr int kIconSent = 10;

    static const QString& notProcessedText();  // "Не обработано"

    explicit ContactListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    qsizetype count() const { return m_contacts.size(); }
    qsizetype tickedCount() const { return m_ticked; }
    const ContactList& contacts() const { return m_contacts; }
    const Contact& contact(qsizetype row) const { return m_contacts.at(row); }
    QString statusText(qsizetype row) const { return m_status.at(row).text; }
    int statusIcon(qsizetype row) const { return m_status.at(row).icon; }

    void clear();
    // Appends rows with the status "Не обработано"; ticks as given, no tickChanged.
    void appendContacts(const ContactList& contacts);
    void appendContact(const Contact& contact) { appendContacts({contact}); }

    // A real change of a tick emits tickChanged; the same value does nothing. Rows that
    // show the same section of the file (a repeated section name) change with it.
    void setTick(qsizetype row, bool ticked);
    // Sets every tick; returns whether any changed. Emits no tickChanged.
    bool setAllTicks(bool ticked);

    // The list has just been written as sections 1..N: row i stands for section i.
    void setFileOrder();

    void setStatus(qsizetype row, const QString& text, int icon);
    // Removes the rows (any order, no repeats).
    void removeRowsAt(QList<int> rows);

Q_SIGNALS:
    void tickChanged(int row);

private:
    struct Status {
        QString text;
        int icon = kIconNotProcessed;
    };
    ContactList m_contacts;
    QList<Status> m_status;
    qsizetype m_ticked = 0;
    // Some row may show another row's section: a row's section differs from its place.
    bool m_mayShareSections = false;
};
