#include "campus/ui/NotificationView.h"

#include "campus/ui/NotificationRowDelegate.h"
#include "campus/NotificationService.h"
#include "campus/ui/PageParts.h"
#include "client/DateFormat.h"
#include "client/UserService.h"
#include "platform/SystemColour.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

const QString cannotOpenLink = QStringLiteral("링크를 열 수 없습니다.");
const QString generalError = QStringLiteral("오류가 발생했습니다.");

// The address a notification's link opens: service paths become app links.
QString linkAddress(const QString &link)
{
    if (link.startsWith(QLatin1Char('/')))
        return QStringLiteral("zarnapp://open") + link;
    return link;
}

bool isValidAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return !text.isEmpty() && url.isValid() && !url.scheme().isEmpty();
}

} // namespace

NotificationView::NotificationView(UserService &userService, NotificationService &service, LinkOpener openLink,
                                   QWidget *parent)
    : QWidget(parent), m_userService(userService), m_openLink(std::move(openLink)), m_service(&service)
{
    setObjectName(QStringLiteral("notificationPage"));
    setWindowTitle(QStringLiteral("알림"));
    setMinimumWidth(300);

    m_refreshButton = PageParts::toolButton(QStringLiteral("goforward"), QStringLiteral("새로고침"), this);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_deleteAllButton = PageParts::toolButton(QStringLiteral("trash"), QStringLiteral("모두 삭제"), this);
    m_deleteAllButton->setObjectName(QStringLiteral("deleteAllButton"));
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { reloadNotifications(); });
    connect(m_deleteAllButton, &QToolButton::clicked, this, [this] { deleteAllNotifications(); });

    auto *toolbar = new QHBoxLayout;
    toolbar->addWidget(PageParts::pageTitle(windowTitle(), this));
    toolbar->addStretch();
    toolbar->addWidget(m_refreshButton);
    toolbar->addWidget(m_deleteAllButton);

    m_loading = PageParts::loadingPlaceholder(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("notificationList"));
    m_list->setItemDelegate(new NotificationRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setWordWrap(true);
    // Rows are measured a batch at a time between events: a long list shows its first rows at once and
    // the page stays responsive while the rest are laid out.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(50);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        openNotificationLink(item->data(NotificationRowDelegate::IdRole).toString());
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &NotificationView::showContextMenu);
    // A place to go back to waits for the rows above it to be laid out, unless the student moves first.
    m_list->viewport()->installEventFilter(this);
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &NotificationView::applyPendingPlace);
    connect(m_list->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { m_pendingPlace.reset(); });
    m_empty = PageParts::emptyContentView(QStringLiteral("알림 없음"), QStringLiteral("bell"),
                                          QStringLiteral("알림을 받으면 이곳에 표시됩니다."), this);

    m_loadError = PageParts::emptyContentView(generalError, QStringLiteral("exclamationmark.bubble"),
                                              QStringLiteral("알림을 불러오지 못했습니다. 새로고침해 주세요."), this);
    m_loadError->setObjectName(QStringLiteral("loadErrorView"));

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_loadError);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(m_stack, 1);

    connect(m_service, &NotificationService::notificationsChanged, this, &NotificationView::rebuildList);
    // The page's first list the student sees, whoever asked for it.
    connect(m_service, &NotificationService::landed, this, [this] {
        m_loadedOnce = true;
        clearUnreadCountOnce();
    });
    connect(m_service, &NotificationService::settled, this, &NotificationView::listSettled);
    connect(m_service, &NotificationService::deleteAllFinished, this, &NotificationView::deleteAllEnded);
    rebuildList();

    // A delete-all from an earlier page still runs: this one shows it running and lists what the service
    // holds once it has ended.
    if (m_service->isDeletingAll()) {
        m_deletingAll = true;
        m_deleteAllButton->setEnabled(false);
        m_refreshButton->setEnabled(false);
    }
}

QMessageBox *NotificationView::showDeleteAllFailure(QWidget *parent)
{
    return PageParts::showErrorAlert(parent, generalError);
}

void NotificationView::activate()
{
    if (m_active)
        return;
    m_active = true;
    loadNotifications();
}

