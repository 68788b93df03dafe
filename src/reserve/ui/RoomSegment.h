#pragma once

#include <QPushButton>

// One choice of the room picker. The chosen one is drawn inverted (the button's text colour as its face,
// its face colour as text), so it stands apart from the others in every scheme: a checked button of the
// desktop's style differs from the rest by a shade only.
class RoomSegment : public QPushButton {
    Q_OBJECT
public:
    explicit RoomSegment(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
