/*
 * The dormitory page: a list of day requests built from DormService, and an editor pane with one
 * checkbox per slot that edits a draft of the chosen day. Choosing a row sets m_selection, which
 * fills the draft from the stored flags (or from a kept draft) and shows the pane; every way of
 * closing the pane clears the selection. Loads go through reload(), which marks the page busy
 * until the service reports it has settled, and a load closes the editor. Saves are tracked per
 * day, so saves of different days can overlap. A failed save of a day no longer shown keeps its
 * draft in m_keptDrafts until the stored flags change.
 */
#include "campus/ui/DormView.h"

#include "campus/ui/DormList.h"
#include "campus/ui/DormRowDelegate.h"
#include "campus/DormService.h"
#include "campus/ui/PageParts.h"
#include "client/DateFormat.h"
#include "client/FetcherError.h"
#include "platform/SystemColour.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// "sat" and "sun" are the default entries: they are listed under their own header after the days,
// not among them.
bool isDefaultDate(const QString &date) { return date == QStringLiteral("sat") || date == QStringLiteral("sun"); }

QString typeText(DormType type)
{
    return type == DormType::sat ? QStringLiteral("토요일") : QStringLiteral("일요일/공휴일");
}

QListWidgetItem *textItem(QListWidget *list, const QString &text, const QString &name)
{
    auto *item = new QListWidgetItem(text, list);
    item->setData(DormRowDelegate::KindRole, DormRowDelegate::Text);
    // A name under Qt::UserRole + 50 tells the text items apart; they carry no Request kind, so
    // DormList never lets the cursor rest on them.
    item->setData(Qt::UserRole + 50, name);
    // Enabled but not selectable, so neither a click nor the keyboard can choose it.
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

} // namespace

// The view makes its own service here and reparents it to itself, so the service is deleted with
// the view.
DormView::DormView(QWidget *parent)
    : DormView(*new DormService, parent)
{
    m_service->setParent(this);
}

DormView::DormView(DormService &service, QWidget *parent)
    : QWidget(parent)
    , m_service(&service)
{
    setObjectName(QStringLiteral("dormPage"));
    setWindowTitle(QStringLiteral("기숙사 신청"));

    // The list side: title and refresh button above the requests.
    auto *main = new QWidget(this);
    main->setMinimumWidth(300);
    m_refreshButton = PageParts::toolButton(QStringLiteral("goforward"), QStringLiteral("새로고침"), main);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { refresh(); });
    auto *toolbar = new QHBoxLayout;
    toolbar->addWidget(PageParts::pageTitle(windowTitle(), main));
    toolbar->addStretch();
    toolbar->addWidget(m_refreshButton);

    m_loading = PageParts::loadingPlaceholder(main);
    m_list = new DormList(main);
    m_list->setObjectName(QStringLiteral("dormList"));
    m_list->setItemDelegate(new DormRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setWordWrap(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);
    // Clicks on titles, the footer and empty space are swallowed by eventFilter.
    m_list->viewport()->installEventFilter(this);
    // A selection made by syncListSelection runs under a signal blocker, so only the student's own
    // choice gets here and back into setSelection.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem *> chosen = m_list->selectedItems();
        if (chosen.isEmpty())
            setSelection(std::nullopt);
        else
            setSelection(chosen.first()->data(DormRowDelegate::DateRole).toString());
    });
    // A day chosen with Return, or clicked, is for editing: the focus goes to its first slot. The arrow
    // keys only walk the list (the editor follows beside it), so the focus stays there.
    connect(m_list, &QListWidget::itemActivated, this, [this] { focusEditor(Qt::TabFocusReason); });
    connect(m_list, &QListWidget::itemClicked, this, [this] { focusEditor(Qt::OtherFocusReason); });
    m_mainStack = new QStackedWidget(main);
    m_mainStack->addWidget(m_loading);
    m_mainStack->addWidget(m_list);
    auto *mainLayout = new QVBoxLayout(main);
    mainLayout->addLayout(toolbar);
    mainLayout->addWidget(m_mainStack, 1);

    // The editor pane.
    m_editor = new QFrame(this);
    m_editor->setObjectName(QStringLiteral("dormEditor"));
    m_editor->setFixedWidth(400);
    m_editorStack = new QStackedWidget(m_editor);
    m_editorLoading = new QLabel(m_editor);
    m_editorLoading->setTextFormat(Qt::PlainText);
    m_editorLoading->setText(QStringLiteral("불러오는 중..."));
    m_editorLoading->setAlignment(Qt::AlignCenter);
    m_form = new QWidget(m_editor);
    m_form->setObjectName(QStringLiteral("dormForm"));
    m_editorTitle = PageParts::pageTitle(QString(), m_form);
    m_editorTitle->setObjectName(QStringLiteral("dormEditorTitle"));
    auto *slotBox = new QFrame(m_form);
    slotBox->setFrameShape(QFrame::StyledPanel);
    auto *slotLayout = new QVBoxLayout(slotBox);
    const QStringList &labels = DormService::slotLabels();
    for (int slot = 0; slot < labels.size(); ++slot) {
        auto *toggle = new QCheckBox(labels.at(slot), slotBox);
        toggle->setObjectName(QStringLiteral("slotToggle%1").arg(slot));
        // A toggle writes only into m_draft; the service hears of it on save, through flagsToSend.
        connect(toggle, &QCheckBox::toggled, this, [this, slot](bool on) {
            if (slot < m_draft.size())
                m_draft[slot] = on;
        });
        slotLayout->addWidget(toggle);
        m_toggles.append(toggle);
        // Return saves from any slot, as in a dialog whose default button is "저장".
        toggle->installEventFilter(this);
    }
    m_cancelButton = new QPushButton(QStringLiteral("취소"), m_form);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    SystemColour::tint(m_cancelButton, QPalette::ButtonText, SystemColour::Hue::Red);
    m_saveButton = new QPushButton(QStringLiteral("저장"), m_form);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    // The default button also answers Return inside the form; Return on a checkbox is routed to it
    // by eventFilter.
    m_saveButton->setDefault(true);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { setInspectorPresented(false); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveDormRequest(); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);
    auto *formLayout = new QVBoxLayout(m_form);
    formLayout->addWidget(m_editorTitle);
    formLayout->addWidget(slotBox);
    formLayout->addLayout(buttons);
    formLayout->addStretch();
    m_editorStack->addWidget(m_editorLoading);
    m_editorStack->addWidget(m_form);
    auto *editorLayout = new QVBoxLayout(m_editor);
    editorLayout->addWidget(m_editorStack);

    auto *splitter = new QSplitter(this);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(main);
    splitter->addWidget(m_editor);
    splitter->setStretchFactor(0, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // Kept drafts whose opened flags no longer match the new data are dropped before the rows are
    // rebuilt from it.
    connect(m_service, &DormService::changed, this, [this] {
        dropOutdatedDrafts();
        rebuildList();
    });
    connect(m_service, &DormService::settled, this, &DormView::endLoadingWhenSettled);
    // Starts with the pane hidden and the list built from whatever the service already holds.
    m_refreshButton->setEnabled(!m_isLoading);
    m_editor->setVisible(false);
    rebuildList();
    updateEditor();
}

