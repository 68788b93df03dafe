#include "reserve/ui/ReserveDetailView.h"

#include "client/BuildConfig.h"
#include "client/DateFormat.h"
#include "client/FetcherError.h"
#include "client/ReserveConfig.h"
#include "client/SettingsStore.h"
#include "client/ZARNClient.h"
#include "platform/AlertButtons.h"
#include "platform/ConsoleText.h"
#include "platform/Haptics.h"
#include "platform/SymbolIcon.h"
#include "platform/SystemColour.h"
#include "reserve/ReserveService.h"
#include "reserve/ui/FrameThrottle.h"
#include "reserve/ui/ReserveAreaRow.h"
#include "reserve/ui/ReserveInfoView.h"
#include "reserve/ui/ReserveLogView.h"
#include "reserve/ui/ReserveSeatPane.h"
#include "reserve/ui/RoomSegment.h"
#include "reserve/ui/WrapLayout.h"

#include <QButtonGroup>
#include <cmath>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextStream>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

constexpr int AreaRole = Qt::UserRole + 1;

struct RoomChoice {
    QString tag;
    QString title;
};

QList<RoomChoice> roomChoices(bool showAllRooms)
{
    QList<RoomChoice> rooms{{QStringLiteral("a"), QStringLiteral("독서실 좌측")},
                            {QStringLiteral("b"), QStringLiteral("독서실 우측")},
                            {QStringLiteral("s"), QStringLiteral("세미나실")}};
    if (showAllRooms)
        rooms.append({QStringLiteral("*"), QStringLiteral("전체")});
    return rooms;
}

// What is printed here (the map page's navigation addresses, what was typed into the search) comes from
// outside, so it goes out escaped and cut.
void console(const QString &line) { QTextStream(stdout) << ConsoleText::escaped(line) << Qt::endl; }

QCoro::Task<void> searchDetached(QDateTime date, QString query, std::function<void(ReserveSearchResult)> answered)
{
    ReserveSearchResult result = ReserveSearchResult::failed();
    try {
        result = co_await ZARNClient::searchReservation(date, query);
    } catch (...) {
        co_return; // the search reports its failures as results; anything else shows nothing
    }
    answered(result);
}

QCoro::Task<void> activateDetached(QPointer<ReserveDetailView> view, QDateTime date,
                                   std::function<void()> done)
{
    try {
        co_await ZARNClient::activateReservationDevice(date); // swallows its own failures
    } catch (...) {
    }
    if (view)
        done();
}

// The list's refresh: any failure shows the one text. The model has returned to where it was, so the map
// stays usable and the next refresh fetches.
QCoro::Task<void> pullRefreshDetached(QPointer<ReserveService> service, QPointer<ReserveDetailView> view,
                                      std::function<void(QString)> fail)
{
    try {
        co_await service->fetchReserveData();
    } catch (...) {
        if (view)
            fail(QStringLiteral("새로고침 중 오류가 발생했습니다."));
    }
}

QCoro::Task<void> conflictRefreshDetached(QPointer<ReserveService> service, QPointer<ReserveDetailView> view,
                                          std::function<void(QString)> fail)
{
    try {
        co_await service->fetchReserveData();
    } catch (const FetcherError &e) {
        if (!view || !e.isBadStatus())
            co_return;
        if (e.status() == 401)
            fail(QStringLiteral("세션이 만료되었습니다. 로그아웃하세요."));
        else
            fail(QStringLiteral("알 수 없는 오류입니다(코드 %1).").arg(e.status()));
    } catch (...) {
        // Not a status from the service: nothing to say beyond the log.
    }
}

} // namespace

