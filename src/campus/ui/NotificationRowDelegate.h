#pragma once

#include <QStyledItemDelegate>

// Draws one notification row: the title in bold on one line with its day at the trailing edge, and below
// it the content in the secondary colour, at most five lines. Every text is drawn as plain text.
class NotificationRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, DayRole, ContentRole, IdRole };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int maxContentLines = 5;

private:
    struct Layout;
    Layout layoutFor(const QStyleOptionViewItem &option, const QModelIndex &index, int width) const;
};
