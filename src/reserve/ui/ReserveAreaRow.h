#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// One row of the area list: the area id, its occupancy bar and "occupied/total". Both show the count
// clamped to 0…total, and the bar turns red once the area is full. Before the day's snapshot
// the count is unknown: "-/total" over an empty bar, never a made-up 0.
class ReserveAreaRow : public QWidget {
    Q_OBJECT
public:
    ReserveAreaRow(const QString &area, qint64 total, bool slim, QWidget *parent = nullptr);

    const QString &area() const { return m_area; }
    void setOccupied(qint64 occupied);
    // No snapshot says how many seats are taken.
    void setUnknown();
    bool isKnown() const { return m_known; }
    qint64 occupied() const { return m_occupied; }
    qint64 total() const { return m_total; }
    int barValue() const;
    bool isFull() const { return m_known && m_occupied >= m_total; }
    QString countText() const;
    // On the selection's fill the texts take the selection's text colour.
    void setSelected(bool selected);

private:
    void setBarValue(int value);
    void tint();

    QString m_area;
    qint64 m_total = 0;
    qint64 m_occupied = -1;
    bool m_known = false;
    QProgressBar *m_bar = nullptr;
    QLabel *m_id = nullptr;
    QLabel *m_count = nullptr;
};
