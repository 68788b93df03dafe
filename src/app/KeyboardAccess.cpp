#include "app/KeyboardAccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>

KeyboardAccess::KeyboardAccess(QObject *parent) : QObject(parent) {}

KeyboardAccess *KeyboardAccess::install(QObject *parent)
{
    auto *access = new KeyboardAccess(parent);
    qApp->installEventFilter(access);
    return access;
}

bool KeyboardAccess::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
        // A tool bar makes its buttons without keyboard focus; before they are first shown they get it.
        if (auto *button = qobject_cast<QToolButton *>(watched);
            button && qobject_cast<QToolBar *>(button->parentWidget()) && button->focusPolicy() == Qt::NoFocus)
            button->setFocusPolicy(Qt::TabFocus);
        break;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) || key->isAutoRepeat())
            break;
        // Buttons only: check boxes and radio buttons keep Return for the dialog they are in.
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button) ||
            !button->isEnabled() || !button->hasFocus())
            break;
        // A push button that is a dialog's default candidate already takes Return itself.
        if (auto *push = qobject_cast<QPushButton *>(button); push && (push->autoDefault() || push->isDefault()))
            break;
        button->click();
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