void DormView::activate()
{
    // A page already active does not load again; only a deactivate() lets the next activate()
    // load.
    if (m_active)
        return;
    m_active = true;
    loadOnAppear();
}

void DormView::deactivate() { m_active = false; }

// Loading

QCoro::Task<void> DormView::loadOnAppear() { return reload(true); }

QCoro::Task<void> DormView::refresh() { return reload(true); }

QCoro::Task<void> DormView::refreshableReload() { return reload(false); }

// A refresh shows the loading row; the quiet reload only marks the page busy. Either ends when the data
// has settled: on the answer that lands, or a failure with nothing else on its way; a save still running
// or its load are waited for.
QCoro::Task<void> DormView::reload(bool showLoadingRow)
{
    QPointer<DormView> self(this);
    if (showLoadingRow)
        setDisplayLoading(true);
    setIsLoading(true);
    // Marks that this view asked, so endLoadingWhenSettled clears the busy state only once per
    // reload.
    m_waitingForLoad = true;
    co_await m_service->fetchDormRequests();
    // If the data settled before the fetch returned, loading ends here; otherwise the settled
    // signal ends it later. A second call finds m_waitingForLoad false and leaves the busy state
    // alone.
    if (self && m_service->isSettled())
        endLoadingWhenSettled();
}

void DormView::endLoadingWhenSettled()
{
    // The list keeps what the last good answer gave; a failed load puts the error line above it.
    const bool failedChanged = std::exchange(m_lastLoadFailed, m_service->lastLoadFailed()) != m_lastLoadFailed;
    if (std::exchange(m_waitingForLoad, false))
        setIsLoading(false);
    // Hiding the loading row rebuilds the list itself; without it, the list is rebuilt only when
    // the error line has to appear or go.
    if (m_displayLoading && !m_waitingForLoad)
        setDisplayLoading(false);
    else if (failedChanged && !m_displayLoading)
        rebuildList();
}

