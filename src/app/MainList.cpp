/*
 * Runs the main window's two columns: a sidebar list of tagged rows with badges, and a detail area
 * holding the page PageFactory makes for the chosen tag. m_selected is the one record of the
 * chosen page. setSelected changes it, syncs the list's marking, replaces the page and sets the
 * realtime reservation connection; syncSidebarSelection makes the list match m_selected with its
 * signals blocked. User changes refresh the header and badges, app links map to tags, and
 * coroutines do start-up work and refreshes, whose failures open the alerts at the end.
 */
#include "app/MainList.h"

#include "app/Updater.h"

#include "app/BrandMark.h"
#include "app/PageFactory.h"
#include "app/ReleaseNotesView.h"
#include "app/SidebarList.h"
#include "app/Updater.h"
#include "campus/DormService.h"
#include "campus/MealService.h"
#include "campus/NotificationService.h"
#include "campus/ui/NotificationView.h"
#include "campus/ui/PageParts.h"
#include "client/BuildConfig.h"
#include "client/DateFormat.h"
#include "client/JsonRead.h"
#include "client/SettingsKeys.h"
#include "client/UserService.h"
#include "client/ZARNClient.h"
#include "outrequest/OutRequestService.h"
#include "platform/AlertButtons.h"
#include "platform/AppLink.h"
#include "platform/SymbolIcon.h"
#include "platform/SystemColour.h"
#include "platform/UrlRouter.h"
#include "reserve/ReserveService.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QSvgRenderer>
#include <QCoreApplication>
#include <QTextStream>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Fifteen minutes: a selection change more than this long after the last refresh starts a new one.
constexpr qint64 refreshIntervalMs = 900 * 1000;
// 432,000 seconds, which is five days, between analytics uploads, in milliseconds.
constexpr qint64 analyticsIntervalMs = qint64(432'000) * 1000;

const QString refreshFailed = QStringLiteral("새로고침 중 오류가 발생했습니다.");
const QString updateTitle = QStringLiteral("업데이트가 필요함");
const QString updateButton = QStringLiteral("업데이트 페이지로 이동");

// No user, or points strictly between 0 and 20, give Default; negative points give Green; 0
// itself, the only value left below 20, gives Primary; 20 up to 30 gives Yellow; 30 and above give
// Red. For example, 15 is Default, 0 is Primary, 25 is Yellow and 30 is Red.
MainList::BadgeColor penaltyColor(bool hasUser, float points)
{
    using C = MainList::BadgeColor;
    if (!hasUser || (points > 0 && points < 20))
        return C::Default;
    if (points < 0)
        return C::Green;
    if (points < 20)
        return C::Primary;
    if (points < 30)
        return C::Yellow;
    return C::Red;
}

QPixmap symbolPixmap(const QString &symbol, const QColor &color, int size, qreal ratio)
{
    return SymbolIcon::pixmap(symbol, color, size, ratio);
}

// Maps a badge colour to a text colour; Default, and any value the switch does not name, fall
// through to the placeholder colour.
QColor badgeColor(MainList::BadgeColor color, const QPalette &palette, bool selected)
{
    // On the selection's fill every badge text takes the selection's text colour: green or red on the
    // blue fill cannot be read.
    if (selected)
        return palette.color(QPalette::HighlightedText);
    switch (color) {
    case MainList::BadgeColor::Green:
        return SystemColour::of(SystemColour::Hue::Green, palette);
    case MainList::BadgeColor::Yellow:
        return SystemColour::of(SystemColour::Hue::Yellow, palette);
    case MainList::BadgeColor::Red:
        return SystemColour::of(SystemColour::Hue::Red, palette);
    case MainList::BadgeColor::Primary:
        return palette.color(QPalette::Text);
    case MainList::BadgeColor::Default:
        break;
    }
    return palette.color(QPalette::PlaceholderText);
}

// Draws the sidebar's rows: section titles, and rows of icon, title and badge.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Section titles are the font's line height plus 14 px. Other rows are the line height plus 12
    // px, but at least 28 px: a 16 px line gives 28, a 20 px line gives 32.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The header row is a widget and brings its own size.
        if (const QVariant size = index.data(Qt::SizeHintRole); size.isValid())
            return size.toSize();
        const int line = option.fontMetrics.height();
        if (index.data(MainList::SectionRole).toBool())
            return QSize(200, line + 14);
        return QSize(200, qMax(28, line + 12));
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A copy filled from the index, so the style sees this row's own state and text.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const QPalette &palette = opt.palette;
        // Everything but the focus ring is drawn 8 px in from each side.
        const QRect rect = opt.rect.adjusted(8, 0, -8, 0);

        painter->save();
        // Section titles are bold, at 85% size, in the placeholder colour, elided and set 3 px
        // above the bottom edge; no hover or selection background is drawn for them.
        if (index.data(MainList::SectionRole).toBool()) {
            QFont font = opt.font;
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() * 0.85);
            painter->setFont(font);
            painter->setPen(palette.color(QPalette::PlaceholderText));
            const QString title = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(),
                                                                Qt::ElideRight, rect.width());
            painter->drawText(rect.adjusted(0, 0, 0, -3), Qt::AlignLeft | Qt::AlignBottom, title);
            painter->restore();
            return;
        }

        // The style's row background: selection fill and hover.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        const bool selected = opt.state & QStyle::State_Selected;
        // Icon and title share this colour, so both invert on a selected row.
        const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        painter->setRenderHint(QPainter::Antialiasing);

        const int iconSize = 16;
        // A 16 px square centred vertically, nudged 1 px down; its space stays reserved even when
        // a row has no symbol.
        const QRect iconRect(rect.left(), rect.center().y() - iconSize / 2 + 1, iconSize, iconSize);
        const QString symbol = index.data(MainList::SymbolRole).toString();
        if (!symbol.isEmpty())
            painter->drawPixmap(iconRect.topLeft(),
                                symbolPixmap(symbol, text, iconSize, painter->device()->devicePixelRatioF()));

        // The badge, right-aligned.
        int badgeLeft = rect.right();
        // With no badge, the title may run to the inset right edge; with one, it stops 6 px left
        // of the pill.
        const QVariant badge = index.data(MainList::BadgeRole);
        if (badge.isValid()) {
            const QString badgeText = badge.toString();
            const auto color = index.data(MainList::BadgeColorRole).value<MainList::BadgeColor>();
            const bool prominent = index.data(MainList::BadgeProminentRole).toBool();
            QFont font = opt.font;
            font.setPointSizeF(font.pointSizeF() * 0.9);
            const QFontMetrics metrics(font);
            // The pill is the text advance plus 6 px each side, but never narrower than the line
            // height plus 4, so one digit still gives a round pill. For example, text 8 px wide on
            // a 14 px line gives max(20, 18) = 20.
            const int width = qMax(metrics.horizontalAdvance(badgeText) + 12, metrics.height() + 4);
            const QRect pill(rect.right() - width + 1, rect.center().y() - metrics.height() / 2 - 1, width,
                             metrics.height() + 2);
            painter->setFont(font);
            // Prominent badges are filled pills. Default and Primary fill with the highlight
            // colour, or on a selected row with the highlighted-text colour so the pill stands out
            // from the selection; other colours fill with their hue.
            if (prominent) {
                QColor fill = color == MainList::BadgeColor::Default || color == MainList::BadgeColor::Primary
                                  ? palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight)
                                  : badgeColor(color, palette, false);
                QPainterPath path;
                path.addRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
                painter->fillPath(path, fill);
                // Text on the fill comes from textOn for contrast, except a selected row's
                // highlighted-text pill, which takes the highlight colour.
                painter->setPen(selected && fill == palette.color(QPalette::HighlightedText)
                                    ? palette.color(QPalette::Highlight)
                                    : SystemColour::textOn(fill));
            } else {
                // Plain badges are only coloured text, with no fill.
                painter->setPen(badgeColor(color, palette, selected));
            }
            painter->drawText(pill, Qt::AlignCenter, badgeText);
            badgeLeft = pill.left() - 6;
        }

        // The keyboard's place in the list, visible whether or not the row is selected.
        if ((opt.state & QStyle::State_HasFocus) && widget && widget->hasFocus()) {
            // A 2 px rounded ring, 3 px inside the full row rect, drawn only for the current row
            // while the list itself holds focus.
            QPen focusPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Highlight), 2);
            painter->setPen(focusPen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(opt.rect.adjusted(3, 1, -3, -1)), 5, 5);
        }

        painter->setFont(opt.font);
        painter->setPen(text);
        // The title runs from 9 px right of the icon to badgeLeft and is elided to fit that width.
        const QRect titleRect(iconRect.right() + 9, rect.top(), badgeLeft - iconRect.right() - 9, rect.height());
        painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                          opt.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                     titleRect.width()));
        painter->restore();
    }
};

} // namespace

