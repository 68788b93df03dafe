#pragma once

#include <QListWidget>

// The dormitory page's list. Section titles, the footer and the empty-result line sit among the rows
// but are no rows: the keyboard's cursor moves from row to row over them, so stepping past a title
// never lets go of the chosen day.
class DormList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

    // Whether the item at `row` is a day or a default the student can choose.
    bool isChoosable(int row) const;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    // The first choosable row from `row` on, stepping by `step`; -1 when there is none.
    int choosableFrom(int row, int step) const;
};
