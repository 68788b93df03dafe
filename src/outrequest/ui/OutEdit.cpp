#include "outrequest/ui/OutEdit.h"

#include "client/DateFormat.h"
#include "client/ZARNClient.h"
#include "outrequest/ui/FlowLayout.h"
#include "outrequest/ui/OutLayout.h"
#include "outrequest/OutRequestDraft.h"
#include "outrequest/OutRequestService.h"
#include "outrequest/ui/OutSymbols.h"
#include "platform/AlertButtons.h"
#include "platform/Scheduler.h"
#include "platform/SystemColour.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString specialRoomCategory = QStringLiteral("특별실 신청");

bool isCopyMode(const std::optional<QString> &mode)
{
    return mode == QStringLiteral("duplicate") || mode == QStringLiteral("duplicate_with_users");
}

// Every time of a request is a time in Seoul, whatever this computer's zone, as the list and the detail
// show it.
QDateTime inSeoul(const QDateTime &instant)
{
    return instant.toTimeZone(seoulTimeZone());
}

// `day` at hh:mm in Seoul.
QDateTime seoulAt(QDate day, int hour, int minute)
{
    return QDateTime(day, QTime(hour, minute), seoulTimeZone());
}

// The pickers show and take Seoul's wall-clock time. QDateTimeEdit only knows fixed specs, so the Seoul
// wall time is held as the same digits in UTC (Seoul has no daylight saving: every wall time exists).
QDateTime pickerValue(const QDateTime &instant)
{
    const QDateTime seoul = inSeoul(instant);
    return QDateTime(seoul.date(), seoul.time(), Qt::UTC);
}

QDateTime fromPicker(const QDateTime &value)
{
    return QDateTime(value.date(), value.time(), seoulTimeZone());
}

QString badRequestText(const QString &code)
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("invalid_date"), QStringLiteral("올바르지 않은 날짜입니다.")},
        {QStringLiteral("invalid_reason"), QStringLiteral("사유가 올바르지 않습니다.")},
        {QStringLiteral("invalid_category"), QStringLiteral("(발생할 수 없는 오류) 항목이 올바르지 않습니다.")},
        {QStringLiteral("invalid_date_from"), QStringLiteral("시작 시각이 현재 시각보다 빠릅니다.")},
        {QStringLiteral("invalid_date_range"), QStringLiteral("종료 시각이 시작 시각보다 빠릅니다.")},
        {QStringLiteral("invalid_special_time"), QStringLiteral("특별실 신청 가능 시각을 초과했습니다.")},
        {QStringLiteral("invalid_special_reason"),
         QStringLiteral("특별실 신청의 사유는 장소(사유)를 만족해야 합니다.")},
        {QStringLiteral("invalid_special_reason_classroom"),
         QStringLiteral("교실 신청은 (학년)-(반) 교실(사유)로 해야 합니다. 진행하면 소속된 반으로 신청됩니다. "
                        "확실합니까?")},
        {QStringLiteral("same_request_exists"),
         QStringLiteral("동일한 내용의 신청이 존재합니다. 링크를 받아 해당 신청에 참여하는 것을 권장합니다. "
                        "무시하고 신청하면 신청이 거부 처리될 수 있습니다. 확실합니까?")},
        {QStringLiteral("share_change_warning"),
         QStringLiteral("공유 설정을 변경하려고 합니다. 기존 참여자들이 모두 퇴출되고, 알림이 전송됩니다. "
                        "확실합니까?")},
        {QStringLiteral("invalid_copy"),
         QStringLiteral("공유 설정을 비공개로 전환했기 때문에 참여자를 자동 추가할 수 없습니다.")},
        {QStringLiteral("original_deleted"),
         QStringLiteral("원본 요청이 삭제됐기 때문에 참여자를 자동 추가할 수 없습니다.")},
        {QStringLiteral("local_invalid_special_reason"), QStringLiteral("장소와 사유를 입력하세요.")},
        {QStringLiteral("local_invalid_special_room"), QStringLiteral("장소는 괄호를 포함할 수 없습니다.")},
    };
    return texts.value(code, QStringLiteral("알 수 없는 오류: ") + code);
}

QLineEdit *textField(QWidget *parent, const QString &name)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setAlignment(Qt::AlignRight);
    return field;
}

QDateTimeEdit *datePicker(QWidget *parent, const QString &name)
{
    auto *picker = new QDateTimeEdit(parent);
    picker->setObjectName(name);
    picker->setCalendarPopup(true);
    picker->setTimeSpec(Qt::UTC);
    picker->setDisplayFormat(QStringLiteral("yyyy. M. d. HH:mm"));
    return picker;
}

} // namespace

