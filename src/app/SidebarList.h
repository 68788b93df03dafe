#pragma once

#include <QListWidget>

// The sidebar's list. Its header and section titles are rows that cannot be chosen; the keyboard passes
// over them: Up and Down go on to the next row that can be chosen, across sections, and Home and End go
// to the first and last such row. Return, Enter and Space choose the row the keyboard is on: Tab into the
// list puts the keyboard on its first row without choosing it.
class SidebarList : public QListWidget {
    Q_OBJECT
public:
    explicit SidebarList(QWidget *parent = nullptr);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool choosable(int row) const;
    // The first row from `from` on, stepping by `step`, that can be chosen; invalid when there is none.
    QModelIndex choosableFrom(int from, int step) const;
};
