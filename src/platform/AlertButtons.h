#pragma once

#include <QMessageBox>

class QPushButton;

// Buttons of an alert that stay in the order they are added, on every desktop. Qt lays a message box's
// buttons out by role, in the order of the desktop's theme: GNOME and macOS put "취소" before "확인"
// and reverse several buttons of one role, KDE and Windows do not. Our alerts each have one order, so
// every button goes in with the action role, which no desktop moves; what the role meant for the
// keyboard stays: a cancel (or "no") button answers Escape and the window's close button, and the first
// accept (or "yes") button is the default for Return.
namespace AlertButtons {

QPushButton *add(QMessageBox *box, const QString &text, QMessageBox::ButtonRole role = QMessageBox::ActionRole);

} // namespace AlertButtons
