#include "outrequest/ui/OutView.h"

#include "outrequest/ui/LoadingPlaceholder.h"
#include "outrequest/ui/OutEdit.h"
#include "outrequest/ui/OutInfo.h"
#include "outrequest/ui/OutLayout.h"
#include "outrequest/ui/OutListModel.h"
#include "outrequest/ui/OutManageUsers.h"
#include "outrequest/OutRequestService.h"
#include "outrequest/ui/OutRowDelegate.h"
#include "outrequest/ui/OutSymbols.h"
#include "platform/AppLink.h"
#include "platform/SymbolIcon.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QDebug>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int ReloadIntervalMs = 30000;

const QString loadFailedText = QStringLiteral("불러오는 중 오류가 발생했습니다. 새로고침하세요.");
const QString goneText = QStringLiteral("외출 신청이 존재하지 않거나 삭제되었습니다.");

// Counts a page task while it runs; ends quietly when the page is gone.
class TaskCount {
public:
    explicit TaskCount(int *count, QObject *owner)
        : m_owner(owner)
        , m_count(count)
    {
        ++*m_count;
    }
    ~TaskCount()
    {
        if (m_owner)
            --*m_count;
    }

private:
    QPointer<QObject> m_owner;
    int *m_count;
};

// A symbol inline in rich text.
QString inlineSymbol(const QString &name, const QColor &color, int side)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    OutSymbols::pixmap(name, color, side, 2.0).save(&buffer, "PNG");
    return QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%2\">")
        .arg(QString::fromLatin1(png.toBase64()))
        .arg(side);
}

} // namespace

void OutView::paintEmptyState()
{
    const QColor secondary = OutSymbols::secondary(palette());
    m_emptyIcon->setPixmap(
        OutSymbols::pixmap(QStringLiteral("magnifyingglass"), secondary, 40, devicePixelRatioF()));
    const int side = fontMetrics().height();
    m_emptyText->setText(
        QStringLiteral("<span style=\"color:%1\">%2 버튼을 눌러 새로 만들거나 %3 버튼을 눌러 분류를 "
                       "변경하세요.</span>")
            .arg(secondary.name(), inlineSymbol(QStringLiteral("plus"), secondary, side),
                 inlineSymbol(QStringLiteral("slider.horizontal.3"), secondary, side)));
}

void OutView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_emptyText)
        paintEmptyState();
}

OutView::OutView(OutRequestService &service, OutSelectionBinding selection, QWidget *parent)
    : QWidget(parent)
    , m_selection(std::move(selection))
    , m_service(&service)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("outView"));
    setWindowTitle(QStringLiteral("외출 신청"));
    m_lastSelection = m_selection.get();
    build();
    m_timer->setObjectName(QStringLiteral("reloadTimer"));
    m_timer->setInterval(ReloadIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &OutView::timerTick);
    m_selection.observe(this, [this] { selectionBindingChanged(); });
    connect(m_service, &OutRequestService::outRequestListChanged, this, &OutView::showList);
    connect(m_service, &OutRequestService::selectedOutRequestChanged, this, &OutView::updateInspector);
    connect(m_service, &OutRequestService::selectedIdChanged, this, [this] {
        syncListSelection();
        updateInspector();
    });
    connect(m_service, &OutRequestService::listLoadFinished, this, &OutView::listLoadFinished);
    connect(m_service, &OutRequestService::selectionLoadFinished, this, &OutView::selectionLoadFinished);
    showList();
    updateToolbar();
}

OutView::~OutView()
{
    // The children go after this object's own members: nothing of theirs may call back into the page.
    m_list->selectionModel()->disconnect(this);
    m_service->disconnect(this);
}

