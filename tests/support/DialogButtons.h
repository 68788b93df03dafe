#pragma once

#include <QAbstractButton>
#include <QMessageBox>
#include <QStringList>
#include <algorithm>

// The texts of a message box's buttons as the user sees them, left to right (the box is laid out first).
inline QStringList buttonTextsOnScreen(QMessageBox *box)
{
    const bool wasVisible = box->isVisible();
    box->show();
    QList<QAbstractButton *> buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton *a, QAbstractButton *b) {
        return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
    });
    QStringList texts;
    for (QAbstractButton *button : buttons)
        texts << button->text();
    if (!wasVisible)
        box->hide();
    return texts;
}
