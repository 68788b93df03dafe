#include "reserve/ui/ReserveLogModel.h"

#include "reserve/ReserveService.h"
#include "reserve/ui/LogFont.h"
#include "reserve/ui/FrameThrottle.h"

#include <QBrush>
#include <QColor>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QWidget>

#include <cmath>

namespace {

// Room around a line's text: the text's margins on both sides, and the divider and gap below it.
constexpr int HorizontalPadding = 8;
constexpr int VerticalPadding = 4;
// Characters of a line whose tooltip still fits on one line of a screen.
constexpr qsizetype LongTooltip = 120;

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
    : QAbstractListModel(parent),
      m_service(service),
      m_font(logFont()),
      m_first(service.droppedLogLines()),
      m_rows(int(service.logs().size()))
{
    m_rowSize = QSize(0, QFontMetrics(m_font).height() + VerticalPadding);
    m_measured = m_first;
    // A burst adds a line per seat event: the rows follow the log once per frame.
    m_frame = new FrameThrottle([this] { sync(); }, this);
    connect(&service, &ReserveService::logsChanged, m_frame, &FrameThrottle::request);
}

void ReserveLogModel::measureWhileShown(QWidget *view)
{
    view->installEventFilter(this);
    setMeasuring(view->isVisible());
}

bool ReserveLogModel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show)
        setMeasuring(true);
    else if (event->type() == QEvent::Hide)
        setMeasuring(false);
    return QAbstractListModel::eventFilter(watched, event);
}

void ReserveLogModel::setMeasuring(bool measuring)
{
    m_measuring = measuring;
    if (measuring)
        measurePending();
}

int ReserveLogModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

const ReserveLog *ReserveLogModel::lineAt(int row) const
{
    const qint64 at = m_first + row - m_service.droppedLogLines();
    if (row < 0 || row >= m_rows || at < 0 || at >= m_service.logs().size())
        return nullptr;
    return &m_service.logs().at(at);
}

QVariant ReserveLogModel::data(const QModelIndex &index, int role) const
{
    const ReserveLog *line = index.isValid() ? lineAt(index.row()) : nullptr;
    if (!line)
        return {};
    switch (role) {
    case Qt::DisplayRole: return line->text;
    // Markup made on purpose, the line escaped once: a tooltip of plain text that merely looks like
    // markup ("<b>") would be rendered, and escaped text that does not would show its "&amp;". A
    // usual line stays on one line; only a long one wraps.
    case Qt::ToolTipRole:
        return QString((line->text.size() <= LongTooltip ? QStringLiteral("<p style=\"white-space:pre\">")
                                                         : QStringLiteral("<p style=\"white-space:pre-wrap\">")) +
                       line->text.toHtmlEscaped() + QStringLiteral("</p>"));
    case Qt::ForegroundRole: return QBrush(colorOf(line->color));
    case Qt::BackgroundRole: return QBrush(Qt::black);
    case Qt::FontRole: return m_font;
    case Qt::SizeHintRole: return m_rowSize;
    default: return {};
    }
}

qreal ReserveLogModel::advance(QStringView text)
{
    // The log font is monospaced, and the glyphs its fallbacks lend (Hangul) have one width each too, so
    // a line is as wide as the sum of its characters' advances; each character is measured once. A flood
    // of long notices passes here for every line, so the loop stays on plain code units.
    if (m_advances.empty())
        m_advances.assign(0x10000, -1.0f);
    const QFontMetricsF metrics(m_font);
    float *known = m_advances.data();
    const char16_t *at = text.utf16();
    const char16_t *const end = at + text.size();
    qreal width = 0;
    for (; at < end; ++at) {
        const char16_t unit = *at;
        if (QChar::isHighSurrogate(unit) && at + 1 < end && QChar::isLowSurrogate(at[1])) {
            width += metrics.horizontalAdvance(QString(reinterpret_cast<const QChar *>(at), 2));
            ++at;
            continue;
        }
        if (known[unit] < 0)
            known[unit] = float(metrics.horizontalAdvance(QString(QChar(unit)))); // shaped, as a line is
        width += known[unit];
    }
    return width;
}

void ReserveLogModel::measurePending()
{
    // Lines dropped before they were measured are never shown.
    const qint64 from = std::max(m_measured, m_first);
    const qint64 to = m_first + m_rows;
    m_measured = to;
    if (from >= to)
        return;
    int widest = m_rowSize.width();
    for (qint64 line = from; line < to; ++line) {
        if (const ReserveLog *log = lineAt(int(line - m_first)))
            widest = std::max(widest, int(std::ceil(advance(log->text))) + HorizontalPadding);
    }
    if (widest == m_rowSize.width())
        return;
    m_rowSize.setWidth(widest);
    Q_EMIT rowSizeChanged();
}

void ReserveLogModel::sync()
{
    const qint64 first = m_service.droppedLogLines();
    const int size = int(m_service.logs().size());
    if (first < m_first || first + size < m_first + m_rows) {
        // The log went back (never today): start over rather than show stale rows.
        beginResetModel();
        m_first = first;
        m_rows = size;
        endResetModel();
        m_measured = m_first;
        if (m_measuring)
            measurePending();
        return;
    }
    // Lines dropped at the front since the last look, as far as they are rows here.
    const int gone = int(std::min<qint64>(first - m_first, m_rows));
    if (gone > 0) {
        beginRemoveRows({}, 0, gone - 1);
        m_first += gone;
        m_rows -= gone;
        endRemoveRows();
    }
    if (m_first < first) {
        // Every row went, and more lines came and went between two looks: none of them was shown.
        m_first = first;
    }
    const int shown = int(m_first + m_rows - first); // rows still showing lines the log holds
    if (size > shown) {
        beginInsertRows({}, m_rows, m_rows + (size - shown) - 1);
        m_rows += size - shown;
        endInsertRows();
        if (m_measuring)
            measurePending();
    }
}
