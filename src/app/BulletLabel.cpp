#include "app/BulletLabel.h"

#include <QEvent>
#include <QPainter>

namespace {

const QString Bullet = QStringLiteral("•");
// Between the bullet and the text.
constexpr int Gap = 5;

} // namespace

BulletLabel::BulletLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    makeRoom();
}

void BulletLabel::makeRoom()
{
    setContentsMargins(fontMetrics().horizontalAdvance(Bullet) + Gap, 0, 0, 0);
}

void BulletLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        makeRoom();
}

void BulletLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    // On the first line's baseline, so a note that wraps keeps its bullet at its start.
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(QPoint(0, fontMetrics().ascent()), Bullet);
}