void DormView::setIsLoading(bool loading)
{
    // Only the step into loading closes the pane, and closing it also drops the selection.
    const bool changed = m_isLoading != loading;
    m_isLoading = loading;
    m_refreshButton->setEnabled(!loading);
    // While a load runs, no row is being edited.
    if (changed && loading)
        setInspectorPresented(false);
    updateEditor();
}

void DormView::setDisplayLoading(bool loading)
{
    m_displayLoading = loading;
    if (!loading)
        rebuildList();
    m_mainStack->setCurrentWidget(loading ? m_loading : static_cast<QWidget *>(m_list));
}

// Selection and editor

void DormView::setSelection(const std::optional<QString> &selection)
{
    // Choosing the same day again keeps its draft instead of reading it afresh.
    if (selection == m_selection)
        return;
    m_selection = selection;
    // The list is synced first, so the row shown as chosen matches m_selection before the editor
    // changes.
    syncListSelection();
    selectionChanged();
}

void DormView::selectionChanged()
{
    if (!m_selection) {
        // No day chosen: the draft goes back to five unset slots and the opened flags are
        // forgotten.
        m_draft = QList<bool>(5, false);
        m_openedFlags.clear();
        setInspectorPresented(false);
        updateEditor();
        return;
    }
    // While loading, no day can be chosen: the choice is taken back at once, which comes back here
    // with no selection.
    if (m_isLoading) {
        setInspectorPresented(false);
        setSelection(std::nullopt);
        return;
    }
    const QString &date = *m_selection;
    // Each of the first five stored flags sets its draft slot through isFlagSet; a shorter stored
    // list leaves the remaining slots unset.
    m_openedFlags = storedFlags(date);
    m_draft = QList<bool>(5, false);
    for (int slot = 0; slot < 5 && slot < m_openedFlags.size(); ++slot)
        m_draft[slot] = isFlagSet(m_openedFlags.at(slot));
    // A draft kept from a failed save of this day wins over the stored flags, and it is used only
    // once.
    if (const auto kept = m_keptDrafts.constFind(date); kept != m_keptDrafts.cend()) {
        m_draft = kept->draft;
        m_openedFlags = kept->opened;
        m_keptDrafts.erase(kept);
    }
    m_editorTitle->setText(formatDormDay(date));
    setInspectorPresented(true);
    updateEditor();
}

QList<qint64> DormView::storedFlags(const QString &date) const
{
    std::optional<DormRequest> source;
    // "sat" and "sun" read their defaults. A day missing from the list reads the Sunday default,
    // and a day with no value of its own reads the default of its type. Example: a Saturday-type
    // day with no value opens with satDefault's flags.
    if (date == QStringLiteral("sat")) {
        source = m_service->satDefault();
    } else if (date == QStringLiteral("sun")) {
        source = m_service->sunDefault();
    } else {
        const QList<DormRequest> &requests = m_service->dormRequests();
        const auto found = std::find_if(requests.cbegin(), requests.cend(),
                                        [&](const DormRequest &request) { return request.date == date; });
        if (found == requests.cend())
            source = m_service->sunDefault();
        else if (found->value)
            source = *found;
        else
            source = found->type == DormType::sat ? m_service->satDefault() : m_service->sunDefault();
    }
    // A default not yet loaded opens as five unset slots.
    return source && source->value ? *source->value : QList<qint64>();
}

void DormView::dropOutdatedDrafts()
{
    // A kept draft is dropped once the stored flags differ from those it was opened on: the
    // service's data changed under it.
    m_keptDrafts.removeIf([this](const QHash<QString, KeptDraft>::iterator kept) {
        return kept->opened != storedFlags(kept.key());
    });
}

void DormView::setInspectorPresented(bool presented)
{
    // No change: this also stops setSelection and setInspectorPresented from calling each other
    // forever.
    if (presented == m_isInspectorPresented)
        return;
    m_isInspectorPresented = presented;
    m_editor->setVisible(presented);
    // Every way of closing the pane lets go of the row.
    if (!presented && m_selection)
        setSelection(std::nullopt);
}

void DormView::setDraftFlag(int slot, bool on)
{
    // setChecked fires toggled, so the draft follows through the toggle's own handler.
    if (slot >= 0 && slot < m_toggles.size())
        m_toggles.at(slot)->setChecked(on);
}

void DormView::updateEditor()
{
    m_editor->setVisible(m_isInspectorPresented);
    m_editorStack->setCurrentWidget(m_isLoading ? static_cast<QWidget *>(m_editorLoading) : m_form);
    m_form->setEnabled(!isSaving());
    for (int slot = 0; slot < m_toggles.size(); ++slot) {
        // Blocked so that writing the draft into the boxes does not write back into the draft
        // through toggled.
        QSignalBlocker block(m_toggles.at(slot));
        m_toggles.at(slot)->setChecked(slot < m_draft.size() && m_draft.at(slot));
    }
}

