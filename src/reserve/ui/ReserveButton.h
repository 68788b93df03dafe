#pragma once

#include "client/MinimalUser.h"

#include <QAbstractButton>
#include <QString>
#include <exception>
#include <optional>

class QMenu;
class ReserveService;

// One seat cell of the seat map, 80 × 50: the seat id and, for a taken seat, the occupant's name beside a
// badge with the first character of the student id. A click reserves a free seat while the window is
// open, and before it opens starts the 5 s request lockout; the context menu of the own seat offers its
// cancellation. It keeps no state of its own beyond its occupant, which the seat map hands it on every
// change of that seat; everything else is read from the model when drawn.
class ReserveButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int cellWidth = 80;
    static constexpr int cellHeight = 50;

    ReserveButton(ReserveService &service, const QString &seat, const std::optional<MinimalUser> &user,
                  bool useHoverEffect, QWidget *parent = nullptr);

    const QString &seat() const { return m_seat; }
    const std::optional<MinimalUser> &user() const { return m_user; }
    // A seat event changed this cell's occupant: redraws this cell only.
    void setUser(const std::optional<MinimalUser> &user);
    // The window state changed: colour and enabled state follow.
    void refresh();

    // "신청 불가" for "0", else the seat id.
    QString label() const;
    // Green while the window is open and the seat is free.
    bool isHighlighted() const;
    // What the menu's first line and the tooltip say: the label (or "0" in the tooltip) and the occupant.
    QString description(const QString &head) const;
    // What a screen reader says: the label and the seat's state (free, taken by whom, the user's own, or
    // not open now).
    QString spokenName() const;

    // The click.
    void tapSeat();
    // Own seat while the window is open: give it up.
    void cancelOwnSeat();
    // One request at a time; the result becomes the model's success or error text.
    void sendReservation(const std::optional<QString> &seat);
    // The context menu's items: the description line, and "신청 취소" on the own seat while open.
    QMenu *makeContextMenu(QWidget *parent);

    // "<limit − streak>회 더 변경 가능".
    static QString successText(qint64 changeStreakLimit, qint64 changeStreak);
    // The text shown for a failed request.
    static QString errorText(std::exception_ptr error);

    QSize sizeHint() const override { return {cellWidth, cellHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Delete or Backspace on the own seat gives it up, as the context menu's "신청 취소" does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool isOwnSeat() const;

    ReserveService &m_service;
    QString m_seat;
    std::optional<MinimalUser> m_user;
};