void NotificationView::deactivate()
{
    m_active = false;
    // A delete-all still running ends on the page the student has open now, not on this one.
    m_left = true;
}

QCoro::Task<void> NotificationView::loadNotifications() { return loadList(false); }

QCoro::Task<void> NotificationView::reloadNotifications()
{
    // While delete-all runs, the list is loaded once it has ended.
    if (!m_deletingAll)
        setDisplayLoading(true);
    return loadList(false);
}

QCoro::Task<void> NotificationView::refreshNotifications() { return loadList(true); }

// The list the service holds ends the load once it has settled; an answer the service drops is no
// ending. While a delete-all runs, its own load answers.
QCoro::Task<void> NotificationView::loadList(bool quiet)
{
    m_waitingForList = true;
    if (m_deletingAll)
        co_return;
    QPointer<NotificationView> self(this);
    // The session outlives every page, so the badge can be cleared even when the page is gone.
    QPointer<UserService> session(&m_userService);
    const NotificationService::LoadEnding ending = co_await m_service->load();
    if (!self) {
        const bool answered =
            ending == NotificationService::LoadEnding::Landed || ending == NotificationService::LoadEnding::Dropped;
        if (!quiet && answered && session && session->user()) {
            std::optional<User> user = session->user();
            user->unreadNotifications = 0;
            session->setUser(user);
        }
        co_return;
    }
    if (m_service->isSettled())
        listSettled();
}

void NotificationView::listSettled()
{
    if (m_deletingAll || !std::exchange(m_waitingForList, false))
        return;
    // The unread count stays after a failure: nothing was seen.
    if (m_displayLoading)
        setDisplayLoading(false);
    if (m_service->lastLoadFailed())
        fail(std::nullopt);
}

// The page's first list the student sees clears the sidebar's unread count; no request is sent for it.
void NotificationView::clearUnreadCountOnce()
{
    if (m_unreadCleared)
        return;
    m_unreadCleared = true;
    std::optional<User> user = m_userService.user();
    if (!user)
        return;
    user->unreadNotifications = 0;
    m_userService.setUser(user);
}

void NotificationView::openNotificationLink(const QString &notificationId)
{
    const QList<Notification> &notifications = m_service->notifications();
    const auto found = std::find_if(notifications.cbegin(), notifications.cend(),
                                    [&](const Notification &n) { return n.notificationId == notificationId; });
    if (found == notifications.cend())
        return;
    // Nothing is listed while delete-all runs; what comes after it is what the service holds.
    if (m_deletingAll)
        return;
    const QString id = found->notificationId;
    const QString address = linkAddress(found->link);
    // Clicking the same row again opens it again.
    m_list->clearSelection();

    // A link the router refuses (file:, smb:, other custom schemes) counts as one that cannot be opened,
    // and the notification stays. A web link that no browser took is said by the window, with its address:
    // one alert for it, not a second one here.
    QPointer<NotificationView> self(this);
    QPointer<NotificationService> service(m_service);
    const UrlRouter::Outcome outcome =
        isValidAddress(address) && m_openLink ? m_openLink(address) : UrlRouter::Outcome::Refused;
    if (outcome != UrlRouter::Outcome::Opened) {
        if (self && outcome == UrlRouter::Outcome::Refused)
            fail(cannotOpenLink);
        return;
    }
    // An app link may already have replaced this page: the removal and the delete wait for the event loop
    // and go to the list, which outlives the page.
    QMetaObject::invokeMethod(
        service,
        [service, id] {
            if (service)
                service->deleteNotification(id);
        },
        Qt::QueuedConnection);
}

void NotificationView::deleteNotification(const QString &notificationId)
{
    if (m_deletingAll)
        return;
    m_service->deleteNotification(notificationId);
}

QCoro::Task<void> NotificationView::deleteAllNotifications()
{
    // One at a time, whichever page started it: a second would keep the emptied list as the one to put
    // back.
    if (m_deletingAll || m_service->isDeletingAll())
        co_return;
    // Refreshes and single deletes wait for the end, and a load still under way is superseded: no
    // answer from before it lands after it.
    m_deletingAll = true;
    m_deleteAllButton->setEnabled(false);
    m_refreshButton->setEnabled(false);
    m_deleteAllPlace = listPlace();
    setDisplayLoading(true);
    co_await m_service->deleteAll();
}

