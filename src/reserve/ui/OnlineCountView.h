#pragma once

#include <QWidget>

class QLabel;
class ReserveService;

// "현재 N명 온라인" over "N명 신청함": the channel's subscribers and the day's reserved seats.
class OnlineCountView : public QWidget {
    Q_OBJECT
public:
    explicit OnlineCountView(ReserveService &service, QWidget *parent = nullptr);

    QString onlineText() const;
    QString reservedText() const;

private:
    void redraw();

    ReserveService &m_service;
    QLabel *m_online = nullptr;
    QLabel *m_reserved = nullptr;
};
