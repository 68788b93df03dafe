#pragma once

#include "client/TableInfo.h"

#include <QHash>
#include <QWidget>

class ReserveButton;
class ReserveService;

// One table of an area as a grid, 3 px between cells: a seat button per seat id and per "0", a blank
// 6 px wide for "gap". Built once; its buttons are reached by seat id to redraw single cells.
class ReserveTableView : public QWidget {
    Q_OBJECT
public:
    ReserveTableView(ReserveService &service, const QString &area, const TableInfo &data, bool useHoverEffect,
                     QWidget *parent = nullptr);

    // The seat's button, or nullptr when the seat is not in this table.
    ReserveButton *button(const QString &seat) const { return m_buttons.value(seat); }
    const QList<ReserveButton *> &buttons() const { return m_allButtons; }

    static constexpr int spacing = 3;
    static constexpr int gapWidth = 6;

private:
    QHash<QString, ReserveButton *> m_buttons;
    QList<ReserveButton *> m_allButtons;
};
