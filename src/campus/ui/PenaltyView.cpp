/*
 * Builds the penalties page: a toolbar with the title, a search field and a refresh button, over a
 * scrolling column. The column holds an error line, the loading row, three point totals, the
 * chart, one row per penalty and an empty view. The service's changed signal feeds the chart and
 * its spoken description, then redraws the totals and rows. updateContent alone decides
 * visibility, from the loading flag, whether the service has loaded, the graph setting and the
 * search filter. rebuildRows recreates every row when the data or the search text changes, and
 * load() numbers each start so only the latest one settles the page.
 */
#include "campus/ui/PenaltyView.h"

#include "campus/ui/PageParts.h"
#include "campus/PenaltyService.h"
#include "client/DateFormat.h"
#include "client/FetcherError.h"
#include "client/SettingsKeys.h"
#include "platform/SystemColour.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QFont scaled(QFont font, qreal factor, bool bold)
{
    // The font is taken by value, so the widget's own font is left as is; a factor of 1.8 on a 10
    // pt font gives 18 pt.
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// The chart in words, for a screen reader: the running total at each point, oldest first.
QString chartDescription(const QList<PenaltyRecord> &records)
{
    if (records.isEmpty())
        return QStringLiteral("벌점 데이터가 없습니다.");
    QStringList points;
    // Dates are shown on the Seoul calendar, so an instant at 16:00 UTC reads as the next day.
    // totalPoints goes through double, so 2.5 reads as 2.5 and 3 as 3.
    for (const PenaltyRecord &record : records)
        points << QStringLiteral("%1 %2점")
                      .arg(record.date.toTimeZone(seoulTimeZone()).toString(QStringLiteral("yyyy. M. d.")))
                      .arg(double(record.totalPoints));
    return QStringLiteral("누적 벌점: ") + points.join(QStringLiteral(", "));
}

} // namespace

PenaltyView::PenaltyView(PenaltyService *service, QWidget *parent, PenaltyChartFactory charts)
    : QWidget(parent)
    , m_service(service ? service : new PenaltyService({}, this))
    , m_charts(std::move(charts))
{
    // A null service is replaced by one the page owns. A passed service without a parent is
    // adopted and dies with the page; one that already has a parent stays with that parent.
    if (m_service->parent() == nullptr)
        m_service->setParent(this);
    setObjectName(QStringLiteral("penaltyPage"));
    setWindowTitle(QStringLiteral("벌점"));
    setMinimumWidth(400);
    // The value is cached here and refreshed by the settings-store connection below.
    m_showPenaltyGraph = Settings::showPenaltyGraph.value();

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("penaltySearch"));
    m_search->setPlaceholderText(QStringLiteral("벌점 항목 검색"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(260);
    // Every keystroke rebuilds the rows from the service's list; nothing is cached per query.
    connect(m_search, &QLineEdit::textChanged, this, &PenaltyView::rebuildRows);

    m_refreshButton = PageParts::toolButton(QStringLiteral("goforward"), QStringLiteral("새로고침"), this);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setText(QStringLiteral("새로고침"));
    m_refreshButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The task is dropped; load guards its own resumption, so the button needs nothing back from
    // it.
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { load(); });

    auto *toolbar = new QHBoxLayout;
    toolbar->addWidget(PageParts::pageTitle(windowTitle(), this));
    toolbar->addStretch();
    toolbar->addWidget(m_search);
    toolbar->addWidget(m_refreshButton);

    // The widget is made without a parent; the scroll area takes ownership of it in setWidget
    // below.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("penaltyContent"));
    auto *column = new QVBoxLayout(content);

    m_errorLabel = plainLabel(QString(), content);
    m_errorLabel->setObjectName(QStringLiteral("penaltyError"));
    m_errorLabel->setWordWrap(true);
    SystemColour::tint(m_errorLabel, QPalette::WindowText, SystemColour::Hue::Red);
    column->addWidget(m_errorLabel);

    m_loading = PageParts::loadingPlaceholder(content);
    column->addWidget(m_loading);

    m_summary = new QWidget(content);
    m_summary->setObjectName(QStringLiteral("penaltySummary"));
    auto *summaryRow = new QHBoxLayout(m_summary);
    summaryRow->setContentsMargins(0, 12, 0, 12);
    summaryRow->addStretch();
    // makeSummaryColumn parents to m_summary and fills m_positive, m_effective and m_negative. It
    // must therefore run after m_summary exists and before updateContent reads those labels.
    summaryRow->addWidget(makeSummaryColumn(QStringLiteral("받은 벌점"), &m_positive, false));
    summaryRow->addStretch();
    summaryRow->addWidget(makeSummaryColumn(QStringLiteral("총점"), &m_effective, true));
    summaryRow->addStretch();
    summaryRow->addWidget(makeSummaryColumn(QStringLiteral("받은 상점"), &m_negative, false));
    summaryRow->addStretch();
    column->addWidget(m_summary);

    // The factory may return the plugin chart or a notice label; here either is only shown or
    // hidden.
    m_chart = m_charts.make(content);
    m_chart->setAccessibleName(QStringLiteral("벌점 그래프"));
    column->addWidget(m_chart);

    m_rowsBox = new QWidget(content);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    column->addWidget(m_rowsBox);

    m_empty = PageParts::emptyContentView(QStringLiteral("벌점 없음"), QStringLiteral("chart.line.uptrend.xyaxis"),
                                          QStringLiteral("벌점 데이터가 없습니다."), content);
    m_empty->setMinimumHeight(160);
    column->addWidget(m_empty);
    column->addStretch();

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(scroll, 1);

    // Records reach the chart and its description before the rows are rebuilt, and rebuildRows
    // ends in updateContent, so the visibility reflects both.
    connect(m_service, &PenaltyService::changed, this, [this] {
        m_charts.setRecords(m_chart, m_service->penaltyRecords());
        m_chart->setAccessibleDescription(chartDescription(m_service->penaltyRecords()));
        updateContent();
        rebuildRows();
    });
    // The store signals every key change, so other keys are ignored. The graph setting affects
    // visibility alone, so the rows are not rebuilt.
    connect(&Settings::showPenaltyGraph.store(), &SettingsStore::changed, this, [this](const QString &key) {
        if (key != Settings::showPenaltyGraph.key())
            return;
        m_showPenaltyGraph = Settings::showPenaltyGraph.value();
        updateContent();
    });
    // Before any answer arrives, the chart gets an empty record list and the page lays out its
    // initial state.
    m_charts.setRecords(m_chart, {});
    updateContent();
    rebuildRows();
}