// Same as the full constructor with every option left unset.
MainList::MainList(UserService &userService, QWidget *parent)
    : MainList(userService, Options{}, parent)
{
}

// Each option left unset falls back: the clock to the current UTC time, the web-view factory to
// PageFactory's, realtime settings to the build configuration. The meal and reservation services
// get m_clock, so a substituted clock reaches them too. m_lastUpdated starts at construction, so
// the first selection-driven refresh waits the full interval.
MainList::MainList(UserService &userService, Options options, QWidget *parent)
    : QWidget(parent), m_userService(userService),
      m_clock(options.clock ? std::move(options.clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      m_webViewFactory(trackingWebViews(options.webViewFactory.value_or(PageFactory::webViewFactory()))),
      m_mealService(makeMealService(this, m_clock)),
      m_reserveService(new ReserveService(options.realtime.value_or(PusherClient::Options::fromBuildConfig()),
                                          m_clock, this)),
      m_notifications(&NotificationService::of(userService)),
      m_lastUpdated(m_clock())
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    // Dragging the splitter can never shrink either column to nothing.
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter);

    // Sidebar column: its title and the refresh button above the list.
    auto *column = new QWidget(m_splitter);
    column->setObjectName(QStringLiteral("sidebarColumn"));
    column->setMinimumWidth(250);
    column->setMaximumWidth(300);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 6, 0, 0);
    columnLayout->setSpacing(4);
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 0, 8, 0);
    auto *title = new QLabel(column);
    title->setObjectName(QStringLiteral("columnTitle"));
    title->setTextFormat(Qt::PlainText);
    // The column title is the configured service host, as plain text.
    title->setText(BuildConfig::current().serviceHost);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    toolbar->addWidget(title, 1);
    auto *refreshButton = new QToolButton(column);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setAutoRaise(true);
    refreshButton->setToolTip(QStringLiteral("새로고침"));
    refreshButton->setAccessibleName(QStringLiteral("새로고침"));
    refreshButton->setIconSize(QSize(16, 16));
    refreshButton->setIcon(SymbolIcon::icon(QStringLiteral("goforward"), refreshButton));
    // Where a touch screen would pull to refresh, the keyboard's refresh key does the same.
    auto *refreshAction = new QAction(QStringLiteral("새로고침"), this);
    refreshAction->setObjectName(QStringLiteral("refreshAction"));
    // F5 and Ctrl+R, wherever the focus is in the window (also when nothing has it yet).
    refreshAction->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    refreshAction->setShortcutContext(Qt::WindowShortcut);
    // Shortcuts only fire for actions added to a widget in the window.
    addAction(refreshAction);
    // Button and shortcuts both go to refreshAsked, which also reloads web content.
    connect(refreshAction, &QAction::triggered, this, &MainList::refreshAsked);
    connect(refreshButton, &QToolButton::clicked, this, &MainList::refreshAsked);
    toolbar->addWidget(refreshButton);
    columnLayout->addLayout(toolbar);

    m_sidebar = new SidebarList(column);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->setMinimumWidth(250);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    // Parented to the list, so it goes with it.
    m_sidebar->setItemDelegate(new SidebarDelegate(m_sidebar));
    m_sidebar->setMouseTracking(true);
    columnLayout->addWidget(m_sidebar);
    // Rows exist before the selection signal is connected, so nothing built here reaches
    // sidebarSelectionChanged.
    buildSidebar();
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, &MainList::sidebarSelectionChanged);

    auto *detail = new QWidget(m_splitter);
    detail->setObjectName(QStringLiteral("detail"));
    m_detailLayout = new QVBoxLayout(detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter->addWidget(column);
    m_splitter->addWidget(detail);
    // Extra width goes to the detail pane; the sidebar column stays within its 250 to 300 px
    // bounds.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({250, 750});

    // A new or changed user updates both the header line and the three badges.
    connect(&m_userService, &UserService::userChanged, this, [this] {
        updateHeader();
        updateBadges();
    });
    connect(&m_userService, &UserService::isRefreshingChanged, this, &MainList::updateHeader);
    // The store's signal carries every changed key; only the checked-version key touches the
    // release-note row.
    connect(&Settings::checkedVersion.store(), &SettingsStore::changed, this, [this](const QString &key) {
        if (key == Settings::checkedVersion.key())
            updateReleaseNoteRow();
    });
    // A delete-all outlives the notification page that started it. A notification page shows its end
    // itself; a failure while another page is open comes over that one, in the session that asked only.
    connect(m_notifications, &NotificationService::deleteAllFinished, this,
            [this](bool deleted, bool ownSession) {
                // m_page is tested when the signal arrives, so a notification page opened after
                // the request also suppresses the alert.
                if (!deleted && ownSession && !qobject_cast<NotificationView *>(m_page))
                    NotificationView::showDeleteAllFailure(this);
            });
    // The other writes that outlive their page (a dormitory save, an out-request write): a failure, once
    // that page is gone, comes over the page open now. This list is the session's; a write of an ended
    // session is never told here.
    for (WriteFailures *failures :
         {&DormService::of(userService).failures(), &OutRequestService::of(userService).failures()})
        connect(failures, &WriteFailures::told, this,
                [this](const QString &text) { PageParts::showErrorAlert(this, text); });

    // Fills the detail area with the page for the current m_selected before any row has been
    // clicked.
    showPage();
}

