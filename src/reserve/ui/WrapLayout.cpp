/*
 * Lays out items in rows that wrap. arrange() is the one routine that both measures and places
 * items, so heightForWidth() and setGeometry() always break rows at the same points. Hidden
 * (empty) items are skipped everywhere. sizeHint() reports the single-row width, and minimumSize()
 * reports the widest item, so a parent may shrink the layout until its items wrap.
 */
#include "reserve/ui/WrapLayout.h"

#include <QWidget>

#include <algorithm>

WrapLayout::WrapLayout(QWidget *parent) : QLayout(parent) {}

WrapLayout::~WrapLayout()
{
    // The layout deletes every item that was added through addItem().
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void WrapLayout::addItem(QLayoutItem *item) { m_items.append(item); }

int WrapLayout::count() const { return int(m_items.size()); }

QLayoutItem *WrapLayout::itemAt(int index) const { return m_items.value(index); }

QLayoutItem *WrapLayout::takeAt(int index)
{
    // An index out of range gives null, which is also what ends the destructor's loop.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// No direction expands: spare width goes into the gaps between items, never into the items
// themselves.
Qt::Orientations WrapLayout::expandingDirections() const { return {}; }

int WrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize WrapLayout::minimumSize() const
{
    // As narrow as the widest item: everything else wraps.
    QSize size;
    for (const QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize WrapLayout::sizeHint() const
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
    const QMargins margins = contentsMargins();
    // n shown items have n-1 gaps between them, and a negative spacing() counts as zero.
    return QSize(width + std::max(0, shown - 1) * std::max(0, spacing()) + margins.left() + margins.right(),
                 height + margins.top() + margins.bottom());
}

void WrapLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = std::max(0, spacing());
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            shown.append(item);

    int y = area.top();
    qsizetype first = 0;
    while (first < shown.size()) {
        // As many items as fit beside each other; an item wider than the row alone gets the row.
        int used = shown.at(first)->sizeHint().width();
        qsizetype end = first + 1;
        // Example: row width 300, gap 6, items 100 wide. The sum grows 100, then 206, and the
        // third item would make 312, so the row holds two items.
        while (end < shown.size() && used + gap + shown.at(end)->sizeHint().width() <= area.width())
            used += gap + shown.at(end++)->sizeHint().width();
        int lineHeight = 0;
        for (qsizetype i = first; i < end; ++i)
            lineHeight = std::max(lineHeight, shown.at(i)->sizeHint().height());
        if (apply) {
            const qsizetype items = end - first;
            // With the numbers above, free is 94. The second item then starts at 100+6+94=200 and
            // ends flush with the right edge.
            const int free = std::max(0, area.width() - used);
            int x = area.left();
            for (qsizetype i = first; i < end; ++i) {
                QLayoutItem *item = shown.at(i);
                const int width = std::clamp(item->sizeHint().width(), item->minimumSize().width(), area.width());
                const int height = std::min(item->sizeHint().height(), lineHeight);
                // An item shorter than the row is centred vertically within it.
                item->setGeometry(QRect(x, y + (lineHeight - height) / 2, width, height));
                // The free space between the items, equally.
                x += width + gap + (items > 1 ? free / int(items - 1) : 0);
            }
        }
        y += lineHeight + gap;
        first = end;
    }
    // y includes a trailing gap after the last row, so it is dropped. Example: no margins, one row
    // 30 high, gap 6: y is 36, minus 6 gives 30.
    return y - (shown.isEmpty() ? 0 : gap) - rect.top() + contentsMargins().bottom();
}