void NotificationView::deleteAllEnded(bool deleted, bool ownSession)
{
    if (!m_deletingAll || m_left)
        return;
    m_deletingAll = false;
    m_deleteAllButton->setEnabled(true);
    m_refreshButton->setEnabled(true);
    // The service holds none now; before any list was loaded this ends the error state too.
    if (deleted)
        m_loadedOnce = true;
    // The delete-all's own load answers every load asked meanwhile; while another delete still runs,
    // its load is waited for.
    m_waitingForList = !m_service->isSettled();
    if (!m_waitingForList)
        setDisplayLoading(false);
    if (!deleted)
        restoreListPlace(std::exchange(m_deleteAllPlace, {}));
    if ((!deleted && ownSession) || (!m_waitingForList && m_service->lastLoadFailed()))
        fail(std::nullopt);
}

NotificationView::ListPlace NotificationView::listPlace() const
{
    ListPlace place;
    if (const QListWidgetItem *top = m_list->itemAt(m_list->viewport()->rect().topLeft())) {
        place.topId = top->data(NotificationRowDelegate::IdRole).toString();
        place.offset = m_list->visualItemRect(top).top();
    }
    return place;
}

void NotificationView::restoreListPlace(const ListPlace &place)
{
    m_pendingPlace.reset();
    const QList<Notification> &notifications = m_service->notifications();
    for (qsizetype row = 0; row < notifications.size() && !place.topId.isEmpty(); ++row) {
        if (notifications.at(row).notificationId == place.topId) {
            m_pendingPlace = PendingPlace{int(row), place};
            break;
        }
    }
    applyPendingPlace();
}

// Rows join the list a part at a time and are laid out a batch at a time: the place is reached once its
// row and enough below it are.
void NotificationView::applyPendingPlace()
{
    if (!m_pendingPlace)
        return;
    QListWidgetItem *item = m_list->item(m_pendingPlace->row);
    if (!item) {
        if (m_pendingPlace->row >= m_service->notifications().size())
            m_pendingPlace.reset();
        return;
    }
    if (item->data(NotificationRowDelegate::IdRole).toString() != m_pendingPlace->place.topId) {
        m_pendingPlace.reset();
        return;
    }
    if (!m_list->visualItemRect(item).isValid())
        return;
    QScrollBar *bar = m_list->verticalScrollBar();
    bar->setValue(bar->value() + m_list->visualItemRect(item).top() - m_pendingPlace->place.offset);
    const bool reached = m_list->visualItemRect(item).top() == m_pendingPlace->place.offset;
    const bool allLaidOut = m_list->count() == m_service->notifications().size() &&
                            m_list->visualItemRect(m_list->item(m_list->count() - 1)).isValid();
    if (reached || allLaidOut)
        m_pendingPlace.reset();
}

void NotificationView::setDisplayLoading(bool loading)
{
    m_displayLoading = loading;
    showState();
}

void NotificationView::showState()
{
    QWidget *shown = m_empty;
    if (m_displayLoading)
        shown = m_loading;
    else if (!m_service->notifications().isEmpty())
        shown = m_list;
    else if (!m_loadedOnce)
        shown = m_loadError; // only a failure ends the loading state before anything was loaded
    m_stack->setCurrentWidget(shown);
}

void NotificationView::fail(const std::optional<QString> &message)
{
    m_errorMessage = message;
    m_presentError = true;
    if (m_errorAlert)
        m_errorAlert->close();
    m_errorAlert = PageParts::showErrorAlert(this, message.value_or(generalError));
    QPointer<NotificationView> self(this);
    connect(m_errorAlert, &QMessageBox::finished, this, [self] {
        if (self)
            self->m_presentError = false;
    });
}

