/*
 * Shows the selected out request in the inspector pane and runs the actions it offers: copy a
 * share link, duplicate, modify, manage participants, delete, join and leave. A stacked layout
 * switches between a loading page, an error message and a scrollable details page, and refresh()
 * refills all of them from the service's selected request whenever the selection or its data
 * changes. Duplicate, modify and manage only set the shared edit-mode binding. Delete, join and
 * leave run as coroutines that disable the action buttons, record the request id in m_actingOn,
 * and end through endAction(). A failure is first reported through tellEnding(), which opens an
 * alert, or hands the text to the service when the pane is gone.
 */
#include "outrequest/ui/OutInfo.h"

#include "client/BuildConfig.h"
#include "client/DateFormat.h"
#include "client/ZARNClient.h"
#include "outrequest/ui/FlowLayout.h"
#include "outrequest/ui/LoadingPlaceholder.h"
#include "outrequest/ui/OutAlert.h"
#include "outrequest/ui/OutLayout.h"
#include "outrequest/OutRequestService.h"
#include "outrequest/ui/OutStatusView.h"
#include "outrequest/ui/OutSymbols.h"
#include "outrequest/ui/WrappingText.h"
#include "platform/AlertButtons.h"
#include "platform/SymbolIcon.h"
#include "platform/SystemColour.h"

