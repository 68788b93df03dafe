#include "reserve/ui/ReserveView.h"

#include "client/DateFormat.h"
#include "client/Setting.h"
#include "client/SettingsKeys.h"
#include "platform/AlertButtons.h"
#include "platform/SymbolIcon.h"
#include "reserve/ReserveService.h"
#include "reserve/ui/ReserveDetailView.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

constexpr int DayKeyRole = Qt::UserRole + 1;

// The page's notice flag: stored in the standard store, with the default its creator gives.
bool noticePending(bool fallback) { return Settings::showInitialReserveMessage.value(fallback); }

QDate seoulDate(const QDateTime &at) { return at.toTimeZone(seoulTimeZone()).date(); }

} // namespace

ReserveView::ReserveView(bool showInitialReserveMessageDefault, ReserveService &service, const QDateTime &today,
                         const QDateTime &tomorrow, const QDateTime &customDate, const ReserveSettings &settings,
                         EmbeddedPageFactory webView, LinkOpener openLink, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_noticeDefault(showInitialReserveMessageDefault)
    , m_today(today)
    , m_tomorrow(tomorrow)
    , m_customDate(customDate)
    , m_settings(settings)
    , m_makeWebView(std::move(webView))
    , m_openLink(std::move(openLink))
{
    setObjectName(QStringLiteral("reserveView"));
    setWindowTitle(QStringLiteral("자습 신청"));
    setMinimumWidth(400);

    m_listPage = new QWidget(this);
    auto *title = new QLabel(QStringLiteral("자습 신청"), m_listPage);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.6);
    title->setFont(font);

    m_list = new QListWidget(m_listPage);
    m_list->setObjectName(QStringLiteral("dayList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(18, 18));
    const QIcon calendar = SymbolIcon::icon(QStringLiteral("calendar"), m_list, QPalette::Text);
    auto addDay = [&](const QString &label, const QDateTime &date) {
        auto *item = new QListWidgetItem(calendar, label, m_list);
        item->setData(DayKeyRole, dayKey(date));
        item->setSizeHint(QSize(0, 40));
        return item;
    };
    m_todayRow = addDay(QStringLiteral("오늘"), m_today);
    m_tomorrowRow = addDay(QStringLiteral("내일"), m_tomorrow);

    auto *section = new QListWidgetItem(QStringLiteral("과거 기록 조회"), m_list);
    // A title, never chosen; enabled, so that it reads in the text colour rather than greyed out.
    section->setFlags(Qt::ItemIsEnabled);
    QFont sectionFont = m_list->font();
    sectionFont.setBold(true);
    section->setFont(sectionFont);
    section->setSizeHint(QSize(0, 36));

    auto *pickerItem = new QListWidgetItem(m_list);
    pickerItem->setFlags(Qt::NoItemFlags);
    auto *pickerRow = new QWidget(m_list);
    auto *pickerLayout = new QHBoxLayout(pickerRow);
    pickerLayout->setContentsMargins(8, 2, 8, 2);
    auto *pickerLabel = new QLabel(QStringLiteral("날짜 선택"), pickerRow);
    pickerLabel->setTextFormat(Qt::PlainText);
    m_picker = new QDateEdit(pickerRow);
    m_picker->setObjectName(QStringLiteral("datePicker"));
    m_picker->setCalendarPopup(true);
    m_picker->setDisplayFormat(QStringLiteral("yyyy.MM.dd"));
    m_picker->setMinimumDate(QDate(1900, 1, 1));
    pickerLayout->addWidget(pickerLabel);
    pickerLayout->addStretch();
    pickerLayout->addWidget(m_picker);
    pickerItem->setSizeHint(QSize(0, pickerRow->sizeHint().height() + 4));
    m_list->setItemWidget(pickerItem, pickerRow);

    m_pastRow = addDay(QString(), m_customDate);
    setCustomDate(m_customDate);
    updatePickerLimit();
    connect(m_picker, &QDateEdit::dateChanged, this, [this](QDate date) {
        // Noon in Seoul: the chosen day whatever the machine's zone.
        setCustomDate(QDateTime(date, QTime(12, 0), seoulTimeZone()).toUTC());
    });

    auto *listLayout = new QVBoxLayout(m_listPage);
    listLayout->addWidget(title);
    listLayout->addWidget(m_list, 1);

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_listPage);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (m_syncing || !(item->flags() & Qt::ItemIsSelectable))
            return;
        choose(item->data(DayKeyRole).toString());
    });
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        if (m_syncing || !(item->flags() & Qt::ItemIsSelectable))
            return;
        choose(item->data(DayKeyRole).toString());
    });
    connect(&service, &ReserveService::selectedDateChanged, this, &ReserveView::selectedDateChanged);

    // Shown with a selection already in place: show it, but run no handler.
    syncList();
    showDay(service.selectedDate());
}

void ReserveView::choose(const std::optional<QString> &dayKey)
{
    // Writing the same value changes nothing, so no handler runs and nothing is subscribed again.
    m_service.setSelectedDate(dayKey);
    if (dayKey && m_service.selectedDate() == dayKey && !m_detail)
        showDay(dayKey);
}

