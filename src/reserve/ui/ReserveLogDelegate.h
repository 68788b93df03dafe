#pragma once

#include <QStyledItemDelegate>

// Paints one line of the reservation log: its text in its colour on black, unwrapped, and below it a
// gray divider across the whole width of the view. Sizes come from the model (ReserveLogModel's
// uniform row size), so nothing is measured while painting or laying out.
class ReserveLogDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QColor dividerColor();
};