#include <QClipboard>
#include <QDebug>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// A value wraps inside its row, within a long word too, so the pane fits any width the page gives it.
WrappingText *valueLabel(QWidget *parent)
{
    // Every value in the facts form is made here, so all of them share the trailing alignment
    // unless a caller overrides it.
    auto *label = new WrappingText(parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QString dateText(const std::optional<QDateTime> &date)
{
    // A missing date gives an empty string, so that row shows blank.
    if (!date)
        return QString();
    // The relative day and the time are joined by one space.
    return relativeDayString(*date) + QLatin1Char(' ') + timeString(*date);
}

QString shareText(qint64 share)
{
    // Only 0 and 1 have their own texts; any other value, including a negative one, gets the
    // third.
    if (share == 0)
        return QStringLiteral("비공개");
    if (share == 1)
        return QStringLiteral("링크 공유");
    return QStringLiteral("전체 공개");
}

QString membershipErrorText(std::exception_ptr error)
{
    // The exception is rethrown only to learn its type and kind. NotFound and NoPermission get
    // their own texts; any other OutError kind, or any other exception, falls through to the
    // generic text.
    try {
        std::rethrow_exception(error);
    } catch (const OutError &e) {
        if (e.kind() == OutError::Kind::NotFound)
            return QStringLiteral("외출 신청이 존재하지 않거나 삭제되었습니다.");
        if (e.kind() == OutError::Kind::NoPermission)
            return QStringLiteral("권한이 없습니다.");
    } catch (...) {
    }
    return QStringLiteral("알 수 없는 오류가 발생했습니다.");
}

// The write was refused because its request is gone.
bool requestGone(std::exception_ptr error)
{
    // Only an OutError of kind NotFound counts. tellEnding uses this to close the inspector once
    // the failure alert is dismissed.
    try {
        std::rethrow_exception(error);
    } catch (const OutError &e) {
        return e.kind() == OutError::Kind::NotFound;
    } catch (...) {
    }
    return false;
}

QString deleteErrorText(std::exception_ptr error)
{
    // Like membershipErrorText, but it also has a text for ServerError and uses delete-specific
    // wording; every other case gets the generic delete text.
    try {
        std::rethrow_exception(error);
    } catch (const OutError &e) {
        switch (e.kind()) {
        case OutError::Kind::NotFound: return QStringLiteral("외출 신청이 존재하지 않거나 이미 삭제되었습니다.");
        case OutError::Kind::NoPermission: return QStringLiteral("삭제 권한이 없습니다.");
        case OutError::Kind::ServerError: return QStringLiteral("서버 오류가 발생했습니다. 다시 시도해 보세요.");
        default: break;
        }
    } catch (...) {
    }
    return QStringLiteral("삭제 중 알 수 없는 오류가 발생했습니다.");
}

} // namespace

OutInfo::OutInfo(OutRequestService &service, std::function<bool()> isLoading, Binding<EditMode> editMode,
                 Binding<bool> isInspectorPresented, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_isLoading(std::move(isLoading))
    , m_editMode(std::move(editMode))
    , m_isInspectorPresented(std::move(isInspectorPresented))
{
    // build() must run before the connections and the first refresh(), because refresh() writes to
    // the widgets it creates.
    setObjectName(QStringLiteral("outInfo"));
    setMinimumWidth(OutLayout::inspectorMinimumWidth);
    build();
    connect(&m_service, &OutRequestService::selectedOutRequestChanged, this, &OutInfo::refresh);
    // A link copied for one request says nothing about the next one.
    connect(&m_service, &OutRequestService::selectedIdChanged, this, [this] {
        m_copied = false;
        refresh();
    });
    // The first fill happens here, so the pane is right before either signal fires.
    refresh();
}

void OutInfo::build()
{
    // The page order fixes the indices refresh() uses: 0 is loading, 1 is the internal-error
    // message, 2 is the scrollable details.
    m_stack = new QStackedLayout(this);

    m_loading = new LoadingPlaceholder;
    auto *loadingPage = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loadingPage);
    loadingColumn->addWidget(m_loading);
    loadingColumn->addStretch();
    m_stack->addWidget(loadingPage);

    m_message = new QLabel(QStringLiteral("내부 오류"));
    m_message->setObjectName(QStringLiteral("internalError"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_message->setContentsMargins(12, 12, 12, 12);
    m_stack->addWidget(m_message);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_details = new QWidget;
    scroll->setWidget(m_details);
    m_stack->addWidget(scroll);
    auto *column = new QVBoxLayout(m_details);

    auto *facts = new QGroupBox(QStringLiteral("신청 정보"), m_details);
    m_facts = new QFormLayout(facts);
    m_facts->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_category = valueLabel(facts);
    m_reason = valueLabel(facts);
    m_reason->setObjectName(QStringLiteral("reasonValue"));
    m_start = valueLabel(facts);
    m_end = valueLabel(facts);
    m_share = valueLabel(facts);
    m_requester = valueLabel(facts);
    // The participants title is a widget, not a fixed row label, so refresh() can put the
    // participant count in it.
    m_usersTitle = new QLabel(facts);
    m_usersTitle->setTextFormat(Qt::PlainText);
    m_users = valueLabel(facts);
    m_users->setObjectName(QStringLiteral("participants"));
    // This overrides the trailing alignment from valueLabel: participants are centred, one per
    // line.
    m_users->setAlignment(Qt::AlignCenter);
    m_status = new OutStatusView(facts);
    auto *statusRow = new QHBoxLayout;
    statusRow->addStretch();
    statusRow->addWidget(m_status);
    m_facts->addRow(QStringLiteral("항목"), m_category);
    m_facts->addRow(QStringLiteral("사유"), m_reason);
    m_facts->addRow(QStringLiteral("시작"), m_start);
    m_facts->addRow(QStringLiteral("종료"), m_end);
    m_facts->addRow(QStringLiteral("공유"), m_share);
    m_facts->addRow(QStringLiteral("신청자"), m_requester);
    // This is form row 6, counting from 0; refresh() hides it by that index when there are no
    // participants.
    m_facts->addRow(m_usersTitle, m_users);
    m_facts->addRow(QStringLiteral("상태"), statusRow);
    column->addWidget(facts);

    m_actions = new QGroupBox(QStringLiteral("수정"), m_details);
    auto *actionRows = new QVBoxLayout(m_actions);
    // The buttons are parented to m_actions, so disabling that group box disables all of them at
    // once.
    auto button = [this](const QString &name, const QString &title, const QString &symbol, bool destructive) {
        auto *b = new QPushButton(title, m_actions);
        b->setObjectName(name);
        // The symbol is drawn in the button's text colour, red for a destructive one.
        b->setIcon(SymbolIcon::icon(symbol, b, QPalette::ButtonText, &OutSymbols::pixmap));
        if (destructive)
            SystemColour::tint(b, QPalette::ButtonText, SystemColour::Hue::Red);
        return b;
    };
    // The copy and duplicate buttons are never hidden by refresh(); the other five follow the
    // request's availableActions.
    m_copyButton = button(QStringLiteral("copyButton"), QStringLiteral("링크 복사"), QStringLiteral("link"), false);
    m_duplicateButton =
        button(QStringLiteral("duplicateButton"), QStringLiteral("복제"), QStringLiteral("doc.on.doc"), false);
    m_modifyButton =
        button(QStringLiteral("modifyButton"), QStringLiteral("수정"), QStringLiteral("square.and.pencil"), false);
    m_joinButton = button(QStringLiteral("joinButton"), QStringLiteral("참여"), QStringLiteral("plus"), false);
    m_leaveButton = button(QStringLiteral("leaveButton"), QStringLiteral("나가기"), QStringLiteral("minus"), false);
    m_manageButton =
        button(QStringLiteral("manageButton"), QStringLiteral("참여자 관리"), QStringLiteral("person.2"), false);
    m_deleteButton = button(QStringLiteral("deleteButton"), QStringLiteral("삭제"), QStringLiteral("trash"), true);
    // Each row keeps to the trailing edge and wraps in a narrow pane.
    auto *row1 = new FlowLayout;
    row1->setSpacing(6);
    row1->addWidget(m_copyButton);
    row1->addWidget(m_duplicateButton);
    row1->addWidget(m_modifyButton);
    auto *row2 = new FlowLayout;
    row2->setSpacing(6);
    row2->addWidget(m_joinButton);
    row2->addWidget(m_leaveButton);
    row2->addWidget(m_manageButton);
    row2->addWidget(m_deleteButton);
    actionRows->addLayout(row1);
    actionRows->addLayout(row2);
    column->addWidget(m_actions);
    column->addStretch();

    connect(m_copyButton, &QPushButton::clicked, this, &OutInfo::copyLink);
    connect(m_duplicateButton, &QPushButton::clicked, this, &OutInfo::duplicate);
    connect(m_modifyButton, &QPushButton::clicked, this, &OutInfo::modify);
    connect(m_manageButton, &QPushButton::clicked, this, &OutInfo::manage);
    connect(m_deleteButton, &QPushButton::clicked, this, &OutInfo::askDelete);
    connect(m_joinButton, &QPushButton::clicked, this, &OutInfo::join);
    connect(m_leaveButton, &QPushButton::clicked, this, &OutInfo::leave);
}

QString OutInfo::shareLink(const QString &requestId)
{
    // The request id goes through ZARNClient::queryValue before it is put into the query. The host
    // comes from the current build configuration.
    return QStringLiteral("https://") + BuildConfig::current().serviceHost + QStringLiteral("/out?id=") +
           ZARNClient::queryValue(requestId) + QStringLiteral("&from=share");
}

QString OutInfo::deleteQuestion() const
{
    const auto &request = m_service.selectedOutRequest();
    // The reason is quoted to name the request; a very long one is cut, so the alert and its buttons stay
    // on the screen.
    constexpr int longestQuote = 120;
    // With no request the placeholder text is quoted and the participant sentence is left out.
    QString reason = request ? request->reason : QStringLiteral("(오류)");
    if (reason.size() > longestQuote) {
        // The cut normally falls at 120 UTF-16 units. If unit 119 is a high surrogate, the cut
        // falls at 119 so a surrogate pair is not split: for example, a 130-unit reason with a
        // high surrogate at index 119 keeps 119 units plus the ellipsis.
        const int cut = reason.at(longestQuote - 1).isHighSurrogate() ? longestQuote - 1 : longestQuote;
        reason = reason.left(cut) + QStringLiteral("…");
    }
    QString text = QStringLiteral("외출 신청 \"") + reason + QStringLiteral("\"을(를) 정말 삭제하겠습니까? ");
    if (request && !request->users.isEmpty())
        text += QStringLiteral("모든 참여자가 퇴출되고 알림이 전송됩니다.");
    return text;
}

void OutInfo::refresh()
{
    const auto &request = m_service.selectedOutRequest();
    // Loading is checked before the request, so a request still held from before shows the loading
    // page while a load runs.
    if (m_isLoading()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (!request) {
        m_stack->setCurrentIndex(1);
        return;
    }
    m_stack->setCurrentIndex(2);
    m_category->setText(request->category);
    m_reason->setText(request->reason);
    m_start->setText(dateText(request->startDate));
    m_end->setText(dateText(request->endDate));
    m_share->setText(shareText(request->share));
    m_requester->setText(request->requester.studentId + QLatin1Char(' ') + request->requester.name);
    QStringList users;
    for (const MinimalUser &user : request->users)
        users << user.studentId + QLatin1Char(' ') + user.name;
    m_users->setText(users.join(QLatin1Char('\n')));
    m_usersTitle->setText(QStringLiteral("참여자(%1)").arg(request->users.size()));
    // Index 6 is the participants row added in build().
    m_facts->setRowVisible(6, !request->users.isEmpty());
    m_status->setLabel(outRequestStatusLabel(*request, QDateTime::currentDateTimeUtc()));

    const QStringList &actions = request->availableActions;
    // m_copied is set by copyLink() and cleared when the selected id changes.
    m_copyButton->setText(m_copied ? QStringLiteral("복사됨") : QStringLiteral("링크 복사"));
    m_modifyButton->setVisible(actions.contains(QStringLiteral("modify")));
    m_joinButton->setVisible(actions.contains(QStringLiteral("participate")));
    m_leaveButton->setVisible(actions.contains(QStringLiteral("escape")));
    // Either of two server actions shows the one manage button.
    m_manageButton->setVisible(actions.contains(QStringLiteral("transit")) ||
                               actions.contains(QStringLiteral("forceescape")));
    m_deleteButton->setVisible(actions.contains(QStringLiteral("delete")));
    // This keeps the buttons disabled while an action is running, even when the pane is refreshed
    // during it.
    m_actions->setEnabled(m_allowInteraction);
}

void OutInfo::setAllowInteraction(bool allow)
{
    m_allowInteraction = allow;
    m_actions->setEnabled(allow);
}

void OutInfo::copyLink()
{
    const auto &request = m_service.selectedOutRequest();
    // Only the request that is both shown and selected: a link to another one would be shared by mistake.
    if (!request || m_service.selectedId() != request->requestId)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard is cleared first, then given only the link text.
    clipboard->clear();
    clipboard->setText(shareLink(request->requestId));
    m_copied = true;
    refresh();
}

void OutInfo::duplicate()
{
    const auto &request = m_service.selectedOutRequest();
    // With no request, or one without participants, the pane switches straight to plain duplicate
    // mode without asking.
    if (!request || request->users.isEmpty()) {
        m_editMode.set(QStringLiteral("duplicate"));
        return;
    }
    auto *alert = new QMessageBox(QMessageBox::Question, QStringLiteral("신청 복제"),
                                  QStringLiteral("기존 참여자들을 자동으로 추가하시겠습니까? 참여자들에게 알림이 "
                                                 "전송됩니다."),
                                  QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("duplicateAlert"));
    QPushButton *withUsers =
        AlertButtons::add(alert, QStringLiteral("복제 및 참여자 자동 추가"), QMessageBox::AcceptRole);
    withUsers->setObjectName(QStringLiteral("duplicateWithUsers"));
    QPushButton *plain = AlertButtons::add(alert, QStringLiteral("복제"), QMessageBox::AcceptRole);
    plain->setObjectName(QStringLiteral("duplicatePlain"));
    // The lambdas capture this copy of the binding rather than this. The queued connections change
    // the edit mode only after the button's click handling has returned.
    Binding<EditMode> editMode = m_editMode;
    connect(withUsers, &QPushButton::clicked, this,
            [editMode] { editMode.set(QStringLiteral("duplicate_with_users")); }, Qt::QueuedConnection);
    connect(plain, &QPushButton::clicked, this, [editMode] { editMode.set(QStringLiteral("duplicate")); },
            Qt::QueuedConnection);
    showAlert(alert);
}

void OutInfo::modify()
{
    m_editMode.set(QStringLiteral("modify"));
}

void OutInfo::manage()
{
    m_editMode.set(QStringLiteral("manage"));
}

void OutInfo::askDelete()
{
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("삭제 확인"),
                                  OutAlert::breakable(deleteQuestion()),
                                  QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("deleteAlert"));
    QPushButton *confirm = AlertButtons::add(alert, QStringLiteral("삭제"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmDelete"));
    // Deleting takes a deliberate click; Return cancels.
    alert->setDefaultButton(AlertButtons::add(alert, QStringLiteral("취소"), QMessageBox::RejectRole));
    // The request the question names is the one deleted.
    const QString shownId = m_service.selectedOutRequest() ? m_service.selectedOutRequest()->requestId : QString();
    connect(confirm, &QPushButton::clicked, this, [this, shownId] {
        setAllowInteraction(false);
        runDelete(shownId);
    });
    showAlert(alert);
}

void OutInfo::confirmDelete()
{
    setAllowInteraction(false);
    runDelete(m_service.selectedOutRequest() ? m_service.selectedOutRequest()->requestId : QString());
}

QCoro::Task<void> OutInfo::runDelete(QString shownId)
{
    // Guarded pointers let the code after each co_await find out whether the pane or the service
    // was destroyed while it waited.
    QPointer<OutInfo> self(this);
    QPointer<OutRequestService> service(&m_service);
    // The session is taken before any await, so a failure can still be reported to the service's
    // failures if this pane is gone by then.
    const WriteFailures::Session session = m_service.failures().session();
    Binding<bool> presented = m_isInspectorPresented;
    // While this is set and still equals the selected id, isTellingAnEnding() reports true.
    m_actingOn = shownId;
    std::exception_ptr failure;
    try {
        const std::optional<QString> selected = service->selectedId();
        if (!selected || shownId.isEmpty()) {
            // Nothing shown to delete.
        } else if (*selected != shownId) {
            // The pane shows another request than the one selected: reload instead of deleting.
            co_await service->selectRequest(selected, true);
            if (service)
                co_await service->fetchRequestList(service->requestedType(), std::nullopt);
        } else {
            bool deleted = false;
            try {
                // The service runs this callback once the delete has gone through. It marks the
                // deletion, so a later exception from the follow-up reloads is swallowed below
                // instead of being shown as a failed delete.
                const std::function<void()> taken = [&deleted, service, presented, shownId] {
                    deleted = true;
                    // The inspector closes on the deleted request only: a row chosen meanwhile stays
                    // open, and the list loses the deleted one all the same.
                    if (service->selectedId() == shownId)
                        presented.set(false);
                };
                // Built outside the co_await: g++ 12 destroys a temporary passed by value to a coroutine
                // there twice.
                QCoro::Task<void> deleting = service->deleteRequest(shownId, taken);
                co_await std::move(deleting);
            } catch (...) {
                // The delete went through: the reloads that followed it tell their own outcome.
                if (!deleted)
                    throw;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // tellEnding runs before the self check, so a failure is still passed to the service after the
    // pane has been destroyed.
    if (failure)
        tellEnding(self, service, session, deleteErrorText(failure), requestGone(failure));
    // Past this point members are used, so a destroyed pane stops here.
    if (!self)
        co_return;
    // endAction comes after tellEnding, so an open failure alert already holds m_endingAlert and
    // endingTold is left for that alert's finished handler.
    endAction();
    Q_EMIT actionFinished();
}

void OutInfo::join()
{
    startMembership(Membership::Join);
}

void OutInfo::leave()
{
    startMembership(Membership::Leave);
}

void OutInfo::startMembership(Membership kind)
{
    // Disabled before anything else, so a double click sends one request.
    if (!m_allowInteraction)
        return;
    setAllowInteraction(false);
    // With no request the id is empty, and runMembership skips the service and only re-enables the
    // buttons.
    runMembership(kind, m_service.selectedOutRequest() ? m_service.selectedOutRequest()->requestId : QString());
}

QCoro::Task<void> OutInfo::runMembership(Membership kind, QString shownId)
{
    QPointer<OutInfo> self(this);
    QPointer<OutRequestService> service(&m_service);
    const WriteFailures::Session session = m_service.failures().session();
    m_actingOn = shownId;
    std::exception_ptr failure;
    try {
        const std::optional<QString> selected = service->selectedId();
        // An empty id or no selection sends nothing; the coroutine then goes straight to
        // endAction.
        if (selected && !shownId.isEmpty()) {
            if (*selected == shownId) {
                // The service reloads the request and the list after it, whatever its ending.
                if (kind == Membership::Join)
                    co_await service->joinRequest(shownId);
                else
                    co_await service->leaveRequest(shownId);
            } else {
                // The pane shows another request than the one selected: only reload.
                co_await service->selectRequest(service->selectedId(), true);
                if (service)
                    co_await service->fetchRequestList(service->requestedType(), std::nullopt);
            }
        }
    } catch (...) {
        // Every exception, OutError or not, is kept and turned into alert text below.
        failure = std::current_exception();
    }
    if (failure)
        tellEnding(self, service, session, membershipErrorText(failure), requestGone(failure));
    if (!self)
        co_return;
    endAction();
    Q_EMIT actionFinished();
}

bool OutInfo::isTellingAnEnding() const
{
    // True while an action is running on the request that is still selected, or while a failure
    // alert from an action is open.
    return (m_actingOn && m_service.selectedId() == m_actingOn) || m_endingAlert;
}

void OutInfo::endAction()
{
    // Clearing m_actingOn here lets the alert's finished handler in tellEnding emit endingTold
    // itself when the alert closes later.
    setAllowInteraction(true);
    m_actingOn.reset();
    // endingTold is emitted exactly once per ending: here when no failure alert is open, otherwise
    // when that alert finishes.
    if (!m_endingAlert)
        Q_EMIT endingTold();
}

void OutInfo::tellEnding(QPointer<OutInfo> self, QPointer<OutRequestService> service,
                         WriteFailures::Session session, const QString &failure, bool gone)
{
    // With the pane destroyed, the failure goes to the service's failure record under the session
    // taken when the action began, if the service still exists.
    if (!self) {
        if (service)
            service->failures().tell(session, failure);
        return;
    }
    self->showError(failure);
    // showError has just opened the alert through showAlert, so m_alert refers to the alert that
    // the finished handler watches.
    QMessageBox *alert = self->m_alert;
    self->m_endingAlert = alert;
    connect(alert, &QMessageBox::finished, self, [self, gone] {
        self->m_endingAlert = nullptr;
        // A request that is gone closes the inspector, but only after the user has dismissed the
        // alert.
        if (gone)
            self->m_isInspectorPresented.set(false);
        if (!self->m_actingOn)
            Q_EMIT self->endingTold();
    });
}

void OutInfo::showError(const QString &message)
{
    // The message is kept in m_errorMessage as well as shown in an alert.
    m_errorMessage = message;
    showAlert(OutAlert::makeError(message, this));
}

// m_alert is passed to OutAlert::open along with the new alert, and tellEnding reads m_alert right
// after showError.
void OutInfo::showAlert(QMessageBox *alert) { OutAlert::open(m_alert, alert); }
