/*
 * Lays out and paints notification rows for an item view. layoutFor measures a row: a bold title
 * line, then the content wrapped to the row width. It yields the fonts, the content lines and the
 * height. sizeHint reports that height at the viewport's width. paint draws the style's item
 * background, then the day at the right, the elided title, the content lines and a faint rule
 * along the bottom. Both go through layoutFor, so the drawn lines match the hinted height when
 * their widths agree.
 */
#include "campus/ui/NotificationRowDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QTextLayout>

namespace {
// The inset on every side of a row, also used as the gap between the title and the day.
constexpr int padding = 8;
constexpr int headerGap = 2;

QFont headlineFont(const QFont &base)
{
    QFont font = base;
    font.setBold(true);
    return font;
}

// The content broken into lines of `width`, at most maxContentLines; the last one elided when cut.
QStringList contentLines(const QString &text, const QFont &font, int width)
{
    QStringList lines;
    const QFontMetrics metrics(font);
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        // Most paragraphs fit on one line: measuring them is enough, no line breaking needed.
        if (metrics.horizontalAdvance(paragraph) <= width) {
            // A sixth line would pass the limit, so an ellipsis is added to the fifth, which is
            // elided to fit; the rest is dropped.
            if (lines.size() == NotificationRowDelegate::maxContentLines) {
                lines.last() = metrics.elidedText(lines.last() + QStringLiteral("\u2026"), Qt::ElideRight, width);
                return lines;
            }
            lines.append(paragraph.trimmed());
            continue;
        }
        // A paragraph wider than the row is broken by QTextLayout; each line needs its width set
        // before its text range is read.
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (lines.size() == NotificationRowDelegate::maxContentLines) {
                lines.last() = metrics.elidedText(lines.last() + QStringLiteral("\u2026"), Qt::ElideRight, width);
                layout.endLayout();
                return lines;
            }
            // Trimmed so the spaces where a break fell don't show at a line's edge.
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
    }
    // Trailing blank lines, as from content ending in newlines, are dropped so they add no height;
    // blank lines between paragraphs stay.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Uses the viewport's width when the row belongs to an item view, so sizeHint wraps to the visible
// area; otherwise it uses the option's rect.
int rowWidth(const QStyleOptionViewItem &option)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}
} // namespace

struct NotificationRowDelegate::Layout {
    QFont titleFont;
    QFont bodyFont;
    QStringList content;
    int height = 0;
};

NotificationRowDelegate::Layout NotificationRowDelegate::layoutFor(const QStyleOptionViewItem &option,
                                                                   const QModelIndex &index, int width) const
{
    Layout layout;
    layout.titleFont = headlineFont(option.font);
    layout.bodyFont = option.font;
    // Wraps at the row width less both paddings, never under 40; a 30-pixel row still wraps at 40.
    layout.content =
        contentLines(index.data(ContentRole).toString(), layout.bodyFont, qMax(40, width - 2 * padding));
    const QFontMetrics title(layout.titleFont);
    const QFontMetrics body(layout.bodyFont);
    // For example, title height 17, line spacing 16 and three content lines give 8 + 17 + 2 + 48 +
    // 8 = 83.
    layout.height = padding + title.height() + headerGap + body.lineSpacing() * int(layout.content.size()) + padding;
    return layout;
}

QSize NotificationRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = rowWidth(option);
    return {width, layoutFor(option, index, width).height};
}

void NotificationRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    // The style draws the background, selection and focus. The text is cleared so only the
    // delegate's own text appears over it.
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

    const Layout layout = layoutFor(option, index, option.rect.width());
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = option.palette;
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // The secondary colour is the text colour at 65% opacity, so it follows selection too.
    QColor secondary = text;
    secondary.setAlphaF(0.65);

    // Fonts and pens set below are undone by restore, so the painter goes back to the view
    // unchanged.
    painter->save();
    const QRect inner = option.rect.adjusted(padding, padding, -padding, -padding);
    const QFontMetrics titleMetrics(layout.titleFont);
    const QFontMetrics bodyMetrics(layout.bodyFont);

    const QString day = index.data(DayRole).toString();
    const int dayWidth = bodyMetrics.horizontalAdvance(day);
    painter->setFont(layout.bodyFont);
    painter->setPen(secondary);
    painter->drawText(QRect(inner.right() - dayWidth, inner.top(), dayWidth, titleMetrics.height()),
                      Qt::AlignRight | Qt::AlignVCenter, day);

    // The title gets the width the day leaves, less a padding gap. It is clamped at zero and
    // elided to fit.
    const int titleWidth = qMax(0, inner.width() - dayWidth - padding);
    painter->setFont(layout.titleFont);
    painter->setPen(text);
    painter->drawText(QRect(inner.left(), inner.top(), titleWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(TitleRole).toString(), Qt::ElideRight, titleWidth));

    painter->setFont(layout.bodyFont);
    painter->setPen(secondary);
    // Content starts below the title and the gap, matching the height from layoutFor.
    int y = inner.top() + titleMetrics.height() + headerGap;
    for (const QString &line : layout.content) {
        painter->drawText(QRect(inner.left(), y, inner.width(), bodyMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                          line);
        y += bodyMetrics.lineSpacing();
    }
    // A hairline between rows.
    QColor rule = palette.color(QPalette::Text);
    // The rule uses the plain text colour whatever the selection, inset by padding at both ends on
    // the bottom pixel row.
    rule.setAlphaF(0.12);
    painter->setPen(rule);
    painter->drawLine(option.rect.left() + padding, option.rect.bottom(), option.rect.right() - padding,
                      option.rect.bottom());
    painter->restore();
}
