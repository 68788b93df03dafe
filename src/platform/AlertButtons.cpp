/*
 * Each button goes in with the action role, so the desktop keeps the order of adding. The role
 * then sets only keys: Escape for a reject or no button, Return for the first accept or yes
 * button.
 */
#include "platform/AlertButtons.h"

#include <QPushButton>

namespace AlertButtons {

QPushButton *add(QMessageBox *box, const QString &text, QMessageBox::ButtonRole role)
{
    QPushButton *button = box->addButton(text, QMessageBox::ActionRole);
    switch (role) {
    case QMessageBox::RejectRole:
    case QMessageBox::NoRole:
        box->setEscapeButton(button);
        break;
    case QMessageBox::AcceptRole:
    case QMessageBox::YesRole:
        if (!box->defaultButton())
            box->setDefaultButton(button);
        break;
    default:
        break;
    }
    return button;
}

} // namespace AlertButtons