void DormView::syncListSelection()
{
    // Blocked so that restoring the selection does not emit itemSelectionChanged and re-enter
    // setSelection; NoUpdate moves the cursor without changing what is selected.
    QSignalBlocker block(m_list);
    m_list->clearSelection();
    if (!m_selection)
        return;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (item->data(DormRowDelegate::KindRole).toInt() == DormRowDelegate::Request &&
            item->data(DormRowDelegate::DateRole).toString() == *m_selection) {
            item->setSelected(true);
            m_list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
            return;
        }
    }
}

void DormView::rebuildList()
{
    // Clearing the list would otherwise clear the selection through itemSelectionChanged and close
    // the pane.
    QSignalBlocker block(m_list);
    m_list->clear();
    const QList<DormRequest> &requests = m_service->dormRequests();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (m_lastLoadFailed) {
        // A failed load is no "nothing to show", nor is the older list still current.
        QListWidgetItem *item = textItem(m_list, QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다."),
                                         QStringLiteral("loadError"));
        item->setTextAlignment(Qt::AlignCenter);
        // Above rows it is one text line plus 16 tall; alone it takes 64, the height of the
        // empty-result line.
        item->setSizeHint(QSize(0, requests.isEmpty() ? 64 : QFontMetrics(m_list->font()).height() + 16));
        item->setForeground(SystemColour::of(SystemColour::Hue::Red, m_list->palette()));
    } else if (requests.isEmpty()) {
        QListWidgetItem *item = textItem(m_list, QStringLiteral("결과 없음"), QStringLiteral("emptyResult"));
        item->setTextAlignment(Qt::AlignCenter);
        QFont font = m_list->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.3);
        item->setFont(font);
        item->setSizeHint(QSize(0, 64));
    }
    auto addRow = [&](const DormRequest &request) {
        auto *item = new QListWidgetItem(m_list);
        item->setData(DormRowDelegate::KindRole, DormRowDelegate::Request);
        item->setData(DormRowDelegate::DateRole, request.date);
        // `now` is read once per rebuild, so every row's title is formatted against the same
        // moment.
        item->setData(DormRowDelegate::TitleRole, formatDormDay(request.date, now));
        if (request.value) {
            QVariantList flags;
            for (qint64 flag : *request.value)
                flags.append(flag);
            item->setData(DormRowDelegate::FlagsRole, flags);
        }
        item->setData(DormRowDelegate::TypeTextRole, typeText(request.type));
        item->setData(Qt::AccessibleTextRole, formatDormDay(request.date, now));
    };
    // The order is fixed: the days in the service's order, then the defaults header, the default
    // rows and the footer.
    for (const DormRequest &request : requests) {
        if (!isDefaultDate(request.date))
            addRow(request);
    }
    QListWidgetItem *header = textItem(m_list, QStringLiteral("기본값 설정"), QStringLiteral("defaultsHeader"));
    QFont headerFont = m_list->font();
    headerFont.setBold(true);
    header->setFont(headerFont);
    header->setSizeHint(QSize(0, QFontMetrics(headerFont).height() + 20));
    header->setTextAlignment(Qt::AlignLeft | Qt::AlignBottom);
    for (const DormRequest &request : requests) {
        if (isDefaultDate(request.date))
            addRow(request);
    }
    QListWidgetItem *footer = textItem(m_list, QStringLiteral("전날 18시까지 신청하지 않을 경우 기본값으로 자동 신청됩니다."),
                                       QStringLiteral("defaultsFooter"));
    QFont footerFont = m_list->font();
    footerFont.setPointSizeF(footerFont.pointSizeF() * 0.9);
    footer->setFont(footerFont);
    footer->setData(DormRowDelegate::SecondaryRole, true);
    // The new items hold no selection, so the chosen day is selected again among them.
    syncListSelection();
}

void DormView::focusEditor(Qt::FocusReason reason)
{
    // Focus moves only into a shown, loaded form that is not disabled by a running save.
    if (!m_isInspectorPresented || m_editorStack->currentWidget() != m_form || !m_form->isEnabled())
        return;
    if (!m_toggles.isEmpty())
        m_toggles.first()->setFocus(reason);
}