void OutView::build()
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_splitter);

    auto *listColumn = new QWidget(m_splitter);
    listColumn->setObjectName(QStringLiteral("listColumn"));
    listColumn->setMinimumWidth(OutLayout::listMinimumWidth);
    auto *column = new QVBoxLayout(listColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *toolbar = new QToolBar(listColumn);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto *title = new QLabel(QStringLiteral("외출 신청"), toolbar);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    title->setFont(titleFont);
    title->setContentsMargins(8, 0, 8, 0);
    toolbar->addWidget(title);
    auto *spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    QAction *plus = toolbar->addAction(
        SymbolIcon::icon(QStringLiteral("plus"), this, QPalette::ButtonText, &OutSymbols::pixmap),
        QStringLiteral("새 외출 신청"));
    plus->setObjectName(QStringLiteral("newAction"));
    connect(plus, &QAction::triggered, this, &OutView::startNewRequest);

    auto *menu = new QMenu(QStringLiteral("옵션"), this);
    menu->setObjectName(QStringLiteral("optionsMenu"));
    menu->addSection(QStringLiteral("분류"));
    m_typeGroup = new QActionGroup(menu);
    m_typeGroup->setExclusive(true);
    const QList<std::pair<QString, QString>> types{{QStringLiteral("현재 신청"), QStringLiteral("notended")},
                                                   {QStringLiteral("끝남"), QStringLiteral("ended")},
                                                   {QStringLiteral("공개됨"), QStringLiteral("public")}};
    for (const auto &[label, value] : types) {
        QAction *action = menu->addAction(label);
        action->setCheckable(true);
        action->setData(value);
        action->setChecked(value == m_typeSelection);
        m_typeGroup->addAction(action);
    }
    connect(m_typeGroup, &QActionGroup::triggered, this,
            [this](QAction *action) { setTypeSelection(action->data().toString()); });
    m_optionsButton = new QToolButton(toolbar);
    m_optionsButton->setObjectName(QStringLiteral("optionsButton"));
    m_optionsButton->setText(QStringLiteral("옵션"));
    m_optionsButton->setToolTip(QStringLiteral("옵션"));
    m_optionsButton->setIcon(SymbolIcon::icon(QStringLiteral("slider.horizontal.3"), m_optionsButton,
                                              QPalette::ButtonText, &OutSymbols::pixmap));
    m_optionsButton->setMenu(menu);
    m_optionsButton->setPopupMode(QToolButton::InstantPopup);
    toolbar->addWidget(m_optionsButton);
    m_refreshAction = toolbar->addAction(
        SymbolIcon::icon(QStringLiteral("goforward"), this, QPalette::ButtonText, &OutSymbols::pixmap),
        QStringLiteral("새로고침"));
    m_refreshAction->setObjectName(QStringLiteral("refreshAction"));
    connect(m_refreshAction, &QAction::triggered, this, &OutView::refreshAll);
    column->addWidget(toolbar);

    m_loadingRow = new LoadingPlaceholder(listColumn);
    column->addWidget(m_loadingRow);

    m_listStack = new QStackedWidget(listColumn);
    m_list = new QListView(m_listStack);
    m_list->setObjectName(QStringLiteral("outList"));
    m_model = new OutListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new OutRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &OutView::userSelectedRow);
    m_listStack->addWidget(m_list);

    m_emptyState = new QWidget(m_listStack);
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    auto *empty = new QVBoxLayout(m_emptyState);
    auto *emptyIcon = m_emptyIcon = new QLabel(m_emptyState);
    emptyIcon->setAlignment(Qt::AlignCenter);
    auto *emptyTitle = new QLabel(QStringLiteral("외출 신청 없음"), m_emptyState);
    emptyTitle->setTextFormat(Qt::PlainText);
    emptyTitle->setAlignment(Qt::AlignCenter);
    QFont bold = emptyTitle->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    emptyTitle->setFont(bold);
    auto *emptyText = m_emptyText = new QLabel(m_emptyState);
    emptyText->setObjectName(QStringLiteral("emptyDescription"));
    emptyText->setTextFormat(Qt::RichText);
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignCenter);
    paintEmptyState();
    empty->addStretch();
    empty->addWidget(emptyIcon);
    empty->addWidget(emptyTitle);
    empty->addWidget(emptyText);
    empty->addStretch();
    m_listStack->addWidget(m_emptyState);

    m_listError = new QLabel(loadFailedText, m_listStack);
    m_listError->setObjectName(QStringLiteral("listError"));
    m_listError->setTextFormat(Qt::PlainText);
    m_listError->setAlignment(Qt::AlignCenter);
    m_listError->setWordWrap(true);
    m_listStack->addWidget(m_listError);
    column->addWidget(m_listStack, 1);

    m_inspector = new QWidget(m_splitter);
    m_inspector->setObjectName(QStringLiteral("inspector"));
    m_inspector->setMinimumWidth(OutLayout::inspectorMinimumWidth);
    m_inspectorLayout = new QVBoxLayout(m_inspector);
    m_inspectorLayout->setContentsMargins(0, 0, 0, 0);
    m_reloadNotice = new QLabel(m_inspector);
    m_reloadNotice->setObjectName(QStringLiteral("reloadNotice"));
    m_reloadNotice->setTextFormat(Qt::PlainText);
    m_reloadNotice->setWordWrap(true);
    m_reloadNotice->setContentsMargins(12, 8, 12, 8);
    m_reloadNotice->hide();
    m_inspectorLayout->addWidget(m_reloadNotice);
    m_inspector->hide();
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
}

