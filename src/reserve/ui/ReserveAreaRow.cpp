#include "reserve/ui/ReserveAreaRow.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>

#include <algorithm>

ReserveAreaRow::ReserveAreaRow(const QString &area, qint64 total, bool slim, QWidget *parent)
    : QWidget(parent), m_area(area), m_total(total)
{
    setObjectName(QStringLiteral("areaRow_") + area);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto *id = m_id = new QLabel(area, this);
    id->setTextFormat(Qt::PlainText);
    QFont title = mono;
    title.setPointSizeF(font().pointSizeF() * 1.5);
    id->setFont(title);
    id->setMinimumWidth(QFontMetrics(title).horizontalAdvance(QStringLiteral("a0")) + 6);

    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, int(std::clamp<qint64>(total, 0, 1'000'000)));
    m_bar->setFixedHeight(8);
    m_count = new QLabel(this);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(mono);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_count->setMinimumWidth(QFontMetrics(mono).horizontalAdvance(QStringLiteral("00/00")) + 2);

    auto *layout = new QHBoxLayout(this);
    // Slim rows give up the margins above and below.
    layout->setContentsMargins(8, slim ? 0 : 6, 8, slim ? 0 : 6);
    layout->addWidget(id);
    layout->addWidget(m_bar, 1);
    layout->addWidget(m_count);
    setUnknown();
}

void ReserveAreaRow::setSelected(bool selected)
{
    for (QLabel *label : {m_id, m_count})
        label->setForegroundRole(selected ? QPalette::HighlightedText : QPalette::WindowText);
}

int ReserveAreaRow::barValue() const { return m_bar->value(); }

QString ReserveAreaRow::countText() const { return m_count->text(); }

void ReserveAreaRow::setOccupied(qint64 occupied)
{
    if (m_known && occupied == m_occupied)
        return;
    const bool wasFull = isFull();
    m_known = true;
    m_occupied = occupied;
    // A contradicted update can leave a count outside 0…total: neither the bar nor the text shows that
    // (the conflict is the model's to report).
    const qint64 shown = std::clamp<qint64>(occupied, 0, std::max<qint64>(m_total, 0));
    setBarValue(int(std::min<qint64>(shown, m_bar->maximum())));
    m_count->setText(QString::number(shown) + QStringLiteral("/") + QString::number(m_total));
    if (wasFull != isFull())
        tint();
}

void ReserveAreaRow::setUnknown()
{
    if (!m_known && !m_bar->styleSheet().isEmpty())
        return;
    const bool wasFull = isFull();
    m_known = false;
    m_occupied = 0;
    setBarValue(0);
    m_count->setText(QStringLiteral("-/") + QString::number(m_total));
    if (wasFull || m_bar->styleSheet().isEmpty())
        tint(); // unknown is never full
}

void ReserveAreaRow::setBarValue(int value)
{
    // QProgressBar paints at once (and flushes to the screen) when its value moves far enough; the row
    // only asks for a paint, which joins the window's next one.
    m_bar->setUpdatesEnabled(false);
    m_bar->setValue(value);
    m_bar->setUpdatesEnabled(true); // asks for the paint
}

void ReserveAreaRow::tint()
{
    // One style sheet holds both colours: a burst of seat events may fill and empty an area many times,
    // and choosing a rule again is far cheaper than reading a new sheet.
    if (m_bar->styleSheet().isEmpty()) {
        m_bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 4px; background: "
                                            "rgba(128,128,128,70); } QProgressBar::chunk { border-radius: 4px; "
                                            "background: #0a84ff; } QProgressBar[full=\"true\"]::chunk { "
                                            "background: #ff3b30; }"));
    }
    m_bar->setProperty("full", isFull());
    m_bar->style()->unpolish(m_bar);
    m_bar->style()->polish(m_bar);
    m_bar->update();
}
