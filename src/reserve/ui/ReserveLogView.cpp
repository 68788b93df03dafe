#include "reserve/ui/ReserveLogView.h"

#include "reserve/ReserveService.h"
#include "reserve/ui/AdjustTimeView.h"
#include "reserve/ui/OnlineCountView.h"
#include "reserve/ui/ReserveLogModel.h"

#include <QFontDatabase>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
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

    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_model = new ReserveLogModel(service, this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("logList"));
    m_list->setModel(m_model);
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideNone);
    m_list->setUniformItemSizes(false);
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(500);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setSpacing(1);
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
    // New lines keep the newest in view when the list was at its end.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        m_logStack->setCurrentWidget(m_list);
        m_list->scrollToBottom();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(header);
    layout->addWidget(m_logStack, 1);

    connect(&service, &ReserveService::reserveStateChanged, this, &ReserveLogView::redraw);
    connect(&service, &ReserveService::changeStreakChanged, this, &ReserveLogView::redraw);
    connect(&service, &ReserveService::changeStreakLimitChanged, this, &ReserveLogView::redraw);
    redraw();
}

QString ReserveLogView::remainingText() const
{
    if (m_service.reserveState() != ReserveState::started)
        return {};
    return QStringLiteral("남은 변경 횟수: %1회").arg(m_service.changeStreakLimit() - m_service.changeStreak());
}

bool ReserveLogView::showsEmptyText() const { return m_logStack->currentWidget() == m_empty; }

void ReserveLogView::redraw()
{
    const QString remaining = remainingText();
    m_remaining->setText(remaining);
    m_remaining->setHidden(remaining.isEmpty());
    m_logStack->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget *>(m_empty) : m_list);
}
