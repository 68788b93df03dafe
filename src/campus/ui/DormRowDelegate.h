#pragma once

#include <QStyledItemDelegate>

// Draws a dormitory row: the day's label, the five slot labels (set ones in the accent colour; on the
// selected row every label in the selection's text colour, the set ones inverted on a chip of it) or
// "신청하지 않음", and the weekday type. Other items (section titles, the footer,
// the empty-result line) are drawn as plain text.
class DormRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // Kind
        DateRole,                    // QString: day key, "sat" or "sun"
        TitleRole,                   // QString: formatDormDay of the date
        FlagsRole,                   // QVariantList of qint64; invalid when nothing is filed
        TypeTextRole,                // QString: "토요일" or "일요일/공휴일"
        SecondaryRole,               // bool: a Text row in the secondary colour of the current scheme
    };
    enum Kind { Request = 1, Text = 2 };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The colour of a slot label: white on the selected row (a set one's chip), the accent colour when
    // set, else secondary.
    static QColor slotColor(bool set, bool selected, const QPalette &palette);
};
