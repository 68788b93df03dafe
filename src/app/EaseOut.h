#pragma once

#include <QEasingCurve>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <initializer_list>
#include <utility>

// Starts one ease-out animation of several properties of `target` together; the group deletes itself
// when it stops.
inline QParallelAnimationGroup *startEaseOut(QObject *target, int milliseconds,
                                             std::initializer_list<std::pair<const char *, qreal>> ends)
{
    auto *group = new QParallelAnimationGroup(target);
    for (const auto &[property, end] : ends) {
        auto *animation = new QPropertyAnimation(target, property, group);
        animation->setDuration(milliseconds);
        animation->setEndValue(end);
        animation->setEasingCurve(QEasingCurve::OutQuad);
        group->addAnimation(animation);
    }
    group->start(QAbstractAnimation::DeleteWhenStopped);
    return group;
}
