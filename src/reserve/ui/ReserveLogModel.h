#pragma once

#include <QAbstractListModel>
#include <QFont>
#include <QSize>
#include <QStringView>

#include <vector>

class FrameThrottle;
class QWidget;
class ReserveService;

// The reservation log as rows, oldest first. The model's log grows at its end and, once full, loses
// its oldest lines at the front, so rows are inserted and removed at the edges and a view of thousands
// of lines never lays them all out again.
//
// Every row reports the same size: the height of one line of the log font and the width of the widest
// line measured so far. A view with uniform item sizes then lays the rows out in constant time and still
// scrolls sideways to the end of the longest line. Rows follow the log once per frame; lines are measured
// only while a view shows them, by their characters' advances rather than by shaping each line.
class ReserveLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ReserveLogModel(ReserveService &service, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    QFont font() const { return m_font; }
    // The size every row asks for.
    QSize rowSize() const { return m_rowSize; }
    // Lines are measured while `view` is shown (catching up when it shows), and not while it is hidden.
    void measureWhileShown(QWidget *view);
    bool isMeasuring() const { return m_measuring; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // The rows became wider (a longer line arrived).
    void rowSizeChanged();

private:
    void sync();
    // The line of a row, or nothing while the row still shows a line the log has dropped.
    const struct ReserveLog *lineAt(int row) const;
    void setMeasuring(bool measuring);
    void measurePending();
    // The width of a line in the log font.
    qreal advance(QStringView text);

    ReserveService &m_service;
    QFont m_font;
    QSize m_rowSize;
    // The log's lines shown as rows: row 0 is the line that had m_first lines dropped before it.
    qint64 m_first = 0;
    int m_rows = 0;
    // Lines before this one (counted like m_first) have been measured.
    qint64 m_measured = 0;
    bool m_measuring = false;
    FrameThrottle *m_frame = nullptr;
    // Advance of each character of the Basic Multilingual Plane in the log font; negative until measured.
    std::vector<float> m_advances;
};