MainList::~MainList() = default;

// Sidebar

void MainList::buildSidebar()
{
    // Header: the logo beside the school's name and the user line.
    auto *headerItem = new QListWidgetItem(m_sidebar);
    // No flags: the header row cannot be selected or focused, so it never opens a page; its widget
    // does the drawing.
    headerItem->setFlags(Qt::NoItemFlags);
    m_headerItem = headerItem;
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("sidebarHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 5, 8, 5);
    auto *logo = new QLabel(header);
    logo->setFixedSize(50, 50);
    logo->setPixmap(QIcon(QStringLiteral(":/images/LogoIcon.svg")).pixmap(QSize(50, 50)));
    headerLayout->addWidget(logo);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto *school = new QLabel(header);
    school->setObjectName(QStringLiteral("schoolLine"));
    school->setTextFormat(Qt::PlainText);
    school->setText(BrandMark::schoolName());
    m_userLine = new QLabel(header);
    m_userLine->setObjectName(QStringLiteral("userLine"));
    m_userLine->setTextFormat(Qt::PlainText);
    for (QLabel *line : {school, m_userLine}) {
        QFont font = line->font();
        font.setBold(true);
        line->setFont(font);
        line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        lines->addWidget(line);
    }
    headerLayout->addLayout(lines, 1);
    // The row's height comes from the header widget, which the delegate returns through
    // SizeHintRole.
    headerItem->setSizeHint(header->sizeHint());
    // The list takes ownership of the header widget.
    m_sidebar->setItemWidget(headerItem, header);

    // Kept for its badge; it also anchors where the release-note row is inserted.
    m_notiRow = addRow(QStringLiteral("noti"), QStringLiteral("알림"), QStringLiteral("bell"));

    const QString host = BuildConfig::current().serviceHost;
    // The first section title repeats the service host.
    addSection(host);
    m_penaltyRow = addRow(QStringLiteral("penalty"), QStringLiteral("벌점 확인"),
                          QStringLiteral("chart.line.uptrend.xyaxis"));
    m_reserveRow = addRow(QStringLiteral("reserve"), QStringLiteral("자습 신청"), QStringLiteral("flag.checkered"));
    addRow(QStringLiteral("dorm"), QStringLiteral("기숙사 신청"), QStringLiteral("house"));
    addRow(QStringLiteral("out"), QStringLiteral("외출 신청"), QStringLiteral("ellipsis.bubble"));
    addRow(QStringLiteral("meal"), QStringLiteral("급식"), QStringLiteral("fork.knife"));

    addSection(QStringLiteral("사용자"));
    addRow(QStringLiteral("user"), QStringLiteral("사용자 정보"), QStringLiteral("person.fill"));
    addRow(QStringLiteral("setting"), QStringLiteral("앱 설정"), QStringLiteral("gear"));

    addSection(QStringLiteral("기타"));
    addRow(QStringLiteral("wiki"), QStringLiteral("도움말"), QStringLiteral("questionmark.circle"));
    addRow(QStringLiteral("feedback"), QStringLiteral("피드백"), QStringLiteral("exclamationmark.bubble"));
    // A second, temporary row with this same tag may be added by updateReleaseNoteRow.
    addRow(QStringLiteral("release-note"), QStringLiteral("업데이트 내역"), QStringLiteral("list.bullet"));

    // Header, badges and the optional release row are filled once every row exists.
    updateHeader();
    updateBadges();
    updateReleaseNoteRow();
}

QListWidgetItem *MainList::addRow(const QString &tag, const QString &title, const QString &symbol)
{
    auto *item = new QListWidgetItem(title, m_sidebar);
    // The tag names the page a row opens; syncSidebarSelection and the link mapping match rows by
    // it.
    item->setData(TagRole, tag);
    item->setData(SymbolRole, symbol);
    // Escaped so the title shows as typed even if the tooltip is taken as rich text.
    item->setToolTip(title.toHtmlEscaped());
    return item;
}

void MainList::addSection(const QString &title)
{
    auto *item = new QListWidgetItem(title, m_sidebar);
    // Enabled but not selectable, so clicking a title selects nothing; sidebarSelectionChanged
    // answers that by restoring the marking.
    item->setFlags(Qt::ItemIsEnabled);
    item->setData(SectionRole, true);
}

void MainList::updateHeader()
{
    QString line;
    // While refreshing, the line shows a refreshing notice instead of the user.
    if (m_userService.isRefreshing()) {
        line = QStringLiteral("새로고침 중...");
    } else {
        const auto &user = m_userService.user();
        // Without a record the id is empty, so the line begins with the blank.
        line = (user ? user->studentId : QString()) + u' ' + (user ? user->name : QStringLiteral("불러오는 중..."));
    }
    // For example, id and name give "id name"; with no user, a leading blank and the loading text,
    // which trimmed() removes below.
    m_userLine->setText(line);
    // The row is drawn by its widget; a screen reader reads the row, so it says both lines.
    m_headerItem->setData(Qt::AccessibleTextRole, BrandMark::schoolName() + QStringLiteral(", ") + line.trimmed());
}

// Gives a row an accessible name of title then badge, so a title with badge 3 reads "title, 3"; an
// empty badge leaves the title alone.
void MainList::nameRow(QListWidgetItem *item)
{
    const QString badge = item->data(BadgeRole).toString();
    item->setData(Qt::AccessibleTextRole, badge.isEmpty() ? item->text() : item->text() + QStringLiteral(", ") + badge);
}

void MainList::updateBadges()
{
    const auto &user = m_userService.user();

    // No user, or an unknown count, shows 0; the pill is filled only from one unread notification
    // up.
    const qint64 unread = user ? user->unreadNotifications.value_or(0) : 0;
    m_notiRow->setData(BadgeRole, QString::number(unread));
    m_notiRow->setData(BadgeColorRole, QVariant::fromValue(BadgeColor::Default));
    m_notiRow->setData(BadgeProminentRole, unread >= 1);

    const float points = user ? user->penaltyPoints : 0.0f;
    // %g drops trailing zeros: 2.5 shows as 2.5 and 3.0 as 3, followed by the points suffix.
    m_penaltyRow->setData(BadgeRole, QString::asprintf("%g", double(points)) + QStringLiteral("점"));
    m_penaltyRow->setData(BadgeColorRole, QVariant::fromValue(penaltyColor(user.has_value(), points)));
    m_penaltyRow->setData(BadgeProminentRole, false);

    const auto seat = user ? user->reservedSeat : std::nullopt;
    // With no user or no seat, the badge shows the fallback text, still in green.
    m_reserveRow->setData(BadgeRole, seat.value_or(QStringLiteral("없음")));
    m_reserveRow->setData(BadgeColorRole, QVariant::fromValue(BadgeColor::Green));
    m_reserveRow->setData(BadgeProminentRole, false);

    // Accessible names are rebuilt after every badge change so screen readers hear the new values.
    for (QListWidgetItem *row : {m_notiRow, m_penaltyRow, m_reserveRow})
        nameRow(row);
}

void MainList::updateReleaseNoteRow()
{
    const QString releaseVersion = ReleaseNotesView::seenVersion();
    // The row shows while the stored checked version differs from the version the release notes
    // report.
    const bool shown = Settings::checkedVersion.value() != releaseVersion;
    // Nothing happens when the row already matches, present when shown and absent otherwise, so
    // repeated calls change nothing.
    if (shown == (m_newReleaseRow != nullptr))
        return;
    {
        // Adding or removing the row is no choice of the user's.
        const QSignalBlocker blocker(m_sidebar);
        if (shown) {
            // Made without a list; insertItem then hands it to the list right below the
            // notifications row.
            m_newReleaseRow = new QListWidgetItem(QStringLiteral("v") + releaseVersion + QStringLiteral(" 업데이트됨"));
            m_newReleaseRow->setData(TagRole, QStringLiteral("release-note"));
            m_newReleaseRow->setData(SymbolRole, QStringLiteral("list.bullet"));
            m_newReleaseRow->setData(BadgeRole, QStringLiteral("1"));
            m_newReleaseRow->setData(BadgeColorRole, QVariant::fromValue(BadgeColor::Default));
            m_newReleaseRow->setData(BadgeProminentRole, true);
            nameRow(m_newReleaseRow);
            m_sidebar->insertItem(m_sidebar->row(m_notiRow) + 1, m_newReleaseRow);
        } else {
            const int row = m_sidebar->row(m_newReleaseRow);
            // Read before removal, while the item still exists.
            const bool wasCurrent = m_sidebar->currentItem() == m_newReleaseRow;
            // takeItem detaches the row; delete frees it.
            delete m_sidebar->takeItem(row);
            m_newReleaseRow = nullptr;
            // If the removed row was marked, the first remaining row with the release-note tag,
            // the permanent one, is marked instead.
            syncSidebarSelection();
            // The student who just arrived on the row keeps their place in the list: the keyboard stays
            // at the row above, while the page stays marked on the other release-notes row.
            if (wasCurrent) {
                // Walks upward to the nearest selectable row; just after removal that is the
                // notifications row, since the release row sat right below it.
                for (int above = row - 1; above >= 0; --above) {
                    const QListWidgetItem *item = m_sidebar->item(above);
                    if (item->flags() & Qt::ItemIsSelectable) {
                        // NoUpdate moves only the keyboard's current index, leaving the mark on
                        // the permanent release-notes row.
                        m_sidebar->selectionModel()->setCurrentIndex(m_sidebar->model()->index(above, 0),
                                                                     QItemSelectionModel::NoUpdate);
                        break;
                    }
                }
            }
            // The sync already ran inside this branch, so the one below is skipped.
            return;
        }
    }
    // After an insertion the new row may carry the chosen tag; the sync keeps the existing mark if
    // it still matches.
    syncSidebarSelection();
}

void MainList::syncSidebarSelection()
{
    // Blocked so changing the marking here never loops back into sidebarSelectionChanged.
    const QSignalBlocker blocker(m_sidebar);
    // Already marked: the keyboard's place may lie elsewhere and stays there.
    const QList<QListWidgetItem *> marked = m_sidebar->selectedItems();
    // A single marked row carrying the chosen tag is left as it is.
    if (m_selected && marked.size() == 1 && marked.first()->data(TagRole).toString() == *m_selected)
        return;
    QListWidgetItem *target = nullptr;
    // The first row with the tag wins; with no selection or no match, target stays null and the
    // list ends with nothing marked or current.
    for (int i = 0; m_selected && i < m_sidebar->count(); ++i) {
        QListWidgetItem *item = m_sidebar->item(i);
        if (item->data(TagRole).toString() == *m_selected) {
            target = item;
            break;
        }
    }
    m_sidebar->clearSelection();
    // Current first, then selected, so the keyboard's place and the mark coincide.
    m_sidebar->setCurrentItem(target);
    if (target)
        target->setSelected(true);
}

void MainList::sidebarSelectionChanged()
{
    const QList<QListWidgetItem *> items = m_sidebar->selectedItems();
    if (items.isEmpty()) {
        // A click on a title or beside the rows chooses nothing: the page stays.
        syncSidebarSelection();
        return;
    }
    // Single selection, so the first item is the only one.
    setSelected(items.first()->data(TagRole).toString());
}

// Selection and pages

void MainList::setSelected(const std::optional<QString> &tag)
{
    // The same tag, including both empty, changes nothing and keeps the current page.
    if (tag == m_selected)
        return;
    // The order matters: the list syncs, the page is replaced, listeners are told, and only then
    // come the realtime connection and any overdue refresh.
    m_selected = tag;
    syncSidebarSelection();
    showPage();
    Q_EMIT selectedChanged();
    selectionChanged();
}

void MainList::setInitalOutSelection(const std::optional<QString> &id)
{
    // Stored and announced only on change.
    if (id == m_initalOutSelection)
        return;
    m_initalOutSelection = id;
    Q_EMIT initalOutSelectionChanged();
}

void MainList::showPage()
{
    if (m_page) {
        // The old page is deactivated before it is detached, hidden and queued for deletion.
        PageFactory::deactivate(m_page);
        // Later: the old page may be what brought us here.
        m_detailLayout->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    // Each page gets this list, the services, the current time and the tracking web-view factory;
    // links it routes go to the shared router.
    const PageContext context{*this, m_userService, *m_reserveService, *m_mealService, now(), m_webViewFactory,
                              [](const QString &link) { return UrlRouter::shared().route(link); }};
    QWidget *detail = m_detailLayout->parentWidget();
    // Made inside the detail widget, then added, shown and activated in that order.
    m_page = PageFactory::makePage(m_selected, context, detail);
    m_detailLayout->addWidget(m_page);
    m_page->show();
    PageFactory::activate(m_page);
    // The window title follows the new page's own title.
    setWindowTitle(m_page->windowTitle());
}

void MainList::selectionChanged()
{
    // The realtime connection exists only while the reservation page is chosen.
    if (m_selected == QStringLiteral("reserve")) {
        m_reserveService->connectRealtime();
    } else {
        // Leaving the reservation page resets the service's state and drops its channel.
        m_reserveService->reset();
        m_reserveService->disconnectReserveChannel();
    }
    // For example, a selection 16 minutes after the last refresh refreshes, while one after 14
    // minutes does not; the coroutine is started without waiting for it.
    if (m_lastUpdated.msecsTo(now()) > refreshIntervalMs)
        refresh();
}

EmbeddedPageFactory MainList::trackingWebViews(EmbeddedPageFactory factory)
{
    // An empty factory stays empty, so callers can still test it.
    if (!factory)
        return factory;
    // The wrapper captures this, so every view it makes lands in this list's m_webViews.
    return [this, factory = std::move(factory)](const EmbeddedPage &page, QWidget *parent) {
        QWidget *made = factory(page, parent);
        // Views already destroyed read as null and are pruned each time a new one is made.
        m_webViews.removeAll(nullptr);
        if (made)
            m_webViews.append(made);
        return made;
    };
}

void MainList::refreshAsked()
{
    // The refresh coroutine starts, and the reloads go out without waiting for it.
    refresh();
    // The page's web content loads again too: a page that failed while the service was away comes back.
    m_webViews.removeAll(nullptr);
    for (const QPointer<QWidget> &web : std::as_const(m_webViews))
        reloadEmbeddedPage(web);
}

// Links

void MainList::handleOpenURL(const QString &link)
{
    {
        // Every link is printed in console form first; endl flushes it before the stream closes.
        QTextStream out(stdout);
        out << AppLink::forConsole(link) << Qt::endl;
    }
    const std::optional<AppLink> parts = AppLink::parse(link);
    // Links that do not parse are ignored once printed.
    if (!parts)
        return;
    // Scheme and host compare exactly, case included.
    const bool appScheme = parts->scheme == QStringLiteral("zarnapp");
    const QString host = parts->host.value_or(QString());
    if (appScheme && parts->host && host == QStringLiteral("logout")) {
        m_userService.logout();
        return;
    }
    const bool serviceHost = parts->host && parts->hostAndPort() == BuildConfig::current().serviceHost;
    if (!serviceHost) {
        if (!appScheme || host.isEmpty())
            return;
        if (host != QStringLiteral("open") && !host.startsWith(QStringLiteral("noti-")))
            return;
    }

    // Paths match exactly; /wiki and /help both open the help row.
    static const QHash<QString, QString> pathTags{
        {QStringLiteral("/penalty"), QStringLiteral("penalty")}, {QStringLiteral("/meal"), QStringLiteral("meal")},
        {QStringLiteral("/reserve"), QStringLiteral("reserve")}, {QStringLiteral("/wiki"), QStringLiteral("wiki")},
        {QStringLiteral("/help"), QStringLiteral("wiki")},       {QStringLiteral("/setting"), QStringLiteral("setting")},
        {QStringLiteral("/dorm"), QStringLiteral("dorm")},       {QStringLiteral("/feedback"), QStringLiteral("feedback")},
    };
    // Only an id item that has a value is stored; without one, the earlier initial selection
    // stays.
    if (parts->path == QStringLiteral("/out")) {
        // The request id goes in before the page is chosen, so a new out-request page starts with it.
        if (const auto id = parts->queryItem(QStringLiteral("id")); id && id->value)
            setInitalOutSelection(*id->value);
        setSelected(QStringLiteral("out"));
    } else if (const auto tag = pathTags.constFind(parts->path); tag != pathTags.cend()) {
        setSelected(*tag);
    } else {
        // Any other path, empty included, clears the selection and shows the page made for no tag.
        setSelected(std::nullopt);
    }

    if (host.startsWith(QStringLiteral("noti-"))) {
        // \A and \z anchor the whole host, and .+ needs at least one character, so a bare noti-
        // host deletes nothing.
        static const QRegularExpression notification(QStringLiteral("\\Anoti-(.+)\\z"));
        const QRegularExpressionMatch match = notification.match(host);
        if (match.hasMatch()) {
            // After the handler has finished; the id is checked before anything is sent. The delete fences
            // the session's notification list and outlives this list.
            const QString id = match.captured(1);
            // Guarded so the queued call does nothing if the service is gone by then.
            QPointer<NotificationService> notifications(m_notifications);
            // Queued, so the delete runs after this handler and its page change have returned.
            QMetaObject::invokeMethod(
                m_notifications,
                [notifications, id] {
                    if (notifications)
                        notifications->deleteNotification(id);
                },
                Qt::QueuedConnection);
        }
    }
}

// Periodic work

void MainList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Start-up work runs once, on the first show Qt caused itself rather than the window system.
    if (!m_appeared && !event->spontaneous()) {
        m_appeared = true;
        // Started without waiting: the task runs on after this event returns.
        startupTaskBody();
    }
}

QCoro::Task<void> MainList::startupTaskBody()
{
    // The list may be destroyed at any suspension, so self is checked after each await before
    // members are touched.
    QPointer<MainList> self(this);
    bool checkUpdate = true;
    // The order is the meal cache when it needs it, then the daily update check, then analytics,
    // one after another.
    if (m_mealService->mealCacheNeedsRefresh()) {
        try {
            co_await m_mealService->refreshMealCache();
        } catch (...) {
            // Not shown; the update check waits for the next start.
            checkUpdate = false;
        }
        if (!self)
            co_return;
    }
    if (checkUpdate) {
        co_await checkServerUpdate();
        if (!self)
            co_return;
    }
    // Analytics runs even when a failed meal refresh skipped the update check.
    co_await sendAnalyticsIfDue();
}

QCoro::Task<void> MainList::checkServerUpdate()
{
    QPointer<MainList> self(this);
    // Copied so the coroutine keeps its own clock across the await.
    const Clock clock = m_clock;
    const QString today = dayKey(clock());
    // Day keys compare as text, so the stored day must sort before today; a missing or unparsable
    // stored value is handled like a first start.
    const std::optional<QString> checked = Settings::updateChecked.stored();
    // The first start only notes the day; later the service is asked once a day.
    if (checked && parseDayKey(*checked) && *checked < today) {
        // The updater's answer when it has asked in this run: one request and one alert per start.
        const Updater::VersionAnswer answer = co_await Updater::shared().versionAnswer();
        // Warns only when the answer says an update exists and the updater has not announced it
        // yet; an unknown answer counts as no update.
        if (self && answer.hasUpdate.value_or(false) && !answer.announced)
            self->setPresentUpdateWaning(true);
    }
    // Whatever happened above: the day the check ended.
    Settings::updateChecked.set(dayKey(clock()));
}

QCoro::Task<void> MainList::sendAnalyticsIfDue()
{
    const QDateTime current = now();
    if (const auto sent = Settings::analyticsSentDateString.stored()) {
        // Skips when the stored time parses and lies at most five days back, a time in the future
        // included; a missing, unreadable or older stored time sends now.
        if (const auto when = parseISODate(*sent); when && when->msecsTo(current) <= analyticsIntervalMs)
            co_return;
    }
    // Stored first: a failed upload waits for the next interval like a successful one.
    Settings::analyticsSentDateString.set(formatISODate(current));
    // The upload's outcome is not inspected here.
    co_await ZARNClient::putAnalyticsReport();
}

QCoro::Task<void> MainList::refresh()
{
    QPointer<MainList> self(this);
    // The meal service gets its own guard, checked separately from the list.
    QPointer<MealService> meals(m_mealService);
    // Stamped at the start, so a failed refresh also restarts the interval.
    m_lastUpdated = now();
    std::exception_ptr failure;
    try {
        co_await m_userService.refreshUser();
        // The meal update waits for the user refresh and is skipped when that throws.
        if (!self || !meals)
            co_return;
        co_await meals->updateMeal(now());
    } catch (...) {
        // A failure from either step is kept and handled only if the list still exists.
        failure = std::current_exception();
    }
    if (self && failure)
        handleRefreshError(failure);
}

void MainList::handleRefreshError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FetcherError &failure) {
        // A failure that is not a bad status shows the generic text; 406 demands the update; 401
        // signs out; any other status shows the body's message when one is found.
        if (!failure.isBadStatus()) {
            showError(refreshFailed);
        } else if (failure.status() == 406) {
            setPresentUpdateError(true);
        } else if (failure.status() == 401) {
            // The root view shows the sign-in screen.
            m_userService.logout();
        } else {
            std::optional<QString> message;
            if (failure.body())
                message = JsonRead::optText(JsonRead::at(*failure.body(), {u"message"}));
            showError(message.value_or(refreshFailed));
        }
    } catch (...) {
        // Any exception other than FetcherError shows the generic text.
        showError(refreshFailed);
    }
}

