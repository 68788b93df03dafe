/*
 * Draws each out-request row: the status symbol at the top left, the title in a larger bold font
 * beside it, then the time range, category and requester lines below, all indented past the
 * symbol. Paint first has the style draw only the item background and selection, then draws its
 * own content on top in palette colours that change when the row is selected. sizeHint and paint
 * use the same title font and vertical spacing, so changing one needs a matching change in the
 * other.
 */
#include "outrequest/ui/OutRowDelegate.h"

#include "outrequest/ui/OutListModel.h"
#include "outrequest/ui/OutSymbols.h"

#include <QApplication>
#include <QPainter>

namespace {
// Horizontal offset of all text from the row's left edge. It leaves a column for the symbol, which
// is drawn at area.left().
constexpr int Inset = 25;
constexpr int Margin = 8;
}

QFont OutRowDelegate::titleFont(const QFont &base)
{
    QFont font = base;
    // Scales the base size by 1.25, so a 10 pt base gives 12.5 pt.
    font.setPointSizeF(base.pointSizeF() * 1.25);
    font.setBold(true);
    return font;
}

QSize OutRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QFontMetrics title(titleFont(option.font));
    // Worked example: with Margin 8, a title height of 20 and a line height of 15, the hint is 16
    // + 20 + 45 + 6 = 87. The extra 6 covers the gap that paint leaves below the title.
    const int line = option.fontMetrics.height();
    // No width of its own: a row is as wide as the list, whose texts it elides.
    return QSize(0, Margin * 2 + title.height() + 3 * line + 6);
}

void OutRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Removing the text and icon makes the style paint only the background and selection
    // highlight. Otherwise its default text would overlap the custom layout.
    background.text.clear();
    background.icon = QIcon();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = option.palette;
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // Selected rows draw the secondary lines in the highlighted-text colour so they stay readable
    // on the highlight.
    const QColor secondary = selected ? text : palette.color(QPalette::PlaceholderText);

    // Restored at the end, so the font and pen changes never leak into later rows.
    painter->save();
    const QRect area = option.rect.adjusted(Margin, Margin, -Margin, -Margin);
    const QFont title = titleFont(option.font);
    const QFontMetrics titleMetrics(title);
    const int symbolSide = titleMetrics.height() - 4;

    const auto statusColor = OutStatusLabel::Color(index.data(OutListModel::StatusColorRole).toInt());
    // Only the Primary colour is swapped when selected, because it is the palette text colour and
    // would vanish on the highlight. Other hues keep their colour.
    const QColor symbolColor = selected && statusColor == OutStatusLabel::Color::Primary
                                   ? text
                                   : OutSymbols::color(statusColor, palette);
    const QPixmap symbol = OutSymbols::pixmap(index.data(OutListModel::StatusSymbolRole).toString(), symbolColor,
                                              symbolSide, painter->device()->devicePixelRatioF());
    // The symbol's side is the title height minus 4, so an offset of 2 centres it vertically on
    // the title line.
    painter->drawPixmap(area.left(), area.top() + 2, symbol);

    painter->setFont(title);
    painter->setPen(text);
    const QRect titleRect(area.left() + Inset, area.top(), area.width() - Inset, titleMetrics.height());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                              titleRect.width()));

    painter->setFont(option.font);
    const int line = option.fontMetrics.height();
    // QRect::bottom() is top + height - 1, so the first detail line starts 3 pixels below the
    // title box.
    int y = titleRect.bottom() + 4;
    const QStringList lines{index.data(OutListModel::TimeRangeRole).toString(),
                            index.data(OutListModel::CategoryRole).toString(),
                            index.data(OutListModel::RequesterRole).toString()};
    for (int i = 0; i < lines.size(); ++i) {
        // The first line (time range) uses the main text colour; the category and requester use
        // the secondary colour.
        painter->setPen(i == 0 ? text : secondary);
        const QRect lineRect(area.left() + Inset, y, area.width() - Inset, line);
        painter->drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(lines.at(i), Qt::ElideRight, lineRect.width()));
        y += line;
    }
    painter->restore();
}
