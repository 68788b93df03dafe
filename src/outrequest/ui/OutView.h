#pragma once

#include "outrequest/ui/Binding.h"
#include "outrequest/ui/OutSelection.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>

class LoadingPlaceholder;
class OutListModel;
class OutRequestService;
class QAction;
class QActionGroup;
class QLabel;
class QListView;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

// The out-request page: the list of one type, the toolbar ("+", the "옵션" menu with "분류", refresh)
// and an inspector pane with the selected request's detail, editor or participant manager, chosen by
// the edit mode. It shows the session's service, which outlives it: a write it started settles there.
// The window tells the page when it is shown and left (activate/deactivate).
class OutView : public QWidget {
    Q_OBJECT
public:
    enum class InspectorKind { None, Loading, Error, Closing, Info, Edit, Manage };
    Q_ENUM(InspectorKind)

    OutView(OutRequestService &service, OutSelectionBinding selection, QWidget *parent = nullptr);
    ~OutView() override;

    // The window shows the page: first selection and list load, and the 30 s reload.
    Q_INVOKABLE void activate();
    // The window leaves the page: the inspector closes and the selection is cleared.
    Q_INVOKABLE void deactivate();

    OutRequestService &service() const { return *m_service; }
    const std::optional<QString> &selection() const { return m_lastSelection; }
    bool isPresented() const { return m_isPresented; }
    bool isSelectionLoading() const { return m_isSelectionLoading; }
    bool isListLoading() const { return m_isListLoading; }
    bool displayLoading() const { return m_displayLoading; }
    const std::optional<QString> &selectionErrorMessage() const { return m_selectionErrorMessage; }
    const std::optional<QString> &editMode() const { return m_editMode; }
    const QString &typeSelection() const { return m_typeSelection; }
    InspectorKind inspectorKind() const { return m_kind; }
    QWidget *inspectorContent() const { return m_content; }
    QListView *listView() const { return m_list; }
    QTimer *reloadTimer() const { return m_timer; }
    // Page tasks still running (for tests that wait for the page to settle).
    int runningTasks() const { return m_runningTasks; }

    void setTypeSelection(const QString &type);
    void setEditMode(const std::optional<QString> &mode);
    void setPresented(bool presented);
    // The toolbar's "+": sets the selection to "new".
    void startNewRequest();
    void refreshAll();
    void retrySelection();
    void timerTick();
    // The 0.2 s before the editor opens and before it closes after a save.
    void setSwitchDelay(std::chrono::milliseconds delay) { m_switchDelay = delay; }

Q_SIGNALS:
    void stateChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    // The empty state's symbols, in the secondary colour of the current scheme.
    void paintEmptyState();
    void selectionBindingChanged();
    void userSelectedRow();
    void syncListSelection();
    void showList();
    void updateToolbar();
    void updateInspector();
    void showInspectorContent();
    QWidget *makeInspectorContent(InspectorKind kind);
    InspectorKind currentKind() const;
    void setSelectionLoading(bool loading);
    void setListLoading(bool loading);
    void setDisplayLoading(bool loading);
    void setSelectionErrorMessage(const std::optional<QString> &message);
    // A load of the list or of the selected request has ended and decides what the page shows.
    void listLoadFinished(bool failed);
    void selectionLoadFinished(bool failed);
    void scheduleEditor();
    // The edit mode asks for the editor or the participant manager.
    bool isEditing() const;
    // The editor or the participant manager is shown, holding what the user writes or marks.
    bool paneHoldsInput() const;
    // The line above such a pane that tells what a reload of its request met (none hides it).
    void showReloadNotice(const std::optional<QString> &text);
    // `going` (the inspector or its pane) is about to be hidden: the keyboard, if it is in there, stays
    // in the page.
    void keepKeyboardFrom(QWidget *going);

    QCoro::Task<void> selectionChanged(std::optional<QString> selection, bool force);
    QCoro::Task<void> reloadList();
    QCoro::Task<void> reloadSelection(bool silent);
    QCoro::Task<void> refreshAllTask();
    QCoro::Task<void> tickTask();

    OutSelectionBinding m_selection;
    OutRequestService *m_service;
    std::optional<QString> m_lastSelection;
    bool m_active = false;
    bool m_isPresented = false;
    bool m_isSelectionLoading = true;
    bool m_isListLoading = true;
    bool m_displayLoading = true;
    bool m_listLoadedOnce = false;
    bool m_listFailed = false;
    std::optional<QString> m_selectionErrorMessage;
    std::optional<QString> m_editMode;
    QString m_typeSelection = QStringLiteral("notended");
    // Changes of selection: the editor of "new" opens only for the one still current. The service
    // knows which load is the newest, not which change of selection the page's editor belongs to.
    quint64 m_selectionGeneration = 0;
    // The page has asked for the selected request and waits for a load that decides (its own, or a
    // write's reload after its own was dropped). A pane's reload that fails is the pane's to tell; one
    // the page waits for is told by the page. The service cannot tell who waits.
    bool m_awaitingSelection = false;
    int m_runningTasks = 0;
    bool m_syncingSelection = false;
    std::chrono::milliseconds m_switchDelay{200};

    QSplitter *m_splitter = nullptr;
    QToolButton *m_optionsButton = nullptr;
    QAction *m_refreshAction = nullptr;
    QActionGroup *m_typeGroup = nullptr;
    LoadingPlaceholder *m_loadingRow = nullptr;
    QStackedWidget *m_listStack = nullptr;
    QListView *m_list = nullptr;
    OutListModel *m_model = nullptr;
    QWidget *m_emptyState = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_emptyText = nullptr;
    QLabel *m_listError = nullptr;
    QWidget *m_inspector = nullptr;
    QVBoxLayout *m_inspectorLayout = nullptr;
    QLabel *m_reloadNotice = nullptr;
    QPointer<QWidget> m_content;
    InspectorKind m_kind = InspectorKind::None;
    QTimer *m_timer = nullptr;
};