OutEdit::OutEdit(OutRequestService &service, Binding<EditMode> editMode, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_editMode(std::move(editMode))
    // The blank draft: no category, empty texts, both dates now.
    , m_draft(new OutRequestDraft(QString(), QString(), QString(), service.now(), service.now(), 0, std::nullopt,
                                  this))
{
    setObjectName(QStringLiteral("outEdit"));
    setMinimumWidth(OutLayout::inspectorMinimumWidth);
    build();
    prepareOnAppear();
    showDraft();
    connect(m_draft, &OutRequestDraft::startDateChanged, this, &OutEdit::startDateChanged);
    connect(m_draft, &OutRequestDraft::endDateChanged, this, &OutEdit::showDraft);
    connect(m_draft, &OutRequestDraft::categoryChanged, this, &OutEdit::showDraft);
    connect(m_draft, &OutRequestDraft::requestIdChanged, this, &OutEdit::showDraft);
    connect(m_draft, &OutRequestDraft::copyUsersFromChanged, this, &OutEdit::showDraft);
}

QStringList OutEdit::categories()
{
    return {specialRoomCategory, QStringLiteral("일반외출"), QStringLiteral("일반외박"), QStringLiteral("연구외출"),
            QStringLiteral("연구외박")};
}

void OutEdit::build()
{
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto *column = new QVBoxLayout(content);

    auto *info = new QGroupBox(QStringLiteral("신청 정보"), content);
    m_form = new QFormLayout(info);
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // In a narrow pane a field goes under its label rather than past the pane's edge.
    m_form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    m_category = new QComboBox(info);
    m_category->setObjectName(QStringLiteral("category"));
    m_category->addItems(categories());
    m_specialRoom = textField(info, QStringLiteral("specialRoom"));
    m_specialReason = textField(info, QStringLiteral("specialReason"));
    m_reason = textField(info, QStringLiteral("reason"));
    m_start = datePicker(info, QStringLiteral("start"));
    m_end = datePicker(info, QStringLiteral("end"));
    m_share = new QComboBox(info);
    m_share->setObjectName(QStringLiteral("share"));
    m_share->addItem(QStringLiteral("공유하지 않음"), 0);
    m_share->addItem(QStringLiteral("링크로 공유"), 1);
    m_share->addItem(QStringLiteral("전체 공개"), 2);
    m_form->addRow(QStringLiteral("항목"), m_category);
    m_form->addRow(QStringLiteral("장소"), m_specialRoom);
    m_form->addRow(QStringLiteral("사유"), m_specialReason);
    m_form->addRow(QStringLiteral("사유"), m_reason);
    m_form->addRow(QStringLiteral("시작"), m_start);
    m_form->addRow(QStringLiteral("종료"), m_end);
    m_form->addRow(QStringLiteral("공유"), m_share);
    auto *footer = new QLabel(QStringLiteral("공유하지 않을 경우에도 선생님이 공유 링크를 열고 승인/거부할 수 있습니다."),
                              info);
    footer->setTextFormat(Qt::PlainText);
    footer->setWordWrap(true);
    QPalette secondary = footer->palette();
    secondary.setColor(QPalette::WindowText, OutSymbols::secondary(secondary));
    footer->setPalette(secondary);
    m_form->addRow(footer);
    column->addWidget(info);

    m_buttons = new QGroupBox(QStringLiteral("수정"), content);
    auto *row = new FlowLayout(m_buttons);
    row->setSpacing(6);
    auto *cancel = new QPushButton(QStringLiteral("취소"), m_buttons);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    SystemColour::tint(cancel, QPalette::ButtonText, SystemColour::Hue::Red);
    m_saveButton = new QPushButton(m_buttons);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(m_saveButton);
    column->addWidget(m_buttons);
    column->addStretch();

    connect(m_category, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (m_category->currentIndex() >= 0)
            m_draft->setCategory(text);
    });
    connect(m_reason, &QLineEdit::textEdited, m_draft, &OutRequestDraft::setReason);
    connect(m_specialRoom, &QLineEdit::textEdited, m_draft, &OutRequestDraft::setSpecialRoom);
    connect(m_specialReason, &QLineEdit::textEdited, m_draft, &OutRequestDraft::setSpecialReason);
    connect(m_start, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &value) {
        m_draft->setStartDate(fromPicker(value));
    });
    connect(m_end, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &value) {
        m_draft->setEndDate(fromPicker(value));
    });
    connect(m_share, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_draft->setShare(m_share->itemData(index).toLongLong());
    });
    connect(cancel, &QPushButton::clicked, this, &OutEdit::cancelEditing);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { submit(false); });
}

