#include "reserve/ui/ReserveAreaView.h"

#include "reserve/ReserveService.h"
#include "reserve/ui/FrameThrottle.h"
#include "reserve/ui/ReserveButton.h"
#include "reserve/ui/ReserveTableView.h"

#include <QBoxLayout>

#include <utility>

ReserveAreaView::ReserveAreaView(ReserveService &service, const QString &area, const AreaInfo &data,
                                 bool useHoverEffect, QWidget *parent)
    : QScrollArea(parent), m_service(service), m_area(area)
{
    setObjectName(QStringLiteral("reserveAreaView"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("reserveAreaContent"));
    auto *tables = new QBoxLayout(data.vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    tables->setSpacing(tableSpacing);
    for (const TableInfo &table : data.tables) {
        auto *view = new ReserveTableView(service, area, table, useHoverEffect, m_content);
        tables->addWidget(view, 0, data.vertical ? Qt::AlignLeft : Qt::AlignVCenter);
        m_tables.append(view);
        for (ReserveButton *button : view->buttons()) {
            if (button->seat() != QStringLiteral("0"))
                m_buttons.insert(button->seat(), button);
        }
    }
    // Centred both ways in at least the space offered.
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addLayout(tables);
    row->addStretch();
    auto *outer = new QVBoxLayout(m_content);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->addStretch();
    outer->addLayout(row);
    outer->addStretch();
    setWidget(m_content);

    m_seatsFrame = new FrameThrottle([this] { showChangedSeats(); }, this);
    connect(&service, &ReserveService::seatChanged, this, &ReserveAreaView::updateSeat);
    connect(&service, &ReserveService::reserveStateChanged, this, &ReserveAreaView::refreshAll);
    for (auto signal : {&ReserveService::isLoadingChanged, &ReserveService::isReservingChanged,
                        &ReserveService::isReserveFailedChanged, &ReserveService::clientStateChanged})
        connect(&service, signal, this, &ReserveAreaView::updateInteractive);
    updateInteractive();
}

bool ReserveAreaView::isInteractive(const ReserveService &service)
{
    return !(service.isLoading() || service.isReserving() || service.isReserveFailed() ||
             service.clientState() != ClientState::done);
}

void ReserveAreaView::updateSeat(const QString &seat)
{
    // Only noted here: a seat taken and freed again within one frame is drawn once, as it ends.
    if (ReserveButton *button = m_buttons.value(seat)) {
        m_changedSeats.insert(button);
        m_seatsFrame->request();
    }
}

void ReserveAreaView::showChangedSeats()
{
    const QSet<ReserveButton *> changed = std::exchange(m_changedSeats, {});
    for (ReserveButton *button : changed)
        button->setUser(m_service.occupant(button->seat()));
}

void ReserveAreaView::refreshAll()
{
    for (ReserveButton *button : std::as_const(m_buttons))
        button->refresh();
    // "0" cells read the state too, but never change with it.
}

void ReserveAreaView::updateInteractive()
{
    const bool interactive = isInteractive(m_service);
    // Its own setting, whatever an ancestor's (isEnabled() also reads those).
    if (interactive == !m_content->testAttribute(Qt::WA_ForceDisabled))
        return;
    if (!interactive) {
        // Disabling the seat that has the keyboard sends the focus on to the next widget (the sidebar);
        // the student acted on that seat and expects to be back on it once the request is over.
        QWidget *focused = window()->focusWidget();
        m_focusedSeat = focused && m_content->isAncestorOf(focused) ? focused : nullptr;
        m_content->setEnabled(false);
        m_focusMovedTo = m_focusedSeat ? window()->focusWidget() : nullptr;
        return;
    }
    m_content->setEnabled(true);
    // Back to the seat, unless the student has taken the focus somewhere else meanwhile.
    const QPointer<QWidget> seat = std::exchange(m_focusedSeat, nullptr);
    const QPointer<QWidget> movedTo = std::exchange(m_focusMovedTo, nullptr);
    if (seat && seat->isEnabled() && seat->isVisible() && window()->focusWidget() == movedTo.data())
        seat->setFocus(Qt::OtherFocusReason);
}
