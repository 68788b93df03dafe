#pragma once

#include "platform/EmbeddedPage.h"
#include "client/DataFence.h"
#include "client/ReserveSearchResult.h"
#include "reserve/ReserveSettings.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;
class FrameThrottle;
class ReserveAreaRow;
class ReserveInfoView;
class ReserveLogView;
class ReserveSeatPane;
class ReserveService;

// The screen of one reservation day: the room's areas with live occupancy bars (headed by the room's web
// map), the info strip, the device activation warning, the room picker, search and "로그 보기", and a third
// pane that holds the selected area's seat map or the reservation log. Every seat-map fact comes from the
// model; the screen keeps presentation state only. It fetches nothing when shown: the model loads the day
// once the channel subscription succeeds.
class ReserveDetailView : public QWidget {
    Q_OBJECT
public:
    using LinkOpener = std::function<void(const QString &link)>;

    static constexpr double sizeLimit = 800.0;

    ReserveDetailView(ReserveService &service, const QDateTime &date, const ReserveSettings &settings,
                      EmbeddedPageFactory webView = {}, LinkOpener openLink = {}, QWidget *parent = nullptr);

    // The inspector pane.
    bool isInspectorPresented() const { return m_isInspectorPresented; }
    bool isConsolePresented() const { return m_isConsolePresented; }
    void setInspectorPresented(bool presented);
    // "로그 보기": opens the log when the pane is closed, closes the pane when it is open.
    void toggleConsole();

    // The search field's submit and what a search result does.
    void submitSearch();
    void applySearchResult(const ReserveSearchResult &result);
    // The activation button.
    void activateDevice();
    bool isActivatingDevice() const { return m_isActivatingDevice; }
    // The list's refresh (the toolbar button) and the conflict alert's "새로고침".
    void pullRefresh();
    void conflictRefresh();

    // The web map: its address, its navigation rule and its height rule. It is the first row of the area
    // list, as wide as the list.
    static double ratioFor(double width, const QString &room);
    void handleMapNavigation(const QUrl &url);
    double ratio() const { return m_ratio; }
    double webViewHeight() const { return m_webViewHeight; }
    // The height the map page's content takes, as its web view reports it; the map's row is never lower.
    void setWebMapContentHeight(double height);

    // Parts, for the window and for tests.
    QLineEdit *searchField() const { return m_search; }
    QListWidget *areaList() const { return m_areaList; }
    ReserveAreaRow *areaRow(const QString &area) const;
    QStringList areaIds() const;
    QWidget *webMap() const { return m_webMap; }
    ReserveInfoView *infoView() const { return m_info; }
    bool infoAtTop() const;
    QPushButton *activationButton() const { return m_activation; }
    QButtonGroup *roomPicker() const { return m_rooms; }
    ReserveSeatPane *seatPane() const { return m_seatPane; }
    ReserveLogView *logView() const { return m_logView; }
    QWidget *inspector() const { return m_inspector; }
    QMessageBox *alert() const { return m_alert; }
    bool presentSearchError() const { return m_presentSearchError; }
    std::optional<QString> searchErrorMessage() const { return m_searchErrorMessage; }
    QString title() const { return m_titleText; }
    // The line over the list while the realtime connection or the day's snapshot is missing, or empty
    // while both are in place.
    QString connectionText() const;
    QLabel *connectionLine() const { return m_connectionLine; }

Q_SIGNALS:
    // The back button: the page returns to its day list.
    void backRequested();
    // The screen dismissed itself (after a forced disconnection).
    void dismissed();

protected:
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar(QLayout *bar);
    void placeInfo();
    // The picker, the area rows and the web map for the selected room, and the highlight on its area.
    void rebuildRoom();
    void rebuildRooms();
    void rebuildAreas();
    void rebuildWebMap();
    void removeWebMap();
    void updateCounts();
    void updateActivation();
    void updateConnectionLine();
    void syncSelection();
    void updateInspector();
    void applyRatio();
    void presentNextAlert();
    void showSearchError(const QString &message);
    void settingChanged(const QString &key);

    ReserveService &m_service;
    QDateTime m_date;
    ReserveSettings m_settings;
    EmbeddedPageFactory m_makeWebView;
    LinkOpener m_openLink;
    QString m_titleText;

    bool m_isInspectorPresented = false;
    bool m_isConsolePresented = false;
    double m_webViewHeight = 100.0;
    double m_webMapContentHeight = 0;
    double m_ratio = 0.5;
    bool m_presentSearchError = false;
    std::optional<QString> m_searchErrorMessage;
    bool m_isActivatingDevice = false;

    QScrollArea *m_scroll = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QLineEdit *m_search = nullptr;
    QButtonGroup *m_rooms = nullptr;
    QHBoxLayout *m_roomRow = nullptr;
    QPushButton *m_logButton = nullptr;
    ReserveInfoView *m_info = nullptr;
    QLabel *m_connectionLine = nullptr;
    QPushButton *m_activation = nullptr;
    // The web map's row: the first of the area list, so it scrolls away with the list. The list owns it.
    QListWidgetItem *m_webMapItem = nullptr;
    QPointer<QWidget> m_webMap;
    QString m_webMapRoom;
    QListWidget *m_areaList = nullptr;
    QWidget *m_inspector = nullptr;
    QStackedWidget *m_inspectorStack = nullptr;
    ReserveSeatPane *m_seatPane = nullptr;
    ReserveLogView *m_logView = nullptr;
    QPointer<QMessageBox> m_alert;
    FrameThrottle *m_countsFrame = nullptr;
    bool m_syncing = false;
    // Searches load the area shown; the student's own choice of area, room or day since overtakes them.
    DataFence m_searches;
};