QWidget *PenaltyView::makeSummaryColumn(const QString &caption, QLabel **value, bool bold)
{
    auto *box = new QWidget(m_summary);
    auto *stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *title = plainLabel(caption, box);
    title->setAlignment(Qt::AlignHCenter);
    *value = plainLabel(formatPoints(0), box);
    (*value)->setAlignment(Qt::AlignHCenter);
    (*value)->setFont(scaled(font(), 1.8, bold));
    stack->addWidget(title);
    stack->addWidget(*value);
    return box;
}

void PenaltyView::activate()
{
    // A repeated activation while the page is shown starts no second load. deactivate only clears
    // the flag, so a load already running still updates the page.
    if (m_active)
        return;
    m_active = true;
    load();
}

void PenaltyView::deactivate() { m_active = false; }

QString PenaltyView::searchText() const { return m_search->text(); }

void PenaltyView::setSearchText(const QString &text) { m_search->setText(text); }

QCoro::Task<void> PenaltyView::load()
{
    // The page may be destroyed while fetch is awaited. The QPointer is then null and the
    // continuation returns without touching members.
    QPointer<PenaltyView> self(this);
    // Loads may overlap (the button stays enabled): only the one started last ends the loading state and
    // says how it went.
    const quint64 load = ++m_loadsStarted;
    m_isLoading = true;
    updateContent();
    std::optional<QString> failure;
    try {
        co_await m_service->fetch();
    } catch (const FetcherError &error) {
        // A 401 status gets the session-expired message. Any other fetch error, or any other
        // exception, gets the general message.
        failure = error.isBadStatus() && error.status() == 401
                      ? QStringLiteral("세션이 만료되었습니다. 로그아웃하세요")
                      : QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다.");
    } catch (...) {
        failure = QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다.");
    }
    // Suppose loads 1 and 2 start and load 1 ends first. Since 1 != 2, it returns, and the loading
    // row stays until load 2 ends and sets both the flag and its own error.
    if (!self || load != m_loadsStarted)
        co_return;
    m_isLoading = false;
    // Fresh data must not sit under the text of an older failure.
    m_errorMessage = failure;
    updateContent();
}

