#include "reserve/ui/ReserveLogView.h"

#include "reserve/ReserveService.h"
#include "reserve/ui/AdjustTimeView.h"
#include "reserve/ui/LogFont.h"
#include "reserve/ui/OnlineCountView.h"
#include "reserve/ui/ReserveLogDelegate.h"
#include "reserve/ui/ReserveLogModel.h"

#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QCoro::Task<void> uploadDetached(QPointer<ReserveService> service)
{
    if (service)
        co_await service->uploadReserveLogs(QStringLiteral("manual")); // never throws
}

} // namespace

ReserveLogView::ReserveLogView(ReserveService &service, QWidget *parent) : QWidget(parent), m_service(service)
{
    setObjectName(QStringLiteral("reserveLogView"));
    setMinimumWidth(300);

    auto *header = new QVBoxLayout;
    header->addWidget(new OnlineCountView(service, this));
    m_remaining = new QLabel(this);
    m_remaining->setObjectName(QStringLiteral("remainingChanges"));
    m_remaining->setTextFormat(Qt::PlainText);
    m_remaining->setAlignment(Qt::AlignCenter);
    header->addWidget(m_remaining);
    header->addWidget(new AdjustTimeView(service, this));
    auto *upload = new QPushButton(QStringLiteral("로그 전송"), this);
    upload->setObjectName(QStringLiteral("uploadLogs"));
    header->addWidget(upload, 0, Qt::AlignHCenter);
    // Every press starts another upload; the log itself reports how each went.
    connect(upload, &QPushButton::clicked, this, [this] { uploadDetached(&m_service); });

    const QFont mono = logFont();
    m_model = new ReserveLogModel(service, this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("logList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ReserveLogDelegate(m_list));
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideNone);
    // Every row has the model's one size: laying out thousands of lines measures none of them.
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFont(mono);
    m_list->setStyleSheet(QStringLiteral("QListView { background: black; border: none; }"));
    m_empty = new QLabel(QStringLiteral("로그 없음"), this);
    m_empty->setObjectName(QStringLiteral("emptyLog"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setFont(mono);
    m_empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_empty->setStyleSheet(QStringLiteral("QLabel { background: black; color: white; padding: 2px; }"));
    m_logStack = new QStackedWidget(this);
    m_logStack->addWidget(m_empty);
    m_logStack->addWidget(m_list);
    // New lines are followed only while the reader is at the end; someone who scrolled up to read an
    // earlier line keeps it in view, also while the oldest lines are dropped at the front. Following
    // waits for the view's next layout, so a burst of lines is laid out once, not once per line.
    const auto decide = [this] {
        if (!m_followPending)
            m_followEnd = isAtEnd();
    };
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, decide);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, decide);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        if (m_followEnd)
            return;
        QScrollBar *bar = m_list->verticalScrollBar();
        bar->setValue(std::max(0, bar->value() - (last - first + 1) * m_model->rowSize().height()));
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        m_logStack->setCurrentWidget(m_list);
        followEnd();
    });
    connect(m_model, &ReserveLogModel::rowSizeChanged, m_list, &QListView::doItemsLayout);
    m_model->measureWhileShown(m_list);
    m_list->installEventFilter(this);
    // A log opened on lines already kept starts at the newest one; from then on only the reader's own
    // scrolling decides whether it follows.
    QScrollBar *bar = m_list->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
        if (m_followEnd)
            bar->setValue(bar->maximum());
    });
    connect(bar, &QScrollBar::valueChanged, this, [this] { m_followEnd = isAtEnd(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(header);
    layout->addWidget(m_logStack, 1);

    connect(&service, &ReserveService::reserveStateChanged, this, &ReserveLogView::redraw);
    connect(&service, &ReserveService::changeStreakChanged, this, &ReserveLogView::redraw);
    connect(&service, &ReserveService::changeStreakLimitChanged, this, &ReserveLogView::redraw);
    redraw();
}

void ReserveLogView::followEnd()
{
    if (!m_followEnd || m_followPending)
        return;
    m_followPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_followPending = false;
            // Scrolling lays out every row: a hidden log is brought to its end when it shows. The reader
            // may have scrolled up meanwhile.
            if (m_followEnd && m_list->isVisible())
                m_list->scrollToBottom();
        },
        Qt::QueuedConnection);
}

bool ReserveLogView::eventFilter(QObject *watched, QEvent *event)
{
    // Every time the log is shown (opened in the inspector, a day screen made again) it opens at its
    // newest line and follows, whatever its list did while it was hidden or where the reader left it.
    if (watched == m_list && event->type() == QEvent::Show) {
        m_followEnd = true;
        followEnd();
    }
    return QWidget::eventFilter(watched, event);
}

QString ReserveLogView::remainingText() const
{
    if (m_service.reserveState() != ReserveState::started)
        return {};
    return QStringLiteral("남은 변경 횟수: %1회").arg(m_service.changeStreakLimit() - m_service.changeStreak());
}

bool ReserveLogView::isAtEnd() const
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    return bar->value() >= bar->maximum();
}

bool ReserveLogView::showsEmptyText() const { return m_logStack->currentWidget() == m_empty; }

void ReserveLogView::redraw()
{
    const QString remaining = remainingText();
    m_remaining->setText(remaining);
    m_remaining->setHidden(remaining.isEmpty());
    m_logStack->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget *>(m_empty) : m_list);
}