bool DormView::eventFilter(QObject *watched, QEvent *event)
{
    // qobject_cast gives null for any other object, and null is never among the toggles.
    if (event->type() == QEvent::KeyPress && m_toggles.contains(qobject_cast<QCheckBox *>(watched))) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Return or Enter with no modifier but the keypad saves. It is consumed even when saving
        // is disabled, so the checkbox never handles it itself.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & ~Qt::KeypadModifier)) {
            if (m_saveButton->isEnabled())
                m_saveButton->click();
            return true;
        }
    }
    // Section titles, the footer and empty space are no rows: a click there keeps the chosen row.
    if (watched == m_list->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick)) {
        // An item that is null or not a Request swallows the press, the release and the double
        // click alike, so the selection does not move.
        const QListWidgetItem *item = m_list->itemAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (!item || item->data(DormRowDelegate::KindRole).toInt() != DormRowDelegate::Request)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Saving

QList<qint64> DormView::flagsToSend(const QList<bool> &draft, const QList<qint64> &opened)
{
    // A slot whose draft agrees with its stored flag sends that stored value unchanged; any other
    // slot sends 1 or 0. Example: if isFlagSet(opened[0]) is true and draft[0] is on, opened[0] is
    // sent as it was; draft[1] on against an unset opened[1] sends 1.
    QList<qint64> flags;
    for (int slot = 0; slot < draft.size(); ++slot) {
        const bool on = draft.at(slot);
        if (slot < opened.size() && on == isFlagSet(opened.at(slot)))
            flags.append(opened.at(slot));
        else
            flags.append(on ? 1 : 0);
    }
    // Stored slots beyond the draft are passed through untouched.
    for (qsizetype slot = draft.size(); slot < opened.size(); ++slot)
        flags.append(opened.at(slot));
    return flags;
}

QCoro::Task<void> DormView::saveDormRequest()
{
    // The pane may have been closed between the click and now: then there is nothing to save. A second
    // click while this day's save runs does nothing.
    if (!m_selection || m_savingDays.contains(*m_selection))
        co_return;
    QPointer<DormView> self(this);
    QPointer<DormService> service(m_service);
    // The session is taken before the wait, so a failure that ends after the page is gone still
    // reaches the session that asked.
    const WriteFailures::Session session = m_service->failures().session();
    const QString day = *m_selection;
    m_savingDays.insert(day);
    // A new save of this day replaces any draft kept from an earlier failure.
    m_keptDrafts.remove(day);
    updateEditor();
    // What was sent is kept aside so it can be restored if this save fails while another day is
    // shown.
    const KeptDraft sent{m_draft, m_openedFlags};
    const QList<qint64> flags = flagsToSend(m_draft, m_openedFlags);
    std::optional<QString> failure;
    try {
        co_await m_service->saveDormRequest(day, flags);
    } catch (const FetcherError &error) {
        // A status of 406 gets its own message; every other failure gets the general one.
        failure = error.isBadStatus() && error.status() == 406
                      ? QStringLiteral("신청할 수 없는 날짜이거나 신청이 마감되었습니다.")
                      : QStringLiteral("알 수 없는 오류가 발생했습니다.");
    } catch (...) {
        failure = QStringLiteral("알 수 없는 오류가 발생했습니다.");
    }
    // The view is gone: the failure, naming its day, goes to the service's failures if the service
    // still exists.
    if (!self) {
        if (failure && service)
            service->failures().tell(session, formatDormDay(day) + QStringLiteral(": ") + *failure);
        co_return;
    }
    // The day is free to be saved again before any editor update, so updateEditor sees the right
    // saving state.
    m_savingDays.remove(day);
    // The student may have opened another day meanwhile: its editor stays as they have it.
    const bool stillShown = m_selection == day;
    if (failure) {
        // Only a day no longer shown keeps its draft here; a shown day still has it in the editor.
        if (!stillShown)
            m_keptDrafts.insert(day, sent);
        updateEditor();
        // A failure of a day no longer shown still says so, naming its day.
        showSaveError(stillShown ? *failure : formatDormDay(day) + QStringLiteral(": ") + *failure);
        co_return;
    }
    // A success closes the pane only if this day is still the one shown.
    if (stillShown)
        setInspectorPresented(false);
    updateEditor();
}

void DormView::showSaveError(const QString &message)
{
    m_errorMessage = message;
    m_presentError = true;
    // At most one alert is open: an earlier one is closed before the new one is shown.
    if (m_errorAlert)
        m_errorAlert->close();
    m_errorAlert = PageParts::showErrorAlert(this, message);
    QPointer<DormView> self(this);
    // m_presentError stays true until the student dismisses the alert.
    connect(m_errorAlert, &QMessageBox::finished, this, [self] {
        if (self)
            self->m_presentError = false;
    });
}
