/*
 * Lays out one table's cell ids row by row into a fixed-size grid, reading cell (i, j) from
 * data.data at i * c + j. When the list is shorter than r * c a row stops early: with r = 2, c = 3
 * and five ids, row 1 ends at index 5 and its last cell stays empty. Every button is kept in
 * creation order in m_allButtons; only ids other than "0" go into the lookup hash.
 */
#include "reserve/ui/ReserveTableView.h"

#include "reserve/ReserveService.h"
#include "reserve/ui/ReserveButton.h"

#include <QGridLayout>

ReserveTableView::ReserveTableView(ReserveService &service, const QString &area, const TableInfo &data,
                                   bool useHoverEffect, QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(area)
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(spacing);
    // The widget takes exactly the grid's size hint and is neither stretched nor shrunk by its
    // parent.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    const QString gap = QStringLiteral("gap");
    for (qint64 i = 0; i < data.r; ++i) {
        for (qint64 j = 0; j < data.c; ++j) {
            const qsizetype index = i * data.c + j;
            if (index >= data.data.size())
                break;
            const QString &cell = data.data.at(index);
            if (cell == gap) {
                // A fixed spacer gapWidth wide and 1 px tall, so a gap widens the column without
                // adding a button.
                grid->addItem(new QSpacerItem(gapWidth, 1, QSizePolicy::Fixed, QSizePolicy::Fixed), int(i), int(j));
                continue;
            }
            // The occupant is read once here; later changes reach the button only through its own
            // code.
            auto *button = new ReserveButton(service, cell, service.occupant(cell), useHoverEffect, this);
            grid->addWidget(button, int(i), int(j));
            m_allButtons.append(button);
            // "0" cells get a button but cannot be found by id, so button("0") returns nullptr.
            if (cell != QStringLiteral("0"))
                m_buttons.insert(cell, button);
        }
    }
}