ReserveDetailView::ReserveDetailView(ReserveService &service, const QDateTime &date, const ReserveSettings &settings,
                                     EmbeddedPageFactory webView, LinkOpener openLink, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_date(date)
    , m_settings(settings)
    , m_makeWebView(std::move(webView))
    , m_openLink(std::move(openLink))
{
    setObjectName(QStringLiteral("reserveDetailView"));
    m_titleText = relativeDayString(date, service.now());
    setWindowTitle(m_titleText);

    auto *bar = new WrapLayout;
    bar->setObjectName(QStringLiteral("detailToolbar"));
    buildToolbar(bar);

    // The left column: info strip (top or bottom), activation warning and the area list headed by the web
    // map.
    m_column = new QWidget;
    m_column->setMinimumWidth(300);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_connectionLine = new QLabel(m_column);
    m_connectionLine->setObjectName(QStringLiteral("connectionLine"));
    m_connectionLine->setTextFormat(Qt::PlainText);
    m_connectionLine->setAlignment(Qt::AlignCenter);
    m_connectionLine->setWordWrap(true);
    m_connectionLine->setContentsMargins(6, 4, 6, 4);
    m_connectionLine->setAutoFillBackground(true);
    m_connectionLine->setBackgroundRole(QPalette::AlternateBase);
    m_info = new ReserveInfoView(service, {}, m_column);
    m_activation = new QPushButton(m_column);
    m_activation->setObjectName(QStringLiteral("activateDevice"));
    m_activation->setStyleSheet(QStringLiteral("QPushButton { padding: 6px; }"));
    SystemColour::tint(m_activation, QPalette::ButtonText, SystemColour::Hue::Red);
    connect(m_activation, &QPushButton::clicked, this, &ReserveDetailView::activateDevice);
    m_areaList = new QListWidget(m_column);
    m_areaList->setObjectName(QStringLiteral("areaList"));
    m_areaList->setSelectionMode(QAbstractItemView::SingleSelection);
    // The map row is far taller than an area row: scroll by pixels, not by rows.
    m_areaList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    {
        // However tall the info strip and the warning grow, at least three areas stay in view.
        const ReserveAreaRow probe(QStringLiteral("a1"), 15, m_settings.slimAreaSelection());
        m_areaList->setMinimumHeight(3 * probe.sizeHint().height() + 2 * m_areaList->frameWidth());
    }
    m_columnLayout->addWidget(m_connectionLine);
    m_columnLayout->addWidget(m_activation);
    m_columnLayout->addWidget(m_areaList, 1);
    m_areaList->viewport()->installEventFilter(this);
    placeInfo();

    // The inspector: a close button over the seat map or the log.
    m_inspector = new QWidget;
    m_inspector->setObjectName(QStringLiteral("inspector"));
    auto *inspectorLayout = new QVBoxLayout(m_inspector);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    auto *inspectorBar = new QHBoxLayout;
    inspectorBar->addStretch();
    auto *close = new QToolButton(m_inspector);
    close->setObjectName(QStringLiteral("closeInspector"));
    close->setText(QStringLiteral("닫기"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] { setInspectorPresented(false); });
    inspectorBar->addWidget(close);
    inspectorLayout->addLayout(inspectorBar);
    m_inspectorStack = new QStackedWidget(m_inspector);
    m_seatPane = new ReserveSeatPane(service, m_inspectorStack);
    m_logView = new ReserveLogView(service, m_inspectorStack);
    m_inspectorStack->addWidget(m_seatPane);
    m_inspectorStack->addWidget(m_logView);
    inspectorLayout->addWidget(m_inspectorStack, 1);

    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(m_column);
    m_splitter->addWidget(m_inspector);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);

    // The column and the pane never get less than they need to show whole (at a large text scale more
    // than a small screen's window holds): where the screen is narrower, or lower, they scroll. The
    // toolbar stays above them and wraps instead, so it never makes the screen wider than the window.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("detailContent"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(m_splitter, 1);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("detailScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);

    connect(m_areaList, &QListWidget::itemSelectionChanged, this, [this] {
        for (int row = 0; row < m_areaList->count(); ++row)
            if (auto *shown = qobject_cast<ReserveAreaRow *>(m_areaList->itemWidget(m_areaList->item(row))))
                shown->setSelected(m_areaList->item(row)->isSelected());
        if (m_syncing)
            return;
        const auto items = m_areaList->selectedItems();
        if (!items.isEmpty())
            m_service.setSelectedArea(items.first()->data(AreaRole).toString());
    });

    connect(&service, &ReserveService::selectedRoomChanged, this, &ReserveDetailView::rebuildRoom);
    connect(&service, &ReserveService::selectedAreaChanged, this, [this] {
        // An area chosen anywhere (list, map, search, own seat) opens its seat map.
        if (m_service.selectedArea()) {
            m_isInspectorPresented = true;
            m_isConsolePresented = false;
        }
        syncSelection();
        updateInspector();
    });
    // A burst of seat events changes the counts far more often than a screen shows them: they are read
    // once per frame. A snapshot arriving or going shows at once.
    m_countsFrame = new FrameThrottle([this] { updateCounts(); }, this);
    connect(&service, &ReserveService::areaDataChanged, m_countsFrame, &FrameThrottle::request);
    connect(&service, &ReserveService::hasSnapshotChanged, this, &ReserveDetailView::updateCounts);
    for (auto signal : {&ReserveService::connectionStateChanged, &ReserveService::hasSnapshotChanged,
                        &ReserveService::snapshotFailedChanged, &ReserveService::forceDisconnectedChanged})
        connect(&service, signal, this, &ReserveDetailView::updateConnectionLine);
    // A search answers for what was shown when it was asked: an area, room or day chosen since is kept.
    for (auto signal : {&ReserveService::selectedAreaChanged, &ReserveService::selectedRoomChanged,
                        &ReserveService::dateChanged})
        connect(&service, signal, this, [this] { m_searches.advance(); });
    connect(&service, &ReserveService::isActivatedDeviceChanged, this, &ReserveDetailView::updateActivation);
    connect(&service, &ReserveService::forceDisconnectedChanged, this, &ReserveDetailView::presentNextAlert);
    connect(&service, &ReserveService::hasFatalVersionConflictChanged, this, &ReserveDetailView::presentNextAlert);
    // Haptics of a finished request, when vibration is on.
    connect(&service, &ReserveService::isReserveSuccessedChanged, this, [this] {
        if (m_service.isReserveSuccessed() && m_settings.useVibrate())
            Haptics::shared().levelChange();
    });
    connect(&service, &ReserveService::isReserveFailedChanged, this, [this] {
        if (m_service.isReserveFailed() && m_settings.useVibrate())
            Haptics::shared().levelChange();
    });
    connect(&SettingsStore::standard(), &SettingsStore::changed, this, &ReserveDetailView::settingChanged);

    rebuildRoom();
    updateActivation();
    updateConnectionLine();
    updateInspector();
    presentNextAlert();
}

