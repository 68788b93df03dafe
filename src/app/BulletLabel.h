#pragma once

#include <QLabel>

// A note of a list: its text with a bullet drawn before its first line. The bullet is drawing only, so
// a screen reader reads each note as one text rather than a "•" of its own beside it.
class BulletLabel : public QLabel {
    Q_OBJECT
public:
    explicit BulletLabel(const QString &text, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void makeRoom();
};
