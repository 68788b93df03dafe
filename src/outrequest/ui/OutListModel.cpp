/*
 * Keeps a flat list of out-request items and serves it to a view through Qt list-model roles.
 * setItems replaces the whole list with a model reset, and data() derives each role's value from
 * the stored item when asked. The status roles are computed against the current UTC time on every
 * call, so they can change while the items stay the same.
 */
#include "outrequest/ui/OutListModel.h"

#include "client/DateFormat.h"
#include "outrequest/OutRequestStatusLabel.h"

OutListModel::OutListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void OutListModel::setItems(const QList<OutRequestListItem> &items)
{
    // The begin/end pair around the assignment makes attached views drop their indexes and
    // selections and re-read every row; no per-row signals are sent.
    beginResetModel();
    m_items = items;
    endResetModel();
}

int OutListModel::rowOf(const QString &requestId) const
{
    // Linear scan; if an id repeats, the first row holding it wins.
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).requestId == requestId)
            return row;
    }
    return -1;
}

QString OutListModel::requesterText(const OutRequestListItem &item)
{
    // A count of 0 gives the bare name; any other count is appended after " +", so a count of 2
    // gives "<name> +2".
    if (item.requesterCount == 0)
        return item.requesterName;
    return item.requesterName + QStringLiteral(" +") + QString::number(item.requesterCount);
}

int OutListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant OutListModel::data(const QModelIndex &index, int role) const
{
    // Also rejects an index whose row lies past the current list, as one kept from before a reset
    // that shrank it can.
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const OutRequestListItem &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return item.reason;
    case Qt::AccessibleTextRole:
        // The row as a screen reader says it: the status its symbol shows, then the reason.
        return outRequestStatusLabel(item, QDateTime::currentDateTimeUtc()).title + QStringLiteral(": ") +
               item.reason;
    case RequestIdRole: return item.requestId;
    case TimeRangeRole:
        // Both dates are needed; if either is missing, the row gets an empty string.
        return item.startDate && item.endDate ? timeRangeString(*item.startDate, *item.endDate) : QString();
    case CategoryRole: return item.category;
    case RequesterRole: return requesterText(item);
    case StatusSymbolRole:
    case StatusColorRole:
    case StatusTitleRole: {
        // One label serves all three status roles; the colour goes out as a plain int that the
        // delegate casts back.
        const OutStatusLabel label = outRequestStatusLabel(item, QDateTime::currentDateTimeUtc());
        if (role == StatusSymbolRole)
            return label.symbol;
        if (role == StatusTitleRole)
            return label.title;
        return int(label.color);
    }
    default: return {};
    }
}
