#include "reserve/ui/ReserveLogModel.h"

#include "reserve/ReserveService.h"

#include <QBrush>
#include <QColor>
#include <QFontDatabase>

namespace {

QColor colorOf(ReserveLog::Color color)
{
    switch (color) {
    case ReserveLog::Color::white: return QColor(Qt::white);
    case ReserveLog::Color::yellow: return QColor(0xff, 0xd6, 0x0a);
    case ReserveLog::Color::red: return QColor(0xff, 0x45, 0x3a);
    case ReserveLog::Color::blue: return QColor(0x40, 0x9c, 0xff);
    }
    return QColor(Qt::white);
}

} // namespace

ReserveLogModel::ReserveLogModel(ReserveService &service, QObject *parent)
    : QAbstractListModel(parent), m_service(service), m_rows(int(service.logs().size()))
{
    connect(&service, &ReserveService::logsChanged, this, &ReserveLogModel::sync);
}

int ReserveLogModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

QVariant ReserveLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const ReserveLog &line = m_service.logs().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return role == Qt::ToolTipRole ? QVariant(line.text.toHtmlEscaped()) : QVariant(line.text);
    case Qt::ForegroundRole: return QBrush(colorOf(line.color));
    case Qt::BackgroundRole: return QBrush(Qt::black);
    case Qt::FontRole: return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    default: return {};
    }
}

void ReserveLogModel::sync()
{
    const int now = int(m_service.logs().size());
    if (now == m_rows)
        return;
    if (now < m_rows) {
        // Never happens today (the log is append-only); start over rather than show stale rows.
        beginResetModel();
        m_rows = now;
        endResetModel();
        return;
    }
    beginInsertRows({}, m_rows, now - 1);
    m_rows = now;
    endInsertRows();
}
