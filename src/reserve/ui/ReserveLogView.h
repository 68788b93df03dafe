#pragma once

#include <QWidget>

class AdjustTimeView;
class OnlineCountView;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class ReserveLogModel;
class ReserveService;

// The log inspector: online and reserved counts, the changes left while the window is open, the clock
// calibration, "로그 전송", and the coloured log itself (monospace, unwrapped, on black).
class ReserveLogView : public QWidget {
    Q_OBJECT
public:
    explicit ReserveLogView(ReserveService &service, QWidget *parent = nullptr);

    ReserveLogModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    // Empty while the window is not open.
    QString remainingText() const;
    bool showsEmptyText() const;
    // The log is scrolled to its last line (or has nothing to scroll): new lines are followed.
    bool isAtEnd() const;

    QSize sizeHint() const override { return {400, 500}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void redraw();
    // Brings the newest line into view on the next turn, while new lines are followed.
    void followEnd();

    ReserveService &m_service;
    ReserveLogModel *m_model = nullptr;
    QLabel *m_remaining = nullptr;
    QStackedWidget *m_logStack = nullptr;
    QLabel *m_empty = nullptr;
    QListView *m_list = nullptr;
    bool m_followEnd = true;
    // A scroll to the end is queued for the next turn of the event loop.
    bool m_followPending = false;
};
