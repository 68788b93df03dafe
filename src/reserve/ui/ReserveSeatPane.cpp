/*
 * Shows the selected area's seat map, a blank page or the lockout label as the pages of one
 * stacked widget, with the request panel laid over them in the same grid cell. Service and
 * settings signals reach three refreshers: rebuild for area, window state and layout settings;
 * updateLockout for the penalty; updatePanel for the request flags and messages. rebuild compares
 * the layout pointer it last built from with the one chosen now, and every path through it ends in
 * updateLockout, so the current page always follows the penalty. The constructor runs rebuild and
 * updatePanel once, so the first state shows before any signal arrives.
 */
#include "reserve/ui/ReserveSeatPane.h"

#include "client/ReserveConfig.h"
#include "client/SettingsStore.h"
#include "platform/SystemColour.h"
#include "reserve/ReserveService.h"
#include "reserve/ui/ReserveAreaView.h"

#include <QGridLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Bold, centred plain text at 2.2 times the inherited point size (10 pt becomes 22 pt); an invalid
// colour, such as a default QColor(), sets no style sheet and leaves the palette's text colour.
QLabel *largeLabel(const QString &text, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 2.2);
    font.setBold(true);
    label->setFont(font);
    if (color.isValid())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return label;
}

} // namespace

ReserveSeatPane::ReserveSeatPane(ReserveService &service, QWidget *parent) : QWidget(parent), m_service(service)
{
    setObjectName(QStringLiteral("reserveSeatPane"));

    // The stack holds m_empty and m_lockout from the start, plus the area view once one is built;
    // updateLockout picks which of them is current.
    m_base = new QStackedWidget(this);
    m_empty = new QWidget(m_base);
    m_base->addWidget(m_empty);
    m_lockout = largeLabel(QStringLiteral("5초 동안 신청 제한됨"),
                           SystemColour::of(SystemColour::Hue::Red, palette()), m_base);
    m_lockout->setObjectName(QStringLiteral("lockoutBanner"));
    m_base->addWidget(m_lockout);

    // The request panel lies over the seat map, on a translucent ground.
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("requestPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    // A thin veil of the window's own colour, so the text reads in light and dark alike.
    QColor veil = palette().color(QPalette::Window);
    // 215 of 255, so about 84% opaque: the seat map shows faintly through the panel.
    veil.setAlpha(215);
    m_panel->setStyleSheet(QStringLiteral("#requestPanel { background: rgba(%1, %2, %3, %4); }")
                               .arg(veil.red()).arg(veil.green()).arg(veil.blue()).arg(veil.alpha()));
    m_panelTitle = largeLabel(QString(), QColor(), m_panel);
    m_panelTitle->setObjectName(QStringLiteral("panelTitle"));
    m_panelMessage = new QLabel(m_panel);
    m_panelMessage->setObjectName(QStringLiteral("panelMessage"));
    m_panelMessage->setTextFormat(Qt::PlainText);
    m_panelMessage->setAlignment(Qt::AlignCenter);
    m_panelMessage->setWordWrap(true);
    QFont messageFont = m_panelMessage->font();
    messageFont.setPointSizeF(messageFont.pointSizeF() * 1.2);
    m_panelMessage->setFont(messageFont);
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->addStretch();
    panelLayout->addWidget(m_panelTitle);
    panelLayout->addWidget(m_panelMessage);
    panelLayout->addStretch();

    // m_base and m_panel share cell 0,0; the panel, added later, lies above the map.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_base, 0, 0);
    layout->addWidget(m_panel, 0, 0);
    // Never narrower than its lockout line; the seat map scrolls its seats itself. The screen offers the
    // pane its ideal width where the window has room, and less at the window's default size, where the
    // sidebar and the area list leave less than that.
    setMinimumWidth(layout->minimumSize().width());

    connect(&service, &ReserveService::selectedAreaChanged, this, &ReserveSeatPane::rebuild);
    connect(&service, &ReserveService::reserveStateChanged, this, &ReserveSeatPane::rebuild);
    // Only keys that ReserveSettings::affects accepts cause a rebuild; other setting changes are
    // ignored here.
    connect(&SettingsStore::standard(), &SettingsStore::changed, this, [this](const QString &key) {
        if (ReserveSettings::affects(key))
            rebuild();
    });
    connect(&service, &ReserveService::inPenaltyChanged, this, &ReserveSeatPane::updateLockout);
    for (auto signal : {&ReserveService::isReservingChanged, &ReserveService::isReserveFailedChanged,
                        &ReserveService::isReserveSuccessedChanged, &ReserveService::errorMessageChanged,
                        &ReserveService::successMessageChanged})
        connect(&service, signal, this, &ReserveSeatPane::updatePanel);
    rebuild();
    updatePanel();
}

const AreaInfo *ReserveSeatPane::chosenLayout() const
{
    const auto area = m_service.selectedArea();
    // No area selected: rebuild then keeps or drops to m_empty.
    if (!area)
        return nullptr;
    // rebuild compares this pointer by address, so a new layout object counts as a change even if
    // its contents match.
    return ReserveConfig::areaLayout(*area, m_settings.useOptimizedLayouts(), m_service.reserveState());
}

void ReserveSeatPane::rebuild()
{
    const AreaInfo *layout = chosenLayout();
    // Skip when the layout pointer is unchanged and either a view exists or there is nothing to
    // draw; the m_areaView test catches a view destroyed elsewhere (the QPointer turns null),
    // which is then rebuilt for the same layout. On the first call with no area both pointers are
    // null, so nothing is built and m_empty stays current.
    if (layout == m_builtFrom && (m_areaView || !layout)) {
        updateLockout();
        return;
    }
    m_builtFrom = layout;
    if (m_areaView) {
        // Taken out of the stack before deletion, so the stack never keeps a dangling page.
        m_base->removeWidget(m_areaView);
        delete m_areaView;
    }
    if (layout) {
        // selectedArea is non-empty here, because chosenLayout returns a layout only when an area
        // is selected.
        m_areaView = new ReserveAreaView(m_service, *m_service.selectedArea(), *layout, m_settings.useHoverEffect(), m_base);
        m_base->addWidget(m_areaView);
    }
    updateLockout();
}

bool ReserveSeatPane::showsLockout() const { return m_base->currentWidget() == m_lockout; }

void ReserveSeatPane::updateLockout()
{
    // The penalty wins over the seat map: while it runs the lockout label replaces the map, which
    // is restored once it ends.
    if (m_service.inPenalty())
        m_base->setCurrentWidget(m_lockout);
    else if (m_areaView)
        m_base->setCurrentWidget(m_areaView);
    else
        m_base->setCurrentWidget(m_empty);
}

QString ReserveSeatPane::panelTitle() const
{
    // Checked in this order, so reserving outranks failure and failure outranks success if several
    // flags are set at once.
    if (m_service.isReserving())
        return QStringLiteral("신청 중...");
    if (m_service.isReserveFailed())
        return QStringLiteral("신청 실패");
    if (m_service.isReserveSuccessed())
        return QStringLiteral("신청 성공");
    return {};
}

QString ReserveSeatPane::panelMessage() const
{
    if (m_service.isReserving())
        return {};
    // An absent message becomes an empty string, which updatePanel hides.
    if (m_service.isReserveFailed())
        return m_service.errorMessage().value_or(QString());
    if (m_service.isReserveSuccessed())
        return m_service.successMessage().value_or(QString());
    return {};
}

bool ReserveSeatPane::panelVisible() const { return !m_panel->isHidden(); }

void ReserveSeatPane::updatePanel()
{
    const QString title = panelTitle();
    // With no running or finished request the whole panel is hidden and its labels keep their old
    // text.
    m_panel->setHidden(title.isEmpty());
    if (title.isEmpty())
        return;
    m_panelTitle->setText(title);
    QString color;
    // While reserving no colour is chosen, so the title uses the palette's text colour; after
    // that, red for failure, otherwise green.
    if (!m_service.isReserving())
        color =
            SystemColour::of(m_service.isReserveFailed() ? SystemColour::Hue::Red : SystemColour::Hue::Green,
                             palette())
                .name();
    // An empty style sheet clears a red or green left by the previous result.
    m_panelTitle->setStyleSheet(color.isEmpty() ? QString() : QStringLiteral("color: %1;").arg(color));
    const QString message = panelMessage();
    m_panelMessage->setText(message);
    m_panelMessage->setHidden(message.isEmpty());
    // Keeps the panel above m_base among the pane's children.
    m_panel->raise();
}