void ReserveDetailView::buildToolbar(QLayout *bar)
{
    // Three groups that stay whole when the bar wraps: the way back and the title, the room picker, and
    // search, refresh and the log.
    const auto group = [this, bar] {
        auto *box = new QWidget(this);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        bar->addWidget(box);
        return row;
    };

    QHBoxLayout *lead = group();
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setText(QStringLiteral("‹ 자습 신청"));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, &ReserveDetailView::backRequested);
    lead->addWidget(back);

    auto *title = new QLabel(m_titleText, this);
    title->setObjectName(QStringLiteral("detailTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    lead->addWidget(title);

    m_rooms = new QButtonGroup(this);
    m_rooms->setExclusive(true);
    m_roomRow = group();
    m_roomRow->setSpacing(0);
    connect(m_rooms, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *button) {
        m_service.setSelectedRoom(button->property("room").toString());
    });

    QHBoxLayout *trail = group();
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(160);
    m_search->setMaximumWidth(240);
    connect(m_search, &QLineEdit::returnPressed, this, &ReserveDetailView::submitSearch);
    trail->addWidget(m_search);

    auto *refresh = new QToolButton(this);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setIcon(SymbolIcon::icon(QStringLiteral("goforward"), refresh));
    refresh->setToolTip(QStringLiteral("새로고침"));
    refresh->setAccessibleName(QStringLiteral("새로고침"));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, &ReserveDetailView::pullRefresh);
    trail->addWidget(refresh);

    m_logButton = new QPushButton(QStringLiteral("로그 보기"), this);
    m_logButton->setIcon(SymbolIcon::icon(QStringLiteral("apple.terminal"), m_logButton));
    m_logButton->setObjectName(QStringLiteral("logButton"));
    connect(m_logButton, &QPushButton::clicked, this, &ReserveDetailView::toggleConsole);
    trail->addWidget(m_logButton);
}

bool ReserveDetailView::infoAtTop() const { return m_columnLayout->indexOf(m_info) == 0; }