// Page lifecycle

void OutView::activate()
{
    if (m_active)
        return;
    m_active = true;
    m_lastSelection = m_selection.get();
    syncListSelection();
    m_timer->start();
    selectionChanged(m_lastSelection, false);
    reloadList();
}

void OutView::deactivate()
{
    if (!m_active)
        return;
    m_active = false;
    m_timer->stop();
    m_isPresented = false;
    m_inspector->hide();
    m_lastSelection.reset();
    // The selection belongs to the sidebar: the next visit starts without one.
    m_selection.set(std::nullopt);
    Q_EMIT stateChanged();
}

// Selection

void OutView::selectionBindingChanged()
{
    if (!m_active)
        return;
    const std::optional<QString> value = m_selection.get();
    if (value == m_lastSelection)
        return;
    m_lastSelection = value;
    syncListSelection();
    selectionChanged(value, false);
}

void OutView::userSelectedRow()
{
    if (m_syncingSelection)
        return;
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        // Only a new selection counts; a row vanishing from the list keeps the request selected.
        syncListSelection();
        return;
    }
    const QString id = rows.first().data(OutListModel::RequestIdRole).toString();
    if (id == m_lastSelection && m_service->selectedId() != id) {
        // The page's selection stayed while an editor selected what it stored: choosing the row again
        // must still show it.
        selectionChanged(id, false);
        return;
    }
    m_selection.set(id);
}