void NotificationView::rebuildList()
{
    // The current row of a fill still under way may not be in yet.
    const QString keep = m_fill.keep.isEmpty() ? currentId() : m_fill.keep;
    const ListPlace place = placeKeptIn(m_service->notifications());
    m_fill = Fill{m_service->notifications(), 0, keep, QDateTime::currentDateTimeUtc()};
    ++m_fills;
    // Filled without a repaint per row: the first rows at once, the rest a part per turn of the event
    // loop, so a long list does not keep the window from answering.
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    fillSome();
    m_list->setUpdatesEnabled(true);
    showState();
    restoreListPlace(place);
}

// Where the student stays when the list changes under them: the row at the top keeps its place, or, when
// it went, the first row after it that is still there takes that place, so the row that followed a
// deleted one comes under the pointer.
NotificationView::ListPlace NotificationView::placeKeptIn(const QList<Notification> &notifications) const
{
    // A place still on its way back is where the student is.
    ListPlace place = m_pendingPlace ? m_pendingPlace->place : listPlace();
    const auto listed = [&](const QString &id) {
        return std::any_of(
            notifications.cbegin(), notifications.cend(),
            [&](const Notification &notification) { return notification.notificationId == id; });
    };
    if (place.topId.isEmpty() || listed(place.topId))
        return place;
    QSet<QString> kept;
    kept.reserve(notifications.size());
    for (const Notification &notification : notifications)
        kept.insert(notification.notificationId);
    const QListWidgetItem *top = m_pendingPlace ? m_list->item(m_pendingPlace->row)
                                                : m_list->itemAt(m_list->viewport()->rect().topLeft());
    for (int row = top ? m_list->row(top) + 1 : m_list->count(); row < m_list->count(); ++row) {
        const QString id = m_list->item(row)->data(NotificationRowDelegate::IdRole).toString();
        if (kept.contains(id)) {
            place.topId = id;
            return place;
        }
    }
    return {};
}

void NotificationView::fillSome()
{
    const qsizetype end = std::min(m_fill.next + FillPart, m_fill.rows.size());
    for (; m_fill.next < end; ++m_fill.next) {
        const Notification &notification = m_fill.rows.at(m_fill.next);
        // Filled before it joins the list, so no change is announced per field.
        auto *item = new QListWidgetItem;
        item->setData(NotificationRowDelegate::IdRole, notification.notificationId);
        item->setData(NotificationRowDelegate::TitleRole, notification.title);
        item->setData(NotificationRowDelegate::DayRole, relativeDayString(notification.date, m_fill.now));
        item->setData(NotificationRowDelegate::ContentRole, notification.content);
        // For accessibility and tests; the delegate draws the row.
        item->setData(Qt::AccessibleTextRole, notification.title);
        m_list->addItem(item);
        if (!m_fill.keep.isEmpty() && notification.notificationId == m_fill.keep) {
            m_fill.keep.clear();
            m_list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
        }
    }
    if (m_fill.next < m_fill.rows.size()) {
        QTimer::singleShot(0, this, [this, fill = m_fills] {
            if (fill == m_fills)
                fillSome();
        });
    } else {
        m_fill.rows.clear();
        m_fill.keep.clear();
    }
    applyPendingPlace();
}

QString NotificationView::currentId() const
{
    const QListWidgetItem *item = m_list->currentItem();
    return item ? item->data(NotificationRowDelegate::IdRole).toString() : QString();
}

void NotificationView::showContextMenu(const QPoint &position)
{
    QListWidgetItem *item = m_list->itemAt(position);
    if (!item)
        return;
    const QString id = item->data(NotificationRowDelegate::IdRole).toString();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove =
        menu->addAction(PageParts::symbolIcon(QStringLiteral("trash"),
                                              SystemColour::of(SystemColour::Hue::Red, menu->palette())),
                        QStringLiteral("삭제"));
    connect(remove, &QAction::triggered, this, [this, id] { deleteNotification(id); });
    menu->popup(m_list->viewport()->mapToGlobal(position));
}

bool NotificationView::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_list || watched == m_list->viewport()) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel ||
         event->type() == QEvent::MouseButtonPress))
        m_pendingPlace.reset();
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString id = currentId();
        if (!id.isEmpty() && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
            deleteNotification(id);
            return true;
        }
        if (!id.isEmpty() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            openNotificationLink(id);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
