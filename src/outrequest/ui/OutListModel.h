#pragma once

#include "client/OutRequestListItem.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>


// The rows of the out-request list, keyed by requestId. DisplayRole gives the reason; the delegate
// reads the rest through the roles below.
class OutListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        RequestIdRole = Qt::UserRole + 1,
        TimeRangeRole,  // the time-range line; "" for a row without both dates
        CategoryRole,
        RequesterRole,  // "<name>" or "<name> +<count>"
        StatusSymbolRole,
        StatusColorRole, // OutStatusLabel::Color as int
        StatusTitleRole,
    };

    explicit OutListModel(QObject *parent = nullptr);

    void setItems(const QList<OutRequestListItem> &items);
    // The row of an id; -1 when the list has none.
    int rowOf(const QString &requestId) const;
    static QString requesterText(const OutRequestListItem &item);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<OutRequestListItem> m_items;
};