// Alerts

QUrl MainList::updatePageUrl()
{
    // Joined as a string, so a host with a port carries through unchanged.
    return QUrl(QStringLiteral("https://") + BuildConfig::current().docsHost + QStringLiteral("/start-app.html"));
}

void MainList::openLink(const QString &link) { UrlRouter::shared().open(link); }

void MainList::showError(const QString &message)
{
    m_errorMessage = message;
    setPresentError(true);
}

void MainList::setPresentError(bool present)
{
    // An absent or empty message shows the fixed placeholder word.
    const QString text = m_errorMessage && !m_errorMessage->isEmpty() ? *m_errorMessage : QStringLiteral("none");
    // While an alert is up, its text is replaced, so a second error updates the open box instead
    // of stacking another.
    if (present && m_errorAlert)
        m_errorAlert->setText(text);
    // Only a change of state opens a box; setting false just clears the flag and leaves any open
    // box alone.
    if (present == m_presentError)
        return;
    m_presentError = present;
    if (!present)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("오류"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("errorAlert"));
    box->setTextFormat(Qt::PlainText);
    // Window-modal and opened with open(), so the event loop keeps running; the box deletes itself
    // once closed.
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the box in any way resets the flag, so the next error can open a new one.
    connect(box, &QMessageBox::finished, this, [this] { m_presentError = false; });
    m_errorAlert = box;
    box->open();
}