void OutEdit::prepareOnAppear()
{
    const auto &request = m_service.selectedOutRequest();
    if (!request)
        return;
    m_draft->setRequestId(request->requestId);
    m_draft->setCategory(request->category);
    m_draft->setReason(request->reason);
    if (request->category == specialRoomCategory) {
        if (const auto parts = splitSpecialReason(request->reason)) {
            m_draft->setSpecialRoom(parts->first);
            m_draft->setSpecialReason(parts->second);
        }
    }
    m_draft->setShare(request->share);
    // Not through the start rule: both dates come from the request as they are.
    QSignalBlocker block(m_draft);
    // One reading of the clock, so both dates fall on the same day even at midnight.
    const QDate today = inSeoul(m_service.now()).date();
    m_draft->setStartDate(request->startDate ? inSeoul(*request->startDate) : seoulAt(today, 19, 30));
    m_draft->setEndDate(request->endDate ? inSeoul(*request->endDate) : seoulAt(today, 23, 30));
    m_draft->setCopyUsersFrom(m_editMode.get() == QStringLiteral("duplicate_with_users")
                                  ? std::optional<QString>(request->requestId)
                                  : std::nullopt);
}

// Puts the draft into the controls; the controls only write back what the user changes.
void OutEdit::showDraft()
{
    const QSignalBlocker blockCategory(m_category);
    m_category->setCurrentIndex(m_category->findText(m_draft->category()));
    const bool special = m_draft->category() == specialRoomCategory;
    m_form->setRowVisible(1, special);
    m_form->setRowVisible(2, special);
    m_form->setRowVisible(3, !special);
    if (m_reason->text() != m_draft->reason())
        m_reason->setText(m_draft->reason());
    if (m_specialRoom->text() != m_draft->specialRoom())
        m_specialRoom->setText(m_draft->specialRoom());
    if (m_specialReason->text() != m_draft->specialReason())
        m_specialReason->setText(m_draft->specialReason());
    {
        const QSignalBlocker blockStart(m_start);
        const QSignalBlocker blockEnd(m_end);
        if (m_draft->startDate())
            m_start->setDateTime(pickerValue(*m_draft->startDate()));
        if (m_draft->endDate())
            m_end->setDateTime(pickerValue(*m_draft->endDate()));
    }
    {
        const QSignalBlocker blockShare(m_share);
        m_share->setCurrentIndex(m_share->findData(m_draft->share()));
    }
    m_saveButton->setText(saveButtonLabel());
}

void OutEdit::focusFirstField()
{
    m_category->setFocus(Qt::OtherFocusReason);
}

void OutEdit::keyPressEvent(QKeyEvent *event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // As in a dialog's form, but only from a one-line field (it lets Return through once it has taken
    // its text): a button or a picker is no place to submit from.
    QWidget *focus = focusWidget();
    const bool oneLineField = qobject_cast<QLineEdit *>(focus) || qobject_cast<QAbstractSpinBox *>(focus);
    if (!returnKey || (event->modifiers() & ~Qt::KeypadModifier) || event->isAutoRepeat() || !oneLineField) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Disabled while a save runs: a second Return starts no second save.
    if (m_saveButton->isEnabled())
        m_saveButton->click();
    event->accept();
}

std::optional<std::pair<QString, QString>> OutEdit::splitSpecialReason(const QString &reason)
{
    static const QRegularExpression pattern(QStringLiteral("\\A(.+?)\\((.*)\\)\\z"));
    const QRegularExpressionMatch match = pattern.match(reason);
    if (!match.hasMatch())
        return std::nullopt;
    return std::make_pair(match.captured(1), match.captured(2));
}

QDateTime OutEdit::endFollowingStart(const QDateTime &oldStart, const QDateTime &newStart, const QDateTime &end)
{
    // Whole calendar days, start of day to start of day: a start moved from Monday 20:00 to Tuesday 19:00
    // is one day later, although less than 24 hours passed.
    const QDate oldDay = inSeoul(oldStart).date();
    const QDate newDay = inSeoul(newStart).date();
    const QDateTime seoulEnd = inSeoul(end);
    const QDate endDay = seoulEnd.date();
    if (newDay <= endDay || oldDay > endDay)
        return end;
    return seoulEnd.addDays(endDay.daysTo(newDay));
}

void OutEdit::startDateChanged(const std::optional<QDateTime> &previous)
{
    if (previous && m_draft->startDate() && m_draft->endDate())
        m_draft->setEndDate(endFollowingStart(*previous, *m_draft->startDate(), *m_draft->endDate()));
    showDraft();
}

QString OutEdit::saveButtonLabel() const
{
    if (isCopyMode(m_editMode.get()))
        return m_draft->copyUsersFrom() ? QStringLiteral("복제 및 참여자 자동 추가") : QStringLiteral("복제");
    if (m_draft->requestId() == QStringLiteral("new"))
        return QStringLiteral("새로 만들기");
    return QStringLiteral("저장");
}

