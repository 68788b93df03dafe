#pragma once

#include "client/AreaInfo.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QScrollArea>

class FrameThrottle;
class ReserveButton;
class ReserveService;
class ReserveTableView;

// One area of a study room: its tables side by side (or one below another when `vertical`), 12 px apart,
// centred in the space given and scrolling when they do not fit. The grid is built once; seat events
// redraw only the cells whose occupants changed, at most once per frame. The seats take no clicks while the day loads, a request
// runs or has just failed, or the realtime client is not done.
class ReserveAreaView : public QScrollArea {
    Q_OBJECT
public:
    ReserveAreaView(ReserveService &service, const QString &area, const AreaInfo &data, bool useHoverEffect,
                    QWidget *parent = nullptr);

    const QString &area() const { return m_area; }
    QWidget *content() const { return m_content; }
    ReserveButton *button(const QString &seat) const { return m_buttons.value(seat); }
    const QList<ReserveTableView *> &tables() const { return m_tables; }

    // Whether seats may be clicked now.
    static bool isInteractive(const ReserveService &service);

    static constexpr int tableSpacing = 12;

private:
    void updateSeat(const QString &seat);
    void showChangedSeats();
    void refreshAll();
    void updateInteractive();

    ReserveService &m_service;
    QString m_area;
    QWidget *m_content = nullptr;
    QList<ReserveTableView *> m_tables;
    QHash<QString, ReserveButton *> m_buttons;
    // While the seats are disabled: the seat that had the keyboard, and where Qt moved the focus then.
    QPointer<QWidget> m_focusedSeat;
    QPointer<QWidget> m_focusMovedTo;
    // Seats changed since the last frame; drawn together at the next.
    QSet<ReserveButton *> m_changedSeats;
    FrameThrottle *m_seatsFrame = nullptr;
};
