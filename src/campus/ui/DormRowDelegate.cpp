#include "campus/ui/DormRowDelegate.h"

#include "campus/DormService.h"
#include "platform/SystemColour.h"

#include <QApplication>
#include <QPainter>

namespace {
constexpr int padding = 8;
constexpr int indent = 5;
constexpr int slotGap = 10;
// Room beside a label on its chip; two chips side by side keep a gap between them.
constexpr int chipPadding = 3;

QFont titleFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 1.25);
    font.setBold(true);
    return font;
}

QFont headlineFont(const QFont &base)
{
    QFont font = base;
    font.setBold(true);
    return font;
}

QColor secondary(const QPalette &palette)
{
    return palette.color(QPalette::PlaceholderText);
}
} // namespace

QColor DormRowDelegate::slotColor(bool set, bool selected, const QPalette &palette)
{
    // On the selection's fill only its own text colour reads, set or not: there a set slot stands on a
    // chip of that colour instead (see paint).
    if (selected)
        return palette.color(QPalette::HighlightedText);
    return set ? SystemColour::of(SystemColour::Hue::Blue, palette) : secondary(palette);
}

QSize DormRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(KindRole).toInt() != Request)
        return QStyledItemDelegate::sizeHint(option, index);
    const int height = QFontMetrics(titleFont(option.font)).height() + QFontMetrics(headlineFont(option.font)).height() +
                       QFontMetrics(option.font).height() + 2 * padding + 4;
    return {option.rect.width(), height};
}

void DormRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(KindRole).toInt() != Request) {
        // Titles and the footer line up with the rows' own text.
        QStyleOptionViewItem indented = option;
        indented.rect.adjust(padding, 0, -padding, 0);
        // Taken from the palette at each paint, so that it follows a change of colour scheme.
        if (index.data(SecondaryRole).toBool() && !(option.state & QStyle::State_Selected))
            indented.palette.setColor(QPalette::Text, secondary(option.palette));
        QStyledItemDelegate::paint(painter, indented, index);
        return;
    }
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = option.palette;
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QRect inner = option.rect.adjusted(padding, padding, -padding, -padding);

    painter->save();
    const QFont title = titleFont(option.font);
    const QFont headline = headlineFont(option.font);
    const QFontMetrics titleMetrics(title);
    const QFontMetrics headlineMetrics(headline);
    const QFontMetrics bodyMetrics(option.font);
    int y = inner.top();
    painter->setFont(title);
    painter->setPen(text);
    painter->drawText(QRect(inner.left(), y, inner.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(TitleRole).toString(), Qt::ElideRight, inner.width()));
    y += titleMetrics.height() + 2;

    painter->setFont(headline);
    const QVariant flags = index.data(FlagsRole);
    int x = inner.left() + indent;
    if (flags.isValid()) {
        const QVariantList values = flags.toList();
        const QStringList &labels = DormService::slotLabels();
        for (int slot = 0; slot < labels.size(); ++slot) {
            const bool set = slot < values.size() && values.at(slot).toLongLong() != 0;
            const int width = headlineMetrics.horizontalAdvance(labels.at(slot));
            const QRect label(x, y, width, headlineMetrics.height());
            QColor pen = slotColor(set, selected, palette);
            if (selected && set) {
                // A set slot on the selection: the label inverted on a chip of the selection's text colour.
                // Set and unset then differ by a whole shape, not by a hue the fill leaves no room for
                // (a line through an unset label merged with the glyphs' own strokes).
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(Qt::NoPen);
                painter->setBrush(pen);
                painter->drawRoundedRect(QRectF(label.adjusted(-chipPadding, 0, chipPadding, 0)), 4, 4);
                pen = palette.color(QPalette::Highlight);
            }
            painter->setPen(pen);
            painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter, labels.at(slot));
            x += width + slotGap;
        }
    } else {
        painter->setPen(selected ? text : secondary(palette));
        painter->drawText(QRect(x, y, inner.width() - indent, headlineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          QStringLiteral("신청하지 않음"));
    }
    y += headlineMetrics.height() + 2;

    painter->setFont(option.font);
    painter->setPen(selected ? text : secondary(palette));
    painter->drawText(QRect(inner.left() + indent, y, inner.width() - indent, bodyMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, index.data(TypeTextRole).toString());
    painter->restore();
}
