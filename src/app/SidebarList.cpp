/*
 * A list widget whose keyboard cursor lands only on rows that can be chosen. moveCursor turns each
 * step into a search through choosableFrom, which walks the rows and tests each with choosable.
 * keyPressEvent makes Return, Enter and Space select the row the cursor is on. Page steps reuse
 * the base list's own movement and then correct the row it lands on; any movement not handled here
 * goes to the base list unchanged.
 */
#include "app/SidebarList.h"

#include <QKeyEvent>

SidebarList::SidebarList(QWidget *parent) : QListWidget(parent) {}

bool SidebarList::choosable(int row) const
{
    const QListWidgetItem *it = item(row);
    // A row counts only when it exists, is shown, and is both selectable and enabled; a row out of
    // range gives a null item and so gives false.
    return it && !isRowHidden(row) && (it->flags() & Qt::ItemIsSelectable) && (it->flags() & Qt::ItemIsEnabled);
}

QModelIndex SidebarList::choosableFrom(int from, int step) const
{
    for (int row = from; row >= 0 && row < count(); row += step) {
        if (choosable(row))
            return model()->index(row, 0);
    }
    return {};
}

QModelIndex SidebarList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    QModelIndex target;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        // With no current row, Up starts from the last row; Down then starts at row 0, because row
        // + 1 is 0.
        target = row < 0 ? choosableFrom(count() - 1, -1) : choosableFrom(row - 1, -1);
        break;
    case MoveDown:
    case MoveNext:
        target = choosableFrom(row + 1, 1);
        break;
    case MoveHome:
        target = choosableFrom(0, 1);
        break;
    case MoveEnd:
        target = choosableFrom(count() - 1, -1);
        break;
    case MovePageUp:
    case MovePageDown: {
        // The list's own page step, then on to a row that can be chosen in the same direction (or back).
        const QModelIndex paged = QListWidget::moveCursor(cursorAction, modifiers);
        const int step = cursorAction == MovePageUp ? -1 : 1;
        const int from = paged.isValid() ? paged.row() : row;
        // Example: a page down that lands on a section title at row 5 goes on to row 6; with
        // nothing choosable below it, the search runs back up from row 5.
        target = choosableFrom(from, step);
        if (!target.isValid())
            target = choosableFrom(from, -step);
        break;
    }
    default:
        return QListWidget::moveCursor(cursorAction, modifiers);
    }
    // At either end the keyboard stays where it is.
    return target.isValid() ? target : current;
}

void SidebarList::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool choose = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    const QModelIndex current = currentIndex();
    // Only the keypad modifier may come with the key, so Shift+Space or Ctrl+Return go to the base
    // list. A row that is already selected is left as it is, and the key is accepted either way so
    // the base list does not act on it.
    if (choose && !(event->modifiers() & ~Qt::KeypadModifier) && current.isValid() && choosable(current.row())) {
        if (!selectionModel()->isSelected(current))
            selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}