// Shows the selection in the list without running the user's selection handler.
void OutView::syncListSelection()
{
    m_syncingSelection = true;
    // The row of what the inspector shows: after a save that is the stored request.
    const std::optional<QString> shown = m_lastSelection ? m_service->selectedId() : std::nullopt;
    const int row = shown ? m_model->rowOf(*shown) : -1;
    if (row < 0) {
        m_list->selectionModel()->clear(); // the current row too, so no row looks chosen
    } else {
        const QModelIndex index = m_model->index(row);
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    m_syncingSelection = false;
}

void OutView::startNewRequest()
{
    if (m_lastSelection == QStringLiteral("new")) {
        // A new request is being written (or loaded): it is already the selection, so nothing changes.
        if (m_service->selectedId() == QStringLiteral("new"))
            return;
        // After a save the inspector shows the stored request while the selection stayed "new": a new
        // one starts afresh.
        selectionChanged(m_lastSelection, true);
        return;
    }
    m_selection.set(QStringLiteral("new"));
}

void OutView::scheduleEditor()
{
    const quint64 generation = m_selectionGeneration;
    QTimer::singleShot(m_switchDelay, this, [this, generation] {
        if (generation == m_selectionGeneration && m_lastSelection == QStringLiteral("new"))
            setEditMode(QStringLiteral("modify"));
    });
}

QCoro::Task<void> OutView::selectionChanged(std::optional<QString> selection, bool force)
{
    QPointer<OutView> self(this);
    TaskCount count(&m_runningTasks, this);
    const quint64 generation = ++m_selectionGeneration;
    m_awaitingSelection = true;
    // Loading first: the inspector never shows a pane for the previous request in between.
    setSelectionLoading(true);
    setSelectionErrorMessage(std::nullopt);
    setEditMode(std::nullopt);
    setPresented(selection.has_value());
    // How the load ends is told by selectionLoadFinished(), for whichever load decides.
    try {
        co_await m_service->selectRequest(selection, force);
    } catch (const std::exception &e) {
        qWarning().noquote() << "out request" << AppLink::forConsole(selection.value_or(QString())) << "failed to load:"
                            << AppLink::forConsole(QString::fromUtf8(e.what()));
    } catch (...) {
        qWarning().noquote() << "out request" << AppLink::forConsole(selection.value_or(QString())) << "failed to load";
    }
    if (!self)
        co_return;
    // A later change of selection has taken over.
    if (generation != m_selectionGeneration)
        co_return;
    if (selection == QStringLiteral("new"))
        scheduleEditor();
    setDisplayLoading(false);
}

// Loading

QCoro::Task<void> OutView::reloadList()
{
    TaskCount count(&m_runningTasks, this);
    setListLoading(true);
    // The load that decides ends the loading state (listLoadFinished()): this one, or, when the fence
    // drops its answer, a newer one or the reload of the write that came after it.
    try {
        co_await m_service->fetchRequestList(m_typeSelection, std::nullopt);
    } catch (...) {
    }
}

QCoro::Task<void> OutView::reloadSelection(bool silent)
{
    TaskCount count(&m_runningTasks, this);
    m_awaitingSelection = true;
    if (!silent)
        setSelectionLoading(true);
    setSelectionErrorMessage(std::nullopt);
    try {
        co_await m_service->selectRequest(m_service->selectedId(), true);
    } catch (...) {
    }
}

void OutView::listLoadFinished(bool failed)
{
    if (failed) {
        // Only a list never loaded turns the failure into a text; otherwise the old list stays.
        m_listFailed = !m_listLoadedOnce;
    } else {
        m_listLoadedOnce = true;
        m_listFailed = false;
    }
    setListLoading(false);
}

void OutView::selectionLoadFinished(bool failed)
{
    if (failed && !m_awaitingSelection)
        return;
    m_awaitingSelection = false;
    setSelectionLoading(false);
    if (paneHoldsInput()) {
        // Whenever this load began, the editor or participant manager open now holds what the user has
        // written or marked: what went wrong is told above it, the pane stays.
        if (failed)
            showReloadNotice(loadFailedText);
        else if (!m_service->selectedOutRequest())
            showReloadNotice(goneText);
        else
            showReloadNotice(std::nullopt);
    } else {
        setSelectionErrorMessage(failed ? std::optional<QString>(loadFailedText) : std::nullopt);
    }
}

QCoro::Task<void> OutView::refreshAllTask()
{
    QPointer<OutView> self(this);
    TaskCount count(&m_runningTasks, this);
    co_await reloadList();
    if (!self)
        co_return;
    // Safe under an open editor or participant manager: the reload never replaces them.
    co_await reloadSelection(false);
    if (self)
        setDisplayLoading(false);
}

void OutView::refreshAll()
{
    setDisplayLoading(true);
    refreshAllTask();
}

void OutView::retrySelection()
{
    reloadSelection(false);
}

QCoro::Task<void> OutView::tickTask()
{
    QPointer<OutView> self(this);
    TaskCount count(&m_runningTasks, this);
    co_await reloadList();
    // The tick does nothing under a pane that edits, also one opened while the list was loading.
    if (self && !m_editMode)
        co_await reloadSelection(true);
}

void OutView::keepKeyboardFrom(QWidget *going)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !going->isAncestorOf(focus))
        return;
    // Hidden with the keyboard in it, a pane hands it on to the window's next widget, the sidebar's. It
    // goes to the list instead, on the row of what the inspector shows (the request just saved); with no
    // list shown, to the page's "+".
    if (m_list->isVisible()) {
        m_list->setFocus(Qt::OtherFocusReason);
    } else if (auto *toolbar = findChild<QToolBar *>(QStringLiteral("toolbar"))) {
        if (QWidget *plus = toolbar->widgetForAction(findChild<QAction *>(QStringLiteral("newAction"))))
            plus->setFocus(Qt::OtherFocusReason);
    }
}