void ReserveDetailView::placeInfo()
{
    m_columnLayout->removeWidget(m_info);
    if (m_settings.infoAtTop())
        m_columnLayout->insertWidget(0, m_info);
    else
        m_columnLayout->addWidget(m_info);
}

void ReserveDetailView::rebuildRoom()
{
    rebuildRooms();
    rebuildAreas();
    rebuildWebMap();
    // Last: a list losing its current row selects a neighbour of its own accord (single selection),
    // and these rows go with the signals blocked, so the highlight is put back to the model's area.
    syncSelection();
}

void ReserveDetailView::rebuildRooms()
{
    const QString selected = m_service.selectedRoom();
    const auto choices = roomChoices(m_settings.showAllRooms());
    bool same = m_rooms->buttons().size() == choices.size();
    for (qsizetype i = 0; same && i < choices.size(); ++i)
        same = m_rooms->buttons().at(i)->property("room").toString() == choices.at(i).tag;
    if (!same) {
        for (QAbstractButton *b : m_rooms->buttons()) {
            m_rooms->removeButton(b);
            delete b;
        }
        for (const RoomChoice &choice : choices) {
            auto *button = new RoomSegment(choice.title, this);
            button->setObjectName(QStringLiteral("room_") + (choice.tag == QStringLiteral("*") ? QStringLiteral("all") : choice.tag));
            button->setProperty("room", choice.tag);
            m_rooms->addButton(button);
            m_roomRow->addWidget(button);
        }
    }
    for (QAbstractButton *b : m_rooms->buttons()) {
        const QSignalBlocker block(b);
        b->setChecked(b->property("room").toString() == selected);
    }
}

void ReserveDetailView::rebuildAreas()
{
    const QSignalBlocker block(m_areaList);
    // Every row but the web map's.
    for (int i = m_areaList->count() - 1; i >= 0; --i) {
        if (m_areaList->item(i) != m_webMapItem)
            delete m_areaList->takeItem(i);
    }
    const auto room = ReserveConfig::roomConfig().value(m_service.selectedRoom());
    const bool slim = m_settings.slimAreaSelection();
    for (const QString &area : room.areas) {
        const auto layout = ReserveConfig::areaLayoutPrimary().constFind(area);
        const qint64 total = layout == ReserveConfig::areaLayoutPrimary().cend() ? 0 : layout->count;
        auto *item = new QListWidgetItem(m_areaList);
        item->setData(AreaRole, area);
        auto *row = new ReserveAreaRow(area, total, slim, m_areaList);
        item->setSizeHint(row->sizeHint());
        m_areaList->setItemWidget(item, row);
    }
    updateCounts();
}

ReserveAreaRow *ReserveDetailView::areaRow(const QString &area) const
{
    for (int i = 0; i < m_areaList->count(); ++i) {
        QListWidgetItem *item = m_areaList->item(i);
        if (item->data(AreaRole).toString() == area)
            return qobject_cast<ReserveAreaRow *>(m_areaList->itemWidget(item));
    }
    return nullptr;
}

QStringList ReserveDetailView::areaIds() const
{
    QStringList ids;
    for (int i = 0; i < m_areaList->count(); ++i) {
        const QString area = m_areaList->item(i)->data(AreaRole).toString();
        if (!area.isEmpty())
            ids.append(area);
    }
    return ids;
}

void ReserveDetailView::updateCounts()
{
    for (int i = 0; i < m_areaList->count(); ++i) {
        QListWidgetItem *item = m_areaList->item(i);
        auto *row = qobject_cast<ReserveAreaRow *>(m_areaList->itemWidget(item));
        if (!row)
            continue;
        if (m_service.hasSnapshot())
            row->setOccupied(m_service.areaData().value(row->area(), 0));
        else
            row->setUnknown();
    }
}

