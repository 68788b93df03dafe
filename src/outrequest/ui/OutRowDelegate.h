#pragma once

#include <QStyledItemDelegate>

// Draws a row of the out-request list: the status symbol and the reason in bold, then the time range,
// the category and the requester, inset under the reason.
class OutRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    static QFont titleFont(const QFont &base);
};
