#pragma once

#include <QAbstractListModel>
#include <QFont>
#include <QSize>

class ReserveService;

// The reservation log as rows, oldest first. The model's log grows at its end and, once full, loses
// its oldest lines at the front, so rows are inserted and removed at the edges and a view of thousands
// of lines never lays them all out again.
//
// Every row reports the same size: the height of one line of the log font and the width of the widest
// line seen so far (each line is measured once, when it arrives). A view with uniform item sizes then
// lays the rows out in constant time and still scrolls sideways to the end of the longest line.
class ReserveLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ReserveLogModel(ReserveService &service, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    QFont font() const { return m_font; }
    // The size every row asks for.
    QSize rowSize() const { return m_rowSize; }

Q_SIGNALS:
    // The rows became wider (a longer line arrived).
    void rowSizeChanged();

private:
    void sync();
    // The line of a row, or nothing while the row still shows a line the log has dropped.
    const struct ReserveLog *lineAt(int row) const;
    void measure(int from, int to);

    ReserveService &m_service;
    QFont m_font;
    QSize m_rowSize;
    // The log's lines shown as rows: row 0 is the line that had m_first lines dropped before it.
    qint64 m_first = 0;
    int m_rows = 0;
};
