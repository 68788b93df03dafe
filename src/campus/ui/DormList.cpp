/*
 * Keeps the keyboard cursor of the dormitory list on Request rows by correcting each move of the
 * base class, so a move never ends on a title or the footer.
 */
#include "campus/ui/DormList.h"

#include "campus/ui/DormRowDelegate.h"

bool DormList::isChoosable(int row) const
{
    const QListWidgetItem *at = item(row);
    return at && at->data(DormRowDelegate::KindRole).toInt() == DormRowDelegate::Request;
}

int DormList::choosableFrom(int row, int step) const
{
    for (; row >= 0 && row < count(); row += step) {
        if (isChoosable(row))
            return row;
    }
    return -1;
}

QModelIndex DormList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex moved = QListWidget::moveCursor(action, modifiers);
    // The base move found no row, or found a Request row: it stands as it is.
    if (!moved.isValid() || isChoosable(moved.row()))
        return moved;
    // Past a title in the direction of the move; at the list's edge, the nearest row back from it.
    const bool forward = action == MoveDown || action == MoveNext || action == MoveRight ||
                         action == MovePageDown || action == MoveHome;
    const int step = forward ? 1 : -1;
    // Example: a move down from row 2 lands on a title at row 3; row 4 is a Request, so the cursor
    // goes to 4. If the title is the last row, the search goes back up from it instead.
    int row = choosableFrom(moved.row(), step);
    if (row < 0)
        row = choosableFrom(moved.row(), -step);
    // No Request row in either direction: the cursor stays where it was.
    return row < 0 ? currentIndex() : model()->index(row, 0);
}