void MainList::setPresentUpdateError(bool present)
{
    if (present == m_presentUpdateError)
        return;
    m_presentUpdateError = present;
    if (!present)
        return;
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("updateErrorAlert"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(updateTitle);
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("필수 업데이트가 발견되었습니다. (상단 메뉴>도움말>업데이트 확인을 통해서도 앱을 "
                                "업데이트할 수 있습니다)"));
    // The only way on: the update page, signed out.
    QPushButton *go = box->addButton(updateButton, QMessageBox::AcceptRole);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only the update button opens the update page and signs out; any other close just clears the
    // flag.
    connect(box, &QMessageBox::finished, this, [this, box, go] {
        m_presentUpdateError = false;
        if (box->clickedButton() == static_cast<QAbstractButton *>(go)) {
            // The URL goes to the router as a fully encoded string.
            openLink(updatePageUrl().toString(QUrl::FullyEncoded));
            m_userService.logout();
        }
    });
    m_updateErrorAlert = box;
    box->open();
}

void MainList::setPresentUpdateWaning(bool present)
{
    if (present == m_presentUpdateWaning)
        return;
    m_presentUpdateWaning = present;
    if (!present)
        return;
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("updateWarningAlert"));
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(updateTitle);
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral(
        "업데이트가 발견되었습니다. (상단 메뉴>도움말>업데이트 확인을 통해서도 앱을 업데이트할 수 있습니다)"));
    // Ignore rejects and the update button accepts; only the update button opens the update page,
    // and neither signs out.
    AlertButtons::add(box, QStringLiteral("무시"), QMessageBox::RejectRole);
    QPushButton *go = AlertButtons::add(box, updateButton, QMessageBox::AcceptRole);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // As with the other alerts, the flag resets on every close, so a later answer can warn again.
    connect(box, &QMessageBox::finished, this, [this, box, go] {
        m_presentUpdateWaning = false;
        if (box->clickedButton() == static_cast<QAbstractButton *>(go))
            openLink(updatePageUrl().toString(QUrl::FullyEncoded));
    });
    m_updateWarningAlert = box;
    box->open();
}
