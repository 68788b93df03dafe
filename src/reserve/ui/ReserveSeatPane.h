#pragma once

#include "reserve/ReserveSettings.h"

#include <QPointer>
#include <QWidget>

struct AreaInfo;
class QLabel;
class QStackedWidget;
#include "reserve/ui/ReserveAreaView.h"
class ReserveService;

// The inspector's seat map: the selected area drawn from the layout the settings choose, the 5 s lockout
// banner in its place while the lockout runs, and over it the panel of the running or finished request.
// The seat map is rebuilt only when the area or the chosen layout changes.
class ReserveSeatPane : public QWidget {
    Q_OBJECT
public:
    explicit ReserveSeatPane(ReserveService &service, QWidget *parent = nullptr);

    // The seat map shown, or nullptr (no area, or an area without a layout).
    ReserveAreaView *areaView() const { return m_areaView; }
    // The layout drawn now, by the settings and the window state.
    const AreaInfo *chosenLayout() const;
    bool showsLockout() const;
    // The request panel's lines; the panel is hidden when the first is empty.
    QString panelTitle() const;
    QString panelMessage() const;
    bool panelVisible() const;

    QSize sizeHint() const override { return {450, 500}; }

private:
    void rebuild();
    void updateLockout();
    void updatePanel();

    ReserveService &m_service;
    ReserveSettings m_settings;
    QStackedWidget *m_base = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_lockout = nullptr;
    QPointer<ReserveAreaView> m_areaView;
    const AreaInfo *m_builtFrom = nullptr;
    QWidget *m_panel = nullptr;
    QLabel *m_panelTitle = nullptr;
    QLabel *m_panelMessage = nullptr;
};
