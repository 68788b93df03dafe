/*
 * Paints each log row as a black band whose width is stretched to the view's viewport, with its
 * text drawn from the row's own font and colour roles and a gray line along its bottom edge.
 */
#include "reserve/ui/ReserveLogDelegate.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QPainter>

namespace {

constexpr int TextMargin = 4;

} // namespace

QColor ReserveLogDelegate::dividerColor() { return QColor(0x8e, 0x8e, 0x93); }

QSize ReserveLogDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // The size comes from the model's SizeHintRole, so no text is measured here.
    return index.data(Qt::SizeHintRole).toSize();
}

void ReserveLogDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect rect = option.rect;
    // The divider reaches the view's right edge even when every line is narrower than the view.
    int right = rect.right();
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        right = std::max(right, view->viewport()->width() - 1);
    // The row keeps the item's left edge and height but reaches at least the viewport's last pixel
    // column.
    const QRect row(rect.left(), rect.top(), right - rect.left() + 1, rect.height());

    painter->save();
    painter->fillRect(row, Qt::black);
    painter->setFont(index.data(Qt::FontRole).value<QFont>());
    painter->setPen(index.data(Qt::ForegroundRole).value<QBrush>().color());
    // The text is inset 4 pixels from the left and stops 2 pixels above the bottom, leaving the
    // divider's line clear.
    const QRect text = row.adjusted(TextMargin, 0, 0, -2);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data().toString());
    painter->setPen(dividerColor());
    painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    painter->restore();
}