bool OutView::isEditing() const
{
    return m_editMode && *m_editMode != QStringLiteral("close");
}

bool OutView::paneHoldsInput() const
{
    return m_content && (m_kind == InspectorKind::Edit || m_kind == InspectorKind::Manage) && isEditing();
}

void OutView::showReloadNotice(const std::optional<QString> &text)
{
    m_reloadNotice->setText(text.value_or(QString()));
    m_reloadNotice->setVisible(text.has_value());
}

void OutView::timerTick()
{
    // Never under an open editor or participant manager: a reload would reset what the user writes.
    if (m_editMode || !m_active)
        return;
    tickTask();
}

// State

void OutView::setTypeSelection(const QString &type)
{
    if (type == m_typeSelection)
        return;
    m_typeSelection = type;
    for (QAction *action : m_typeGroup->actions())
        action->setChecked(action->data().toString() == type);
    Q_EMIT stateChanged();
    reloadList();
}

void OutView::setEditMode(const std::optional<QString> &mode)
{
    if (mode == m_editMode)
        return;
    m_editMode = mode;
    if (m_editMode == QStringLiteral("close"))
        setPresented(false);
    updateInspector();
    Q_EMIT stateChanged();
}

void OutView::setPresented(bool presented)
{
    if (presented == m_isPresented)
        return;
    m_isPresented = presented;
    if (!presented)
        keepKeyboardFrom(m_inspector);
    m_inspector->setVisible(presented);
    Q_EMIT stateChanged();
    if (!presented && m_active) {
        // Every way of closing the inspector ends here.
        m_selection.set(std::nullopt);
        reloadList();
    }
}

void OutView::setSelectionLoading(bool loading)
{
    if (loading == m_isSelectionLoading)
        return;
    m_isSelectionLoading = loading;
    updateInspector();
    Q_EMIT stateChanged();
}

void OutView::setListLoading(bool loading)
{
    m_isListLoading = loading;
    showList();
    updateToolbar();
    Q_EMIT stateChanged();
}

void OutView::setDisplayLoading(bool loading)
{
    m_displayLoading = loading;
    m_loadingRow->setVisible(loading);
    Q_EMIT stateChanged();
}

void OutView::setSelectionErrorMessage(const std::optional<QString> &message)
{
    if (message == m_selectionErrorMessage)
        return;
    m_selectionErrorMessage = message;
    updateInspector();
    Q_EMIT stateChanged();
}

// Drawing

void OutView::showList()
{
    m_model->setItems(m_service->outRequestList());
    syncListSelection();
    m_loadingRow->setVisible(m_displayLoading);
    if (m_isListLoading || !m_service->outRequestList().isEmpty())
        m_listStack->setCurrentWidget(m_list);
    else if (m_listFailed)
        m_listStack->setCurrentWidget(m_listError);
    else
        m_listStack->setCurrentWidget(m_emptyState);
}

void OutView::updateToolbar()
{
    m_optionsButton->setEnabled(!m_isListLoading);
    m_refreshAction->setEnabled(!m_isListLoading);
}

OutView::InspectorKind OutView::currentKind() const
{
    const auto &record = m_service->selectedOutRequest();
    const auto &selectedId = m_service->selectedId();
    // The pane the edit mode asks for.
    InspectorKind modePane = InspectorKind::Edit;
    if (!m_editMode)
        modePane = InspectorKind::Info;
    else if (*m_editMode == QStringLiteral("close"))
        modePane = InspectorKind::Closing;
    else if (*m_editMode == QStringLiteral("manage"))
        modePane = InspectorKind::Manage;
    // An editing pane already open keeps what the user writes or marks through any reload: its own (the
    // editor selecting what it saved) or the page's, even one that finds the request gone.
    if (paneHoldsInput() && modePane == m_kind)
        return m_kind;
    // The detail pane tells how its join, leave or delete ended before anything replaces it: a reload
    // that found the request gone meanwhile would take its alert with it.
    if (modePane == InspectorKind::Info && m_kind == InspectorKind::Info) {
        if (auto *info = qobject_cast<OutInfo *>(m_content.data()); info && info->isTellingAnEnding())
            return m_kind;
    }
    // A record of another request than the selected one is never shown, whatever load ended last: its
    // actions (manage, delete, join, leave, copy) would act on the selection with the wrong record.
    const bool stale = record && selectedId && record->requestId != *selectedId;
    if (stale && !m_selectionErrorMessage)
        return InspectorKind::Loading;
    if (!record || m_selectionErrorMessage)
        return m_isSelectionLoading ? InspectorKind::Loading : InspectorKind::Error;
    return modePane;
}

