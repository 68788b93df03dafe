/*
 * Arranges items in rows at the trailing edge that wrap where the width runs out. One arrange pass
 * serves both heightForWidth (measuring only) and setGeometry (placing), so the height asked for
 * matches what is laid out. The layout owns the items it holds, and the destructor deletes them.
 * Hidden items take no room in rows or in the size hint.
 */
#include "outrequest/ui/FlowLayout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent)
    : QLayout(parent)
{
}

FlowLayout::~FlowLayout()
{
    // Takes items from the front until takeAt returns null on the empty list.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    // Out-of-range indices give null, which ends the destructor's loop.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const
{
    // Only the width matters here, and apply=false leaves the items where they are.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // The widest single item: every other one can go to a row of its own.
    QSize size;
    // Hidden items count here too, unlike in sizeHint and arrange.
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // Everything on one row.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        ++shown;
    }
    // Gaps go only between shown items: three items 40 wide with spacing 6 give 132.
    width += std::max(0, shown - 1) * spacing();
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    // spacing() can be negative, so it is clamped to 0.
    const int gap = std::max(0, spacing());
    // Rows first, then each row placed against the trailing edge.
    QList<QList<QLayoutItem *>> rows(1);
    int rowWidth = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // An item wider than the area is cut to the area's width, so it fills a row alone instead
        // of overflowing.
        const int width = std::min(item->sizeHint().width(), area.width());
        // A row's first item always goes in, so no row is left empty. With width 100 and gap 6,
        // two items 50 wide need 106 and are split into two rows.
        if (!rows.last().isEmpty() && rowWidth + gap + width > area.width()) {
            rows.append(QList<QLayoutItem *>());
            rowWidth = 0;
        }
        rowWidth += (rows.last().isEmpty() ? 0 : gap) + width;
        rows.last().append(item);
    }
    int y = area.top();
    bool first = true;
    for (const QList<QLayoutItem *> &row : rows) {
        if (row.isEmpty())
            continue;
        if (!first)
            y += gap;
        first = false;
        int height = 0;
        int width = 0;
        for (QLayoutItem *item : row) {
            height = std::max(height, item->sizeHint().height());
            width += std::min(item->sizeHint().width(), area.width());
        }
        width += gap * (int(row.size()) - 1);
        const bool rightToLeft = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
        // Right-to-left rows start at the left edge. Otherwise the row ends at area.right(), which
        // is inclusive, hence the +1: left 0, width 100 and a 60-wide row give x=40.
        int x = rightToLeft ? area.left() : area.right() + 1 - width;
        if (apply) {
            for (QLayoutItem *item : row) {
                const int w = std::min(item->sizeHint().width(), area.width());
                // Each item in a row takes the row's tallest height.
                item->setGeometry(QRect(x, y, w, height));
                x += w + gap;
            }
        }
        y += height;
    }
    const QMargins margins = contentsMargins();
    // Rows' height plus the vertical margins; with no shown items only the margins remain.
    return y - area.top() + margins.top() + margins.bottom();
}
