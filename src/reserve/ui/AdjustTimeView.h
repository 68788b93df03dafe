#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class ReserveService;

// "시간차 보정": each press measures the service's clock once and makes it the model's offset, which the
// countdown adds to the local clock. Shows the offset, or a help text while it is 0.
class AdjustTimeView : public QWidget {
    Q_OBJECT
public:
    explicit AdjustTimeView(ReserveService &service, QWidget *parent = nullptr);

    // "시간차: +1500ms" for a non-zero offset, else the help text.
    static QString offsetText(qint64 offset);
    QString text() const;
    QPushButton *button() const { return m_button; }

    // One measurement; the later answer wins when presses overlap.
    void calibrate();

private:
    void redraw();

    ReserveService &m_service;
    QPushButton *m_button = nullptr;
    QLabel *m_label = nullptr;
};