void PenaltyView::updateContent()
{
    m_errorLabel->setVisible(m_errorMessage.has_value());
    m_errorLabel->setText(m_errorMessage.value_or(QString()));
    m_loading->setVisible(m_isLoading);
    // A failed first load has no record to show: zero totals and "벌점 없음" under its error would read
    // as the student's answer. After a good load, a failure keeps that load's record in view.
    const bool shown = !m_isLoading && m_service->hasLoaded();
    m_summary->setVisible(shown);
    m_chart->setVisible(shown && m_showPenaltyGraph);
    m_positive->setText(formatPoints(m_service->totalPositivePenalties()));
    m_effective->setText(formatPoints(m_service->totalEffectivePenalties()));
    m_negative->setText(formatPoints(m_service->totalNegativePenalties()));
    // The list is filtered with the current search text. A search that matches nothing shows the
    // empty view even when penalties exist.
    const bool empty = filteredPenalties().isEmpty();
    m_rowsBox->setVisible(shown && !empty);
    m_empty->setVisible(shown && empty);
}

QList<Penalty> PenaltyView::filteredPenalties() const { return filter(m_service->penalties(), searchText()); }

QList<QWidget *> PenaltyView::rows() const
{
    QList<QWidget *> rows;
    // Only items that hold a widget count; a stretch or spacer in the layout is skipped.
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        if (QWidget *row = m_rowsLayout->itemAt(i)->widget())
            rows.append(row);
    }
    return rows;
}

void PenaltyView::rebuildRows()
{
    // takeAt(0) empties the layout from the front, and each old row is deleted at once along with
    // its labels.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // One instant is used for every row, so their relative day labels agree even if the loop
    // crosses midnight.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QLabel *> points;
    for (const Penalty &penalty : filteredPenalties()) {
        QWidget *row = makeRow(penalty, now);
        points << row->findChild<QLabel *>(QStringLiteral("penaltyPoints"));
        m_rowsLayout->addWidget(row);
    }
    // The points column is 70 wide, and as wide as its widest value needs: a value such as "+1.23457e+06"
    // cut off at the edge would read as another number. One width for every row keeps the column straight.
    int column = 70;
    // Suppose the values are "+3" and "+1.23457e+06", with hints 30 and 120 wide: every points
    // label becomes 120 wide. With only short values, all stay at 70.
    for (QLabel *label : points)
        column = std::max(column, label->sizeHint().width());
    for (QLabel *label : points)
        label->setFixedWidth(column);
    // This call is needed because whether the rows or the empty view show depends on this filter
    // result.
    updateContent();
}

QWidget *PenaltyView::makeRow(const Penalty &penalty, const QDateTime &now)
{
    auto *row = new QWidget(m_rowsBox);
    row->setObjectName(QStringLiteral("penaltyRow"));
    auto *points = plainLabel(formatPoints(penalty.points), row);
    points->setObjectName(QStringLiteral("penaltyPoints"));
    points->setFont(scaled(font(), 1.6, true));
    // Zero counts with the positive values and is red; only negative points are green.
    SystemColour::tint(points, QPalette::WindowText,
                       penalty.points >= 0 ? SystemColour::Hue::Red : SystemColour::Hue::Green);

    auto *reason = plainLabel(penalty.reason, row);
    reason->setObjectName(QStringLiteral("penaltyReason"));
    reason->setFont(scaled(font(), 1.0, true));
    reason->setWordWrap(true);
    auto *day = plainLabel(relativeDayString(penalty.date, now), row);
    auto *giver = plainLabel(QStringLiteral("부과 교사: ") + penalty.giverName, row);
    // Both labels follow the row's palette, so they stay secondary after a switch between light
    // and dark.
    PageParts::useSecondaryColour(day);
    PageParts::useSecondaryColour(giver);

    auto *details = new QVBoxLayout;
    details->setSpacing(2);
    details->addWidget(reason);
    details->addWidget(day);
    details->addWidget(giver);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 8, 4, 8);
    line->addWidget(points, 0, Qt::AlignVCenter);
    line->addLayout(details, 1);
    return row;
}

// %+g always prints a sign and at most six significant digits. So 3 gives "+3", -2 gives "-2", 0
// gives "+0", 0.5 gives "+0.5" and 1234567 gives "+1.23457e+06".
QString PenaltyView::formatPoints(float points) { return QString::asprintf("%+g", double(points)); }

QList<Penalty> PenaltyView::filter(const QList<Penalty> &penalties, const QString &query)
{
    // An empty query returns the list unchanged, in the service's order.
    if (query.isEmpty())
        return penalties;
    // Both sides are put in NFC, so a Hangul syllable typed as separate jamo still matches the
    // composed one in a reason. The match is case-sensitive and keeps the service's order.
    const QString needle = query.normalized(QString::NormalizationForm_C);
    QList<Penalty> matches;
    for (const Penalty &penalty : penalties) {
        if (penalty.reason.normalized(QString::NormalizationForm_C).contains(needle, Qt::CaseSensitive))
            matches.append(penalty);
    }
    return matches;
}
