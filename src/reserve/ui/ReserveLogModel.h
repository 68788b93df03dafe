#pragma once

#include <QAbstractListModel>

class ReserveService;

// The reservation log as rows, oldest first. The model's log only grows, so new lines are inserted as
// rows at the end and a view of thousands of lines never relays them all out.
class ReserveLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ReserveLogModel(ReserveService &service, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void sync();

    ReserveService &m_service;
    int m_rows = 0;
};