void OutEdit::cancelEditing()
{
    if (m_editMode.get() == QStringLiteral("duplicate"))
        m_editMode.set(std::nullopt);
    else if (m_draft->requestId() == QStringLiteral("new"))
        m_editMode.set(QStringLiteral("close"));
    else
        m_editMode.set(std::nullopt);
}

void OutEdit::setAllowInteraction(bool allow)
{
    m_allowInteraction = allow;
    // A button disabled with the keyboard on it hands the keyboard on to the window's next widget (the
    // sidebar's): the pane holds it while the save runs and gives it back to the button afterwards.
    QWidget *focus = QApplication::focusWidget();
    if (!allow && focus && m_buttons->isAncestorOf(focus)) {
        m_buttonWithFocus = focus;
        setFocus(Qt::OtherFocusReason);
    }
    m_buttons->setEnabled(allow);
    if (allow && m_buttonWithFocus && hasFocus())
        m_buttonWithFocus->setFocus(Qt::OtherFocusReason);
    if (allow)
        m_buttonWithFocus = nullptr;
}

QCoro::Task<void> OutEdit::submit(bool force)
{
    // One save at a time, and none once a save has stored the draft (the pane is about to close).
    if (!m_allowInteraction)
        co_return;
    QPointer<OutEdit> self(this);
    QPointer<OutRequestService> service(&m_service);
    const Binding<EditMode> editMode = m_editMode;
    setAllowInteraction(false);
    m_errorMessage.reset();
    m_ignorableError = false;
    if (isCopyMode(m_editMode.get()))
        m_draft->setRequestId(QStringLiteral("new"));
    const OutRequestDraftFields fields = m_draft->fields();
    // The selection this editor works on; a row the user picks while the save runs is theirs to keep.
    const std::optional<QString> editedSelection = m_service.selectedId();
    const WriteFailures::Session session = m_service.failures().session();
    std::exception_ptr failure;
    try {
        const std::function<void(const QString &)> stored = [self, service, editMode,
                                                             editedSelection](const QString &storedId) {
            if (!self)
                return;
            // From now on this draft is the stored request: a retry after a failed reload changes it
            // instead of storing a second copy.
            self->m_draft->setRequestId(storedId);
            self->m_draft->setCopyUsersFrom(std::nullopt);
            if (service && service->selectedId() == editedSelection && isCopyMode(editMode.get()))
                editMode.set(QStringLiteral("modify"));
        };
        // Built outside the co_await: g++ 12 destroys a temporary passed by value to a coroutine there twice.
        QCoro::Task<QString> saving = m_service.saveRequest(fields, force, stored);
        co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        if (failure && service)
            service->failures().tell(session, saveFailureText(failure));
        co_return;
    }
    if (failure) {
        setAllowInteraction(true);
        reportSaveFailure(failure);
    } else {
        // The pane only waits to close: what it holds is stored, and nothing in it sends again.
        Scheduler::current().after(m_closeDelay, this, [editMode] { editMode.set(std::nullopt); });
    }
    Q_EMIT submitFinished();
}

QString OutEdit::saveFailureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const OutError &e) {
        switch (e.kind()) {
        case OutError::Kind::BadRequest: return badRequestText(e.message());
        case OutError::Kind::NotFound: return QStringLiteral("신청이 존재하지 않거나 삭제되었습니다.");
        case OutError::Kind::NoPermission: return QStringLiteral("수정 권한이 없습니다.");
        case OutError::Kind::ServerError: return QStringLiteral("서버 오류가 발생했습니다.");
        case OutError::Kind::OtherResponse: break;
        }
    } catch (...) {
    }
    return QStringLiteral("서버와 연결에 실패했거나 알 수 없는 오류가 발생했습니다.");
}

void OutEdit::reportSaveFailure(std::exception_ptr error)
{
    m_errorMessage = saveFailureText(error);
    m_ignorableError = false;
    try {
        std::rethrow_exception(error);
    } catch (const OutError &e) {
        m_ignorableError = e.kind() == OutError::Kind::BadRequest && e.ignorable();
    } catch (...) {
    }
    showErrorAlert();
}

void OutEdit::showErrorAlert()
{
    if (m_alert)
        m_alert->close();
    auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("오류"),
                                  m_errorMessage.value_or(QStringLiteral("(오류 메시지 없음)")),
                                  QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("errorAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    if (m_ignorableError) {
        QPushButton *force = AlertButtons::add(alert, QStringLiteral("무시하고 신청"), QMessageBox::DestructiveRole);
        force->setObjectName(QStringLiteral("forceButton"));
        // Overriding the service's warning takes a deliberate click; Return cancels.
        alert->setDefaultButton(AlertButtons::add(alert, QStringLiteral("취소"), QMessageBox::RejectRole));
        connect(force, &QPushButton::clicked, this, [this] { submit(true); });
    } else {
        alert->addButton(QMessageBox::Ok);
    }
    m_alert = alert;
    alert->open();
}