void ReserveView::setCustomDate(const QDateTime &date)
{
    m_customDate = date;
    // Named from the day the page was made, as its rows are.
    m_pastRow->setText(relativeDayString(date, m_today));
    m_pastRow->setData(DayKeyRole, dayKey(date));
    const QSignalBlocker block(m_picker);
    m_picker->setDate(seoulDate(date));
}

void ReserveView::updatePickerLimit()
{
    // Today and later are refused; the limit moves with the model's clock.
    const QSignalBlocker block(m_picker);
    m_picker->setMaximumDate(seoulDate(m_service.now()).addDays(-1));
}

QStringList ReserveView::rowLabels() const { return {m_todayRow->text(), m_tomorrowRow->text(), m_pastRow->text()}; }

QStringList ReserveView::rowTags() const
{
    return {m_todayRow->data(DayKeyRole).toString(), m_tomorrowRow->data(DayKeyRole).toString(),
            m_pastRow->data(DayKeyRole).toString()};
}

void ReserveView::selectedDateChanged()
{
    const std::optional<QString> key = m_service.selectedDate();
    // A measured clock offset belongs to the day it was measured on.
    m_service.setOffset(0);
    if (key) {
        m_service.setIsLoading(true);
        // After this handler returns, so the detail screen is already up when the day changes.
        QPointer<ReserveService> service(&m_service);
        const QString dayKey = *key;
        QMetaObject::invokeMethod(
            &m_service,
            [service, dayKey] {
                const auto day = parseDayKey(dayKey);
                if (!service || !day)
                    return;
                service->setDate(*day);
                service->connectReserveChannel();
            },
            Qt::QueuedConnection);
    } else {
        QTextStream(stdout) << "reset" << Qt::endl;
        m_service.reset();
    }
    syncList();
    showDay(key);
}

void ReserveView::syncList()
{
    m_syncing = true;
    const auto key = m_service.selectedDate();
    m_list->clearSelection();
    for (QListWidgetItem *row : {m_todayRow, m_tomorrowRow, m_pastRow}) {
        if (key && row->data(DayKeyRole).toString() == *key) {
            row->setSelected(true);
            break;
        }
    }
    m_syncing = false;
}

void ReserveView::showDay(const std::optional<QString> &dayKey)
{
    if (m_detail) {
        m_stack->removeWidget(m_detail);
        m_detail->hide();
        m_detail->deleteLater();
    }
    if (!dayKey) {
        m_stack->setCurrentWidget(m_listPage);
        return;
    }
    QDateTime date;
    for (const auto &[row, at] : {std::pair{m_todayRow, m_today}, {m_tomorrowRow, m_tomorrow}, {m_pastRow, m_customDate}}) {
        if (row->data(DayKeyRole).toString() == *dayKey) {
            date = at;
            break;
        }
    }
    if (!date.isValid())
        date = parseDayKey(*dayKey).value_or(m_today);
    m_detail = new ReserveDetailView(m_service, date, m_settings, m_makeWebView, m_openLink, m_stack);
    // Back to the list clears the selection: the model is reset for no day, but the realtime connection
    // stays open while this page is shown (only leaving the page disconnects).
    connect(m_detail, &ReserveDetailView::backRequested, this, [this] { choose(std::nullopt); });
    connect(m_detail, &ReserveDetailView::dismissed, this, [this] { showDay(std::nullopt); });
    m_stack->addWidget(m_detail);
    m_stack->setCurrentWidget(m_detail);
}

void ReserveView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updatePickerLimit();
    maybeShowNotice();
}

void ReserveView::maybeShowNotice()
{
    if (m_notice || !noticePending(m_noticeDefault))
        return;
    // Anyone who chose a layout already knows: the notice is for the default only.
    if (m_settings.useOptimizedLayouts() != 2) {
        Settings::showInitialReserveMessage.set(false);
        return;
    }
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("layoutNotice"));
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("안내"));
    box->setText(QStringLiteral("안내"));
    box->setInformativeText(QStringLiteral("최적화된 레이아웃을 기본적으로 사용합니다. 설정에서 변경할 수 있습니다."));
    QPushButton *settings = AlertButtons::add(box, QStringLiteral("설정으로 이동"), QMessageBox::RejectRole);
    QPushButton *ok = AlertButtons::add(box, QStringLiteral("확인"), QMessageBox::AcceptRole);
    // Escape (and the window's close button) only dismisses: leaving for another page is something the
    // student asks for by name, never the side effect of closing a notice.
    box->setEscapeButton(ok);
    QPointer<ReserveView> self(this);
    connect(box, &QMessageBox::finished, this, [self, box, settings] {
        Settings::showInitialReserveMessage.set(false);
        if (self && box->clickedButton() == settings && self->m_openLink)
            self->m_openLink(QStringLiteral("zarnapp://open/setting"));
    });
    m_notice = box;
    box->open();
}
