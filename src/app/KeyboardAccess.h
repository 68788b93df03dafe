#pragma once

#include <QObject>

// The window's keyboard habits that Qt leaves to each widget, for every screen at once: buttons of a
// tool bar join the Tab order (Qt makes them reachable by mouse only), and Return or Enter presses the
// focused button (push, tool or seat button) as Space does (outside a dialog Qt ignores them there).
// Installed on the application by the window; it goes with its parent.
class KeyboardAccess : public QObject {
    Q_OBJECT
public:
    explicit KeyboardAccess(QObject *parent = nullptr);
    // Filters the application's events while `parent` lives.
    static KeyboardAccess *install(QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