void OutView::updateInspector()
{
    showInspectorContent();
    // The placeholder stands only while the page waits for a load: a stored request whose reload failed
    // under the editor is asked for when the editor closes, not waited for.
    if (m_kind == InspectorKind::Loading && !m_awaitingSelection && m_active && m_isPresented)
        reloadSelection(false);
}

void OutView::showInspectorContent()
{
    const InspectorKind kind = currentKind();
    if (kind == m_kind && m_content) {
        if (auto *info = qobject_cast<OutInfo *>(m_content.data()))
            info->refresh();
        if (kind == InspectorKind::Error) {
            if (auto *text = m_content->findChild<QLabel *>(QStringLiteral("selectionError")))
                text->setText(m_selectionErrorMessage.value_or(
                    goneText));
        }
        return;
    }
    if (m_content) {
        keepKeyboardFrom(m_content);
        m_inspectorLayout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    // The notice spoke of the pane that held input; it goes with it.
    showReloadNotice(std::nullopt);
    m_kind = kind;
    m_content = makeInspectorContent(kind);
    m_inspectorLayout->addWidget(m_content, 1);
    m_content->show();
    if (auto *edit = qobject_cast<OutEdit *>(m_content.data()))
        edit->focusFirstField();
}

QWidget *OutView::makeInspectorContent(InspectorKind kind)
{
    QPointer<OutView> self(this);
    Binding<std::optional<QString>> editMode{
        [self] { return self ? self->m_editMode : std::optional<QString>(); },
        [self](const std::optional<QString> &mode) {
            if (self)
                self->setEditMode(mode);
        }};
    switch (kind) {
    case InspectorKind::Info: {
        Binding<bool> presented{[self] { return self && self->m_isPresented; },
                                [self](const bool &value) {
                                    if (self)
                                        self->setPresented(value);
                                }};
        auto *info = new OutInfo(*m_service, [self] { return self && self->m_isSelectionLoading; }, editMode,
                                 presented, m_inspector);
        connect(info, &OutInfo::endingTold, this, &OutView::updateInspector);
        return info;
    }
    case InspectorKind::Edit: {
        auto *edit = new OutEdit(*m_service, editMode, m_inspector);
        edit->setCloseDelay(m_switchDelay);
        return edit;
    }
    case InspectorKind::Manage: return new OutManageUsers(*m_service, editMode, m_inspector);
    case InspectorKind::Closing: {
        auto *closing = new QLabel(QStringLiteral("닫는 중..."), m_inspector);
        closing->setObjectName(QStringLiteral("closing"));
        closing->setAlignment(Qt::AlignCenter);
        return closing;
    }
    case InspectorKind::Error: {
        auto *box = new QWidget(m_inspector);
        box->setObjectName(QStringLiteral("errorView"));
        auto *column = new QVBoxLayout(box);
        auto *text = new QLabel(
            m_selectionErrorMessage.value_or(goneText), box);
        text->setObjectName(QStringLiteral("selectionError"));
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setContentsMargins(12, 12, 12, 12);
        auto *retry = new QPushButton(QStringLiteral("새로고침"), box);
        retry->setObjectName(QStringLiteral("retryButton"));
        connect(retry, &QPushButton::clicked, this, &OutView::retrySelection);
        column->addStretch();
        column->addWidget(text);
        column->addWidget(retry, 0, Qt::AlignCenter);
        column->addStretch();
        return box;
    }
    case InspectorKind::Loading:
    case InspectorKind::None: break;
    }
    auto *loading = new QWidget(m_inspector);
    auto *column = new QVBoxLayout(loading);
    column->addWidget(new LoadingPlaceholder(loading));
    column->addStretch();
    return loading;
}