void ReserveDetailView::rebuildWebMap()
{
    const QString room = m_service.selectedRoom();
    const bool wanted = m_settings.displayImage() && (room == QStringLiteral("a") || room == QStringLiteral("b")) &&
                        m_makeWebView;
    if (m_webMapItem && (!wanted || room != m_webMapRoom))
        removeWebMap();
    if (!wanted)
        return;
    if (!m_webMapItem) {
        EmbeddedPage page;
        page.url = QUrl(QStringLiteral("https://") + BuildConfig::current().serviceHost + QStringLiteral("/map?room=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(room)));
        QPointer<ReserveDetailView> self(this);
        page.onNavigation = [self](const QUrl &url) {
            if (self)
                self->handleMapNavigation(url);
        };
        page.allowScroll = false;
        page.onContentHeight = [self](double height) {
            if (self)
                self->setWebMapContentHeight(height);
        };
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("webMapHolder"));
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        m_webMap = m_makeWebView(page, holder);
        if (!m_webMap) {
            delete holder;
            return;
        }
        holderLayout->addWidget(m_webMap);
        m_webMapRoom = room;
        // A row of its own that is never selected: clicks go to the page.
        const QSignalBlocker block(m_areaList);
        m_webMapItem = new QListWidgetItem;
        m_webMapItem->setFlags(Qt::NoItemFlags);
        m_areaList->insertItem(0, m_webMapItem);
        m_areaList->setItemWidget(m_webMapItem, holder);
    }
    applyRatio();
}

void ReserveDetailView::removeWebMap()
{
    const QSignalBlocker block(m_areaList);
    // The list lets the row's widget, and the page in it, go with the row.
    delete m_webMapItem;
    m_webMapItem = nullptr;
    m_webMap.clear();
    m_webMapContentHeight = 0;
}

double ReserveDetailView::ratioFor(double width, const QString &room)
{
    if (width > sizeLimit)
        return 0.30602910602910605;
    return room == QStringLiteral("a") ? 0.6133333333333333 : 0.7323383084577114;
}

void ReserveDetailView::applyRatio()
{
    m_ratio = ratioFor(m_webViewHeight, m_service.selectedRoom());
    if (!m_webMapItem)
        return;
    // The map never scrolls inside its row: where its content needs more than the ratio gives (larger
    // text, a narrow list), the row grows to hold all of it, and focus moving through its links cannot
    // push the first ones out of sight.
    const int height = std::max(qRound(m_webViewHeight * m_ratio), int(std::ceil(m_webMapContentHeight)));
    m_webMapItem->setSizeHint(QSize(0, height));
    if (QWidget *holder = m_areaList->itemWidget(m_webMapItem))
        holder->setFixedHeight(height);
    // A map taller than the list can show (a large text scale on a small screen) would fill it, with no
    // area in sight and no way to see the map whole: it gives way to the areas, the list's purpose, and
    // comes back when there is room.
    m_webMapItem->setHidden(height > m_areaList->viewport()->height());
}

void ReserveDetailView::setWebMapContentHeight(double height)
{
    // Content within the ratio's height leaves the row as the ratio makes it.
    const double byRatio = std::round(m_webViewHeight * ratioFor(m_webViewHeight, m_service.selectedRoom()));
    const double needed = height < byRatio + 1.5 ? 0 : height;
    if (needed == m_webMapContentHeight)
        return;
    m_webMapContentHeight = needed;
    applyRatio();
}

void ReserveDetailView::handleMapNavigation(const QUrl &url)
{
    console(url.toString());
    // The web view itself refuses every "zarnapp" address, so the page never leaves the map and the link
    // never reaches the desktop; only an area of the primary layout is acted on.
    if (!url.toString().startsWith(QStringLiteral("zarnapp://")))
        return;
    const QString id = QUrlQuery(url).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    if (id.isEmpty() || !ReserveConfig::areaLayoutPrimary().contains(id))
        return;
    m_service.setSelectedArea(id);
    setInspectorPresented(true);
}

void ReserveDetailView::updateActivation()
{
    m_activation->setVisible(!m_service.isActivatedDevice());
    m_activation->setEnabled(!m_isActivatingDevice);
    m_activation->setText(QStringLiteral("경고: 이 기기에서 신청할 수 없습니다.\n") +
                          (m_isActivatingDevice ? QStringLiteral("활성화 중...") : QStringLiteral("클릭해서 이 기기 활성화")));
}

QString ReserveDetailView::connectionText() const
{
    // Sent away by the service: the client stays off on purpose, so nothing is on its way.
    if (m_service.forceDisconnected())
        return QStringLiteral("연결 해제됨");
    if (m_service.connectionState() != QStringLiteral("connected"))
        return QStringLiteral("서버에 연결하는 중…");
    if (m_service.hasSnapshot())
        return {};
    if (m_service.snapshotFailed())
        return QStringLiteral("좌석 정보를 불러오지 못했습니다. 새로고침을 눌러 다시 시도하세요.");
    return QStringLiteral("좌석 정보를 불러오는 중…");
}

void ReserveDetailView::updateConnectionLine()
{
    const QString text = connectionText();
    m_connectionLine->setText(text);
    m_connectionLine->setHidden(text.isEmpty());
}

void ReserveDetailView::activateDevice()
{
    if (m_isActivatingDevice)
        return;
    m_isActivatingDevice = true;
    updateActivation();
    QPointer<ReserveDetailView> self(this);
    activateDetached(self, m_service.date(), [self] {
        self->m_isActivatingDevice = false;
        self->updateActivation();
    });
}

void ReserveDetailView::syncSelection()
{
    m_syncing = true;
    const auto area = m_service.selectedArea();
    m_areaList->clearSelection();
    for (int i = 0; area && i < m_areaList->count(); ++i) {
        QListWidgetItem *item = m_areaList->item(i);
        if (item->data(AreaRole).toString() == *area) {
            item->setSelected(true);
            m_areaList->scrollToItem(item);
        }
    }
    m_syncing = false;
}

void ReserveDetailView::setInspectorPresented(bool presented)
{
    m_isInspectorPresented = presented;
    if (!presented) {
        // However the pane closes, the selection goes with it.
        m_isConsolePresented = false;
        m_service.setSelectedArea(std::nullopt);
    }
    updateInspector();
}

void ReserveDetailView::toggleConsole()
{
    if (!m_isInspectorPresented) {
        m_service.setSelectedArea(std::nullopt);
        m_isInspectorPresented = true;
        m_isConsolePresented = true;
        updateInspector();
    } else {
        setInspectorPresented(false);
    }
}

void ReserveDetailView::updateInspector()
{
    m_inspectorStack->setCurrentWidget(m_isConsolePresented ? static_cast<QWidget *>(m_logView) : m_seatPane);
    const bool wasVisible = !m_inspector->isHidden();
    m_inspector->setVisible(m_isInspectorPresented);
    if (m_isInspectorPresented && !wasVisible) {
        const int total = m_splitter->width();
        const int pane = m_isConsolePresented ? 400 : 480;
        if (total > pane + 300)
            m_splitter->setSizes({total - pane, pane});
    }
}

void ReserveDetailView::submitSearch()
{
    const QString text = m_search->text();
    if (text.isEmpty())
        return;
    console(text);
    m_search->clearFocus();
    m_presentSearchError = false;
    setInspectorPresented(false);
    QPointer<ReserveDetailView> self(this);
    const DataFence::Ticket ticket = m_searches.take();
    searchDetached(m_service.date(), text, [self, ticket](const ReserveSearchResult &result) {
        if (self && self->m_searches.land(ticket))
            self->applySearchResult(result);
    });
}

void ReserveDetailView::applySearchResult(const ReserveSearchResult &result)
{
    switch (result.kind) {
    case ReserveSearchResult::Kind::AreaMatch:
    case ReserveSearchResult::Kind::SeatMatch:
        m_isInspectorPresented = true;
        m_isConsolePresented = false;
        m_search->clear();
        m_service.setSelectedArea(result.id.left(2));
        updateInspector();
        return;
    case ReserveSearchResult::Kind::DuplicateName:
        showSearchError(QStringLiteral("동명이인이 존재합니다. '(이름)1'과 같은 형식을 사용하세요."));
        break;
    case ReserveSearchResult::Kind::NoMatch: showSearchError(QStringLiteral("대상을 찾지 못했습니다.")); break;
    case ReserveSearchResult::Kind::NotReserved: showSearchError(QStringLiteral("대상이 신청하지 않았습니다.")); break;
    case ReserveSearchResult::Kind::Failed: showSearchError(QStringLiteral("알 수 없는 오류가 발생했습니다.")); break;
    }
    m_search->clear();
}

void ReserveDetailView::showSearchError(const QString &message)
{
    m_searchErrorMessage = message;
    m_presentSearchError = true;
    presentNextAlert();
}

void ReserveDetailView::pullRefresh()
{
    // The room's map loads again with the seats, also after it failed while the service was away.
    reloadEmbeddedPage(m_webMap);
    m_service.setIsLoading(true);
    QPointer<ReserveDetailView> self(this);
    pullRefreshDetached(&m_service, self, [self](const QString &message) { self->showSearchError(message); });
}

void ReserveDetailView::conflictRefresh()
{
    // Only a real fetch raises the loading flag: one already under way will lower it itself.
    if (m_service.clientState() == ClientState::fetching)
        return;
    m_service.setIsLoading(true);
    QPointer<ReserveDetailView> self(this);
    conflictRefreshDetached(&m_service, self, [self](const QString &message) { self->showSearchError(message); });
}

void ReserveDetailView::presentNextAlert()
{
    // One alert at a time; the next waiting one opens when it closes.
    if (m_alert)
        return;
    QPointer<ReserveDetailView> self(this);
    auto *box = new QMessageBox(this);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (m_service.forceDisconnected()) {
        box->setObjectName(QStringLiteral("forceDisconnectedAlert"));
        box->setIcon(QMessageBox::Warning);
        box->setWindowTitle(QStringLiteral("연결 해제됨"));
        box->setText(QStringLiteral("연결 해제됨"));
        box->setInformativeText(QStringLiteral("강제로 연결이 해제되었습니다. 확인을 누르면 홈 화면으로 이동합니다."));
        box->addButton(QStringLiteral("확인"), QMessageBox::AcceptRole);
        connect(box, &QMessageBox::finished, this, [self] {
            if (!self)
                return;
            ReserveService &service = self->m_service;
            service.setForceDisconnected(false);
            service.reset();
            const LinkOpener open = self->m_openLink;
            Q_EMIT self->dismissed();
            if (open)
                open(QStringLiteral("zarnapp://open/"));
        });
    } else if (m_service.hasFatalVersionConflict()) {
        box->setObjectName(QStringLiteral("versionConflictAlert"));
        box->setIcon(QMessageBox::Warning);
        box->setWindowTitle(QStringLiteral("오류"));
        box->setText(QStringLiteral("오류"));
        box->setInformativeText(QStringLiteral("치명적인 버전 충돌이 발생했습니다. 자세한 내용은 로그를 참고하세요."));
        AlertButtons::add(box, QStringLiteral("취소"), QMessageBox::RejectRole);
        QPushButton *refresh = AlertButtons::add(box, QStringLiteral("새로고침"), QMessageBox::AcceptRole);
        connect(box, &QMessageBox::finished, this, [self, box, refresh] {
            if (!self)
                return;
            const bool wantsRefresh = box->clickedButton() == refresh;
            self->m_service.setHasFatalVersionConflict(false);
            if (wantsRefresh)
                self->conflictRefresh();
            self->presentNextAlert();
        });
    } else if (m_presentSearchError) {
        box->setObjectName(QStringLiteral("errorAlert"));
        box->setIcon(QMessageBox::Warning);
        box->setWindowTitle(QStringLiteral("오류"));
        box->setText(QStringLiteral("오류"));
        box->setInformativeText(m_searchErrorMessage.value_or(QString()));
        box->addButton(QMessageBox::Ok);
        connect(box, &QMessageBox::finished, this, [self] {
            if (!self)
                return;
            self->m_presentSearchError = false;
            self->presentNextAlert();
        });
    } else {
        delete box;
        return;
    }
    m_alert = box;
    box->open();
}

void ReserveDetailView::settingChanged(const QString &key)
{
    if (!ReserveSettings::affects(key))
        return;
    placeInfo();
    rebuildRoom();
}

void ReserveDetailView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Leaving the screen clears the area; minimising the window does not.
    if (!event->spontaneous())
        m_service.setSelectedArea(std::nullopt);
}

bool ReserveDetailView::eventFilter(QObject *watched, QEvent *event)
{
    // The map row is as wide as the list, and there only while the list has room for it.
    if (watched == m_areaList->viewport() && event->type() == QEvent::Resize) {
        m_webViewHeight = m_areaList->viewport()->width();
        if (m_webMapItem)
            applyRatio();
    }
    return QWidget::eventFilter(watched, event);
}
