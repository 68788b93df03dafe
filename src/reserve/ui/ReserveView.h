#pragma once

#include "platform/EmbeddedPage.h"
#include "reserve/ReserveSettings.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QDateEdit;
class QListWidget;
class QListWidgetItem;

class QStackedWidget;
#include "reserve/ui/ReserveDetailView.h"
class ReserveService;

// The sidebar's reservation page: the day list ("오늘", "내일", and a past day under "과거 기록 조회")
// and, for the chosen day, its detail screen. The list's selection and the model's selectedDate are one
// value: a click writes the model, and the page acts on the model's change only, so every real change
// leaves and subscribes the channel once and nothing echoes. The page never connects or disconnects the
// realtime client; the sidebar does.
class ReserveView : public QWidget {
    Q_OBJECT
public:
    using LinkOpener = std::function<void(const QString &link)>;

    ReserveView(bool showInitialReserveMessageDefault, ReserveService &service, const QDateTime &today,
                const QDateTime &tomorrow, const QDateTime &customDate, const ReserveSettings &settings,
                EmbeddedPageFactory webView = {}, LinkOpener openLink = {}, QWidget *parent = nullptr);

    // Chooses a row by its day key, as a click does; none goes back to the list.
    void choose(const std::optional<QString> &dayKey);
    // The past-day row's date, as the date picker sets it.
    void setCustomDate(const QDateTime &date);
    QDateTime customDate() const { return m_customDate; }

    QListWidget *dayList() const { return m_list; }
    QDateEdit *datePicker() const { return m_picker; }
    // The detail screen of the chosen day, when shown.
    ReserveDetailView *detail() const { return m_detail; }
    QMessageBox *notice() const { return m_notice; }
    // The row labels and tags, in order ("오늘", "내일", the past day).
    QStringList rowLabels() const;
    QStringList rowTags() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void selectedDateChanged();
    void syncList();
    void showDay(const std::optional<QString> &dayKey);
    void maybeShowNotice();
    void updatePickerLimit();

    ReserveService &m_service;
    bool m_noticeDefault = true;
    QDateTime m_today;
    QDateTime m_tomorrow;
    QDateTime m_customDate;
    ReserveSettings m_settings;
    EmbeddedPageFactory m_makeWebView;
    LinkOpener m_openLink;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_listPage = nullptr;
    QListWidget *m_list = nullptr;
    QListWidgetItem *m_todayRow = nullptr;
    QListWidgetItem *m_tomorrowRow = nullptr;
    QListWidgetItem *m_pastRow = nullptr;
    QDateEdit *m_picker = nullptr;
    QPointer<ReserveDetailView> m_detail;
    QPointer<QMessageBox> m_notice;
    bool m_syncing = false;
};
