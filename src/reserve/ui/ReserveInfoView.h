#pragma once

#include "reserve/ReserveSettings.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class ReserveService;

// The reservation info strip: the version-gap warning, the own seat (a click opens its area and seat) and
// the countdown to the window's next edge. Its countdown also carries the model's window on at zero
// (waiting → started → ended) and writes the model's leftTime on every tick. It ticks every 0.3 s, and
// every 0.05 s within the last 10 s, when each whole second gives one haptic feedback (with vibration on).
class ReserveInfoView : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int longInterval = 300;
    static constexpr int shortInterval = 50;

    // `clock` defaults to the model's clock.
    explicit ReserveInfoView(ReserveService &service, Clock clock = {}, QWidget *parent = nullptr);

    // "%02d:%02d:%02d" of whole seconds; a negative time reads 00:00:00.
    static QString formatLeftTime(double seconds);

    void tick();
    void syncLeftTime();
    void selectReservedSeat();

    double leftTime() const { return m_leftTime; }
    bool usingShortTimer() const { return m_usingShortTimer; }
    const QTimer &timer() const { return m_timer; }
    QString seatText() const;
    QString countdownText() const;
    bool countdownIsRed() const;
    QString warningText() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void useTimer(bool shortTimer);
    void redraw();

    ReserveService &m_service;
    ReserveSettings m_settings;
    Clock m_clock;
    QTimer m_timer;
    bool m_usingShortTimer = false;
    double m_leftTime = 0;
    QWidget *m_seatBlock = nullptr;
    QLabel *m_warning = nullptr;
    QLabel *m_seat = nullptr;
    QLabel *m_countdown = nullptr;
};
