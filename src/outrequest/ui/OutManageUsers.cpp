/*
 * Lets the user edit the participants of the selected out-request as local marks and send them all
 * in one save. On construction the pane records the request's id and participants and shows them
 * at once with id and name only. It then fills in each participant's full record by searching
 * users one id at a time. A search adds one found student directly or asks which namesake to add;
 * expel, restore and remove only change three id sets (original, added, removed), and every change
 * rebuilds all rows from those sets and m_userData. The save sends the sorted added and removed
 * ids through the service, only while the same request is still selected. Each coroutine holds a
 * QPointer to the pane and stops once the pane has been destroyed.
 */
#include "outrequest/ui/OutManageUsers.h"

#include "client/AvatarLoader.h"
#include "client/ZARNClient.h"
#include "outrequest/ui/FlowLayout.h"
#include "outrequest/ui/OutAlert.h"
#include "outrequest/ui/OutLayout.h"
#include "outrequest/OutRequestService.h"
#include "outrequest/ui/OutSymbols.h"
#include "outrequest/ui/WrappingText.h"
#include "platform/AlertButtons.h"
#include "platform/AppLink.h"
#include "platform/SystemColour.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Avatar edge in logical pixels; the pixmaps are made at the device pixel ratio on top of this.
constexpr int AvatarSide = 32;
constexpr int AvatarRadius = 6;

// Draws source into an AvatarSide square clipped to a rounded rectangle, at the given ratio: ratio
// 2 gives a 64×64 pixmap that shows as 32×32.
QPixmap rounded(const QPixmap &source, qreal ratio)
{
    QPixmap result(QSize(AvatarSide, AvatarSide) * ratio);
    result.setDevicePixelRatio(ratio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, AvatarSide, AvatarSide), AvatarRadius, AvatarRadius);
    painter.setClipPath(clip);
    // Fills the frame, keeping the picture's aspect ratio.
    const QSizeF size = QSizeF(source.size()).scaled(QSizeF(AvatarSide, AvatarSide), Qt::KeepAspectRatioByExpanding);
    painter.drawPixmap(QRectF(QPointF((AvatarSide - size.width()) / 2, (AvatarSide - size.height()) / 2), size),
                       source, QRectF(source.rect()));
    return result;
}

QLabel *secondaryLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, OutSymbols::secondary(p));
    label->setPalette(p);
    return label;
}

QLabel *sectionHeader(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// QSet order is unspecified; sorting gives rows, loads and the ids sent on save a stable order.
QStringList sorted(const QSet<QString> &ids)
{
    QStringList list(ids.cbegin(), ids.cend());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// One student: avatar, id and name, e-mail, and its one action as a trailing button, a context-menu
// entry and the Delete key (the desktop's form of a swipe action).
class OutManageUsers::Row : public QFrame {
public:
    // A marked row (a participant set to be expelled) fills its background with red at alpha 0.15;
    // unmarked rows show the parent's background.
    Row(const SimpleUserData &user, const QPixmap &avatar, const QString &actionTitle, const QString &symbol,
        const QColor &tint, bool marked, std::function<void()> action, QWidget *parent)
        : QFrame(parent)
        , m_action(std::move(action))
    {
        // The per-student object name makes each row findable by name.
        setObjectName(QStringLiteral("row:") + user.studentId);
        // StrongFocus lets the row take focus by click or Tab, so its keyPressEvent sees Delete.
        setFocusPolicy(Qt::StrongFocus);
        setAutoFillBackground(marked);
        if (marked) {
            QPalette p = palette();
            QColor red = OutSymbols::red(p);
            red.setAlphaF(0.15);
            p.setColor(QPalette::Window, red);
            setPalette(p);
        }
        auto *picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("avatar"));
        picture->setFixedSize(AvatarSide, AvatarSide);
        picture->setPixmap(avatar);
        // Name and e-mail wrap (inside a long word too): the row fits a narrow pane.
        auto *title = new WrappingText(this);
        title->setText(user.studentId + QLatin1Char(' ') + user.name);
        title->setObjectName(QStringLiteral("title"));
        QFont semibold = title->font();
        semibold.setWeight(QFont::DemiBold);
        title->setFont(semibold);
        auto *email = new WrappingText(this);
        email->setText(user.email);
        QPalette secondary = email->palette();
        secondary.setColor(QPalette::Text, OutSymbols::secondary(secondary));
        email->setPalette(secondary);
        email->setObjectName(QStringLiteral("email"));
        // Clicks go to the row, which takes the focus for its Delete key.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        email->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont caption = email->font();
        // The e-mail line is drawn at 85% of the base point size.
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        email->setFont(caption);
        m_button = new QToolButton(this);
        m_button->setObjectName(QStringLiteral("rowAction"));
        m_button->setText(actionTitle);
        // The tooltip text is escaped so that it always shows literally and is never taken as rich
        // text.
        m_button->setToolTip(actionTitle.toHtmlEscaped());
        m_button->setIcon(OutSymbols::icon(symbol, tint));
        m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QPalette bp = m_button->palette();
        bp.setColor(QPalette::ButtonText, tint);
        m_button->setPalette(bp);
        connect(m_button, &QToolButton::clicked, this, [this] { trigger(); });

        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        lines->addWidget(title);
        lines->addWidget(email);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 4, 6, 4);
        row->addWidget(picture, 0, Qt::AlignVCenter);
        row->addLayout(lines, 1);
        row->addWidget(m_button, 0, Qt::AlignVCenter);
        // Kept for the context-menu entry, which is built anew on each right-click.
        m_actionTitle = actionTitle;
    }

    // The button and the keyboard and menu paths all read m_enabled, so one call disables every
    // way in.
    void setActionEnabled(bool enabled)
    {
        m_enabled = enabled;
        m_button->setEnabled(enabled);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Backspace counts as Delete here; all other keys go to QFrame.
        if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
            trigger();
            return;
        }
        QFrame::keyPressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // A new menu on each event, freed when it closes; when actions are off, the entry shows
        // disabled.
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction *action = menu->addAction(m_actionTitle);
        action->setEnabled(m_enabled);
        connect(action, &QAction::triggered, this, [this] { trigger(); });
        menu->popup(event->globalPos());
    }

private:
    // m_enabled is read when the action is asked for. The queued call uses parentWidget() as its
    // context, so it is dropped if the rows box is destroyed before it fires.
    void trigger()
    {
        // Queued: the action rebuilds the rows, this one included.
        if (m_enabled)
            QTimer::singleShot(0, parentWidget(), m_action);
    }

    // The add, expel, restore or remove call for this row's student, bound to its id by
    // rebuildRows.
    std::function<void()> m_action;
    QString m_actionTitle;
    QToolButton *m_button = nullptr;
    bool m_enabled = true;
};

// build() must come first: prepareOnAppear rebuilds the rows and buttons that build() creates.
OutManageUsers::OutManageUsers(OutRequestService &service, Binding<EditMode> editMode, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_editMode(std::move(editMode))
{
    setObjectName(QStringLiteral("outManageUsers"));
    setMinimumWidth(OutLayout::inspectorMinimumWidth);
    build();
    prepareOnAppear();
}

OutManageUsers::~OutManageUsers() = default;

void OutManageUsers::build()
{
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content widget starts with no parent; setWidget hands it to the scroll area.
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto *column = new QVBoxLayout(content);

    m_search = new QLineEdit(content);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(QStringLiteral("학번 또는 이름 입력"));
    m_search->setClearButtonEnabled(true);
    // Only Return searches; typing alone sends nothing.
    connect(m_search, &QLineEdit::returnPressed, this, &OutManageUsers::submitSearch);
    column->addWidget(m_search);

    // Rows go in their own box, so that rebuildRows empties and refills only m_rows and leaves the
    // search field and the buttons alone.
    m_rowsBox = new QWidget(content);
    m_rows = new QVBoxLayout(m_rowsBox);
    m_rows->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_rowsBox);

    // The group holds Cancel and Save; disabling it in updateButtons disables both together.
    auto *buttons = new QGroupBox(QStringLiteral("수정"), content);
    m_buttons = buttons;
    auto *row = new FlowLayout(buttons);
    row->setSpacing(6);
    auto *cancel = new QPushButton(QStringLiteral("취소"), buttons);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    SystemColour::tint(cancel, QPalette::ButtonText, SystemColour::Hue::Red);
    m_saveButton = new QPushButton(QStringLiteral("저장"), buttons);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    row->addWidget(cancel);
    row->addWidget(m_saveButton);
    column->addWidget(buttons);
    column->addStretch();

    // Cancel clears the edit mode through a copy of the binding and sends nothing to the service.
    const Binding<EditMode> editMode = m_editMode;
    connect(cancel, &QPushButton::clicked, this, [editMode] { editMode.set(std::nullopt); });
    connect(m_saveButton, &QPushButton::clicked, this, &OutManageUsers::askSave);
}

// With no selected request, loading ends at once and only the empty label shows; m_requestId stays
// empty, so a later save stops at its id check.
void OutManageUsers::prepareOnAppear()
{
    const auto &request = m_service.selectedOutRequest();
    if (!request) {
        setLoading(false);
        rebuildRows();
        return;
    }
    m_requestId = request->requestId;
    for (const MinimalUser &user : request->users) {
        m_originalUsers.insert(user.studentId);
        m_userData.insert(user.studentId, SimpleUserData{user.studentId, user.name, QString(), QString()});
    }
    rebuildRows();
    // The task is started and not awaited: it runs to its first co_await, and the constructor
    // returns while the lookups go on.
    loadUserData();
}

// Runs one search per participant in id order, one after another. Each matching result updates
// m_userData and rebuilds the rows, so the details fill in as they come. A failed search is
// skipped and the loop goes on. m_loading stays true from its initial value until every id has
// been tried, which keeps search and save refused until then.
QCoro::Task<void> OutManageUsers::loadUserData()
{
    QPointer<OutManageUsers> self(this);
    for (const QString &id : sorted(m_originalUsers)) {
        try {
            const QList<SimpleUserData> found = co_await ZARNClient::searchUsers(id);
            // The pane may have been destroyed during the await; its members must not be touched
            // after that.
            if (!self)
                co_return;
            // Only the participant's own record: a search by id can also find other students.
            const auto own = std::find_if(found.cbegin(), found.cend(),
                                          [&id](const SimpleUserData &user) { return user.studentId == id; });
            if (own != found.cend()) {
                m_userData.insert(id, *own);
                rebuildRows();
            }
        } catch (...) {
            if (!self)
                co_return;
        }
    }
    setLoading(false);
    Q_EMIT loadFinished();
}

// Refused with an alert while a load or search runs. Whitespace-only text sends nothing, and the
// focus goes back to the field either way.
void OutManageUsers::submitSearch()
{
    if (m_loading) {
        showError(QStringLiteral("불러오는 중입니다."));
        return;
    }
    const QString text = m_search->text().trimmed();
    if (!text.isEmpty())
        searchStudents(text);
    m_search->setFocus();
}

// Loading is set for the duration, so a second Return during it is refused. A thrown error is only
// logged and counts as no result, so it ends in the "no match" alert. Exactly one result is added
// at once, more than one opens a choice alert, and none shows an error.
QCoro::Task<void> OutManageUsers::searchStudents(QString text)
{
    if (text.isEmpty())
        co_return;
    QPointer<OutManageUsers> self(this);
    setLoading(true);
    QList<SimpleUserData> found;
    try {
        found = co_await ZARNClient::searchUsers(text);
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("Error fetching users: ") + AppLink::forConsole(QString::fromUtf8(e.what()));
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Error fetching users: unknown error");
    }
    // Past the await the pane may be gone; nothing below runs then, searchFinished included.
    if (!self)
        co_return;
    setLoading(false);
    if (found.size() == 1) {
        addFound(found.first());
        m_search->clear();
        m_search->setFocus();
    } else if (found.size() > 1) {
        m_search->clear();
        // The alert has no standard buttons; each found student gets an accept-role button whose
        // click adds that student, captured by value.
        auto *alert = new QMessageBox(QMessageBox::Question, QStringLiteral("동명이인 선택"),
                                      QStringLiteral("동명이인이 존재합니다. 다음 학생 중 한 명을 선택하세요"),
                                      QMessageBox::NoButton, this);
        alert->setObjectName(QStringLiteral("namesakeAlert"));
        for (const SimpleUserData &user : found) {
            QPushButton *button =
                AlertButtons::add(alert, user.studentId + QLatin1Char(' ') + user.name, QMessageBox::AcceptRole);
            button->setObjectName(QStringLiteral("namesake:") + user.studentId);
            connect(button, &QPushButton::clicked, this, [this, user] { chooseNamesake(user); });
        }
        QPushButton *cancel = AlertButtons::add(alert, QStringLiteral("취소"), QMessageBox::RejectRole);
        connect(cancel, &QPushButton::clicked, this, &OutManageUsers::cancelNamesakeChoice);
        showAlert(alert);
    } else {
        showError(QStringLiteral("일치하는 학생이 없습니다."));
        // The field is cleared on a later event-loop turn, with the field as the context, so the
        // call is dropped if the field is destroyed first.
        QTimer::singleShot(0, m_search, [search = m_search] { search->clear(); });
    }
    // Emitted on every path after the search, but not for empty text or a pane that was destroyed.
    Q_EMIT searchFinished();
}

// The record is always stored, which also refreshes an existing participant's data. The id joins
// the added set only if it is neither added nor original, so finding a current participant adds
// nothing. It also does not lift an expulsion mark.
void OutManageUsers::addFound(const SimpleUserData &user)
{
    m_userData.insert(user.studentId, user);
    if (!m_addedUsers.contains(user.studentId) && !m_originalUsers.contains(user.studentId))
        m_addedUsers.insert(user.studentId);
    rebuildRows();
}

void OutManageUsers::chooseNamesake(const SimpleUserData &user)
{
    addFound(user);
    m_search->setFocus();
}

void OutManageUsers::cancelNamesakeChoice()
{
    m_search->setFocus();
}

// Only original participants can be marked; nothing changes while a save runs.
void OutManageUsers::expelStudent(const QString &id)
{
    if (!m_allowInteraction || !m_originalUsers.contains(id))
        return;
    m_removedUsers.insert(id);
    rebuildRows();
}

void OutManageUsers::restoreStudent(const QString &id)
{
    if (!m_allowInteraction)
        return;
    // Removing an id that is not marked is a no-op, but the rows are still rebuilt.
    m_removedUsers.remove(id);
    rebuildRows();
}

void OutManageUsers::removeAddedStudent(const QString &id)
{
    if (!m_allowInteraction)
        return;
    m_addedUsers.remove(id);
    rebuildRows();
}

QList<SimpleUserData> OutManageUsers::usersForIds(const QSet<QString> &ids) const
{
    QList<SimpleUserData> users;
    for (const QString &id : sorted(ids)) {
        if (const auto user = m_userData.constFind(id); user != m_userData.cend())
            users.append(*user);
    }
    return users;
}

// With added 2 and removed 1, the added clause takes its joining ending and is followed by the
// removed clause and the notice. With added 0 and removed 3, only the removed clause and the
// notice appear. With both 0, only the notice appears, after a leading space.
QString OutManageUsers::summaryText(int added, int removed)
{
    QString text;
    if (added > 0) {
        text += QString::number(added) + QStringLiteral("명의 학생을 추가") +
                (removed > 0 ? QStringLiteral("하고,") : QStringLiteral("합니다.")) + QLatin1Char(' ');
    }
    if (removed > 0)
        text += QString::number(removed) + QStringLiteral("명의 학생을 퇴출합니다.");
    return text + QStringLiteral(" 추가되거나 퇴출된 학생들에게 알림이 발송됩니다. 계속하시겠습니까?");
}

// Needs at least one mark, no load or search running, and no save running.
bool OutManageUsers::canSave() const
{
    return (!m_addedUsers.isEmpty() || !m_removedUsers.isEmpty()) && !m_loading && m_allowInteraction;
}

// Checked again because the method is public and can be called while the button is disabled.
void OutManageUsers::askSave()
{
    if (!canSave())
        return;
    auto *alert = new QMessageBox(QMessageBox::Question, QStringLiteral("변경 사항 적용"),
                                  summaryText(m_addedUsers.size(), m_removedUsers.size()), QMessageBox::NoButton,
                                  this);
    alert->setObjectName(QStringLiteral("saveAlert"));
    AlertButtons::add(alert, QStringLiteral("취소"), QMessageBox::RejectRole);
    QPushButton *confirm = AlertButtons::add(alert, QStringLiteral("확인"), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirmSave"));
    // Only the confirm button is connected; the cancel button runs nothing.
    connect(confirm, &QPushButton::clicked, this, [this] { saveChanges(); });
    showAlert(alert);
}

// Everything used after the await is captured before it: a guard for the pane, one for the
// service, the failure session and a copy of the edit-mode binding. Interaction is turned off
// during the save, which also disables each row's action.
QCoro::Task<void> OutManageUsers::saveChanges()
{
    QPointer<OutManageUsers> self(this);
    QPointer<OutRequestService> service(&m_service);
    // Taken before the await, so a failure that lands after the pane is gone still reaches the
    // session that started the save.
    const WriteFailures::Session session = m_service.failures().session();
    const Binding<EditMode> editMode = m_editMode;
    setAllowInteraction(false);
    m_errorMessage.reset();
    // The changes were made on the participants of the request this pane shows; they go to that request
    // only, and only while it is still the selected one.
    const std::optional<QString> id = m_service.selectedId();
    // This also stops the save when the pane never had a request (m_requestId empty) or no request
    // is selected now.
    if (!id || id != m_requestId) {
        setAllowInteraction(true);
        showError(QStringLiteral("요청 ID를 찾을 수 없습니다."));
        Q_EMIT saveFinished();
        co_return;
    }
    std::exception_ptr failure;
    try {
        // The service reloads the selected request (the one now chosen, if the user has left this one
        // meanwhile) and the list after it, whatever its ending.
        co_await m_service.updateParticipants(*id, sorted(m_addedUsers), sorted(m_removedUsers));
    } catch (...) {
        // The failure is kept and told only after the pane check, either in the pane or through
        // the service's failure session.
        failure = std::current_exception();
    }
    // Once the pane is gone, a success needs nothing more; a failure is told to the service, if
    // the service still exists.
    if (!self) {
        if (failure && service)
            service->failures().tell(session, saveFailureText(failure));
        co_return;
    }
    // Only this pane closes itself: once it has gone, the page's edit mode is another pane's.
    if (!failure)
        editMode.set(std::nullopt);
    // Turning interaction back on rebuilds the rows, which re-enables their actions and the
    // buttons.
    setAllowInteraction(true);
    if (failure)
        showError(saveFailureText(failure));
    Q_EMIT saveFinished();
}

// Rethrows the failure to read its type. For BadRequest, known message codes map to fixed texts,
// and an unknown code gives a prefix followed by the raw code. ServerError gets its own text. Any
// other OutError kind, and any other exception, gives the generic text.
QString OutManageUsers::saveFailureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const OutError &e) {
        if (e.kind() == OutError::Kind::BadRequest) {
            static const QHash<QString, QString> texts{
                {QStringLiteral("private_request"), QStringLiteral("비공개 신청에서는 참여자를 수정할 수 없습니다.")},
                {QStringLiteral("cannot_modify_requester"),
                 QStringLiteral("신청자를 추가하거나 삭제할 수 없습니다.")},
                {QStringLiteral("already_in_list"),
                 QStringLiteral("이미 추가된 학생을 다시 추가하려고 하고 있습니다. 새로고침해 보세요.")},
                {QStringLiteral("not_in_list"),
                 QStringLiteral("존재하지 않는 학생을 추방하려고 하고 있습니다. 새로고침해 보세요.")},
            };
            return texts.value(e.message(), QStringLiteral("알 수 없는 오류: ") + e.message());
        }
        if (e.kind() == OutError::Kind::ServerError)
            return QStringLiteral("서버 오류가 발생했습니다.");
    } catch (...) {
    }
    return QStringLiteral("알 수 없는 오류가 발생했습니다.");
}

// A cached picture is rounded again on each call, at the current pixel ratio. Otherwise at most
// one loader per hash is started, and the hash stays in m_avatarLoads after the load finishes, so
// a failed load is not retried. The placeholder is returned meanwhile. When a load succeeds, its
// rebuildRows call comes back here and finds the cached picture. A hash with no address records no
// loader, so each rebuild asks again.
QPixmap OutManageUsers::avatarFor(const QString &emailHash)
{
    const qreal ratio = devicePixelRatioF();
    if (const auto picture = m_avatars.constFind(emailHash); picture != m_avatars.cend())
        return rounded(*picture, ratio);
    if (!m_avatarLoads.contains(emailHash)) {
        if (const std::optional<QUrl> address = AvatarLoader::addressForHash(emailHash)) {
            // The loader is a child of the pane and is deleted with it.
            auto *loader = new AvatarLoader(this);
            m_avatarLoads.insert(emailHash, loader);
            connect(loader, &AvatarLoader::finished, this, [this, emailHash](const QByteArray &data) {
                QImage image;
                // A picture that cannot be loaded keeps the placeholder.
                if (!data.isEmpty() && image.loadFromData(data)) {
                    m_avatars.insert(emailHash, QPixmap::fromImage(image));
                    rebuildRows();
                }
            });
            loader->load(*address);
        }
    }
    return OutSymbols::pixmap(QStringLiteral("person.crop.square.fill"), OutSymbols::secondary(palette()), AvatarSide,
                              ratio);
}

void OutManageUsers::rebuildRows()
{
    // Every row widget is deleted now, not later; this is why Row queues its action instead of
    // running it inside its own event handler.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        delete item;
    }
    // The empty label shows only when there are neither original nor added students.
    if (m_originalUsers.isEmpty() && m_addedUsers.isEmpty()) {
        auto *empty = secondaryLabel(QStringLiteral("추가된 학생이 없습니다."), m_rowsBox);
        empty->setObjectName(QStringLiteral("noStudents"));
        m_rows->addWidget(empty);
    }
    const QColor green = SystemColour::of(SystemColour::Hue::Green, palette());
    if (!m_originalUsers.isEmpty()) {
        m_rows->addWidget(sectionHeader(QStringLiteral("기존 학생"), m_rowsBox));
        for (const SimpleUserData &user : usersForIds(m_originalUsers)) {
            const QString id = user.studentId;
            // A participant marked for expulsion shows a green restore action; an unmarked one
            // shows a red expel action.
            const bool marked = m_removedUsers.contains(id);
            auto *row =
                marked ? new Row(
                             user, avatarFor(user.emailHash), QStringLiteral("복구"), QStringLiteral("plus"),
                             green, true, [this, id] { restoreStudent(id); }, m_rowsBox)
                       : new Row(
                             user, avatarFor(user.emailHash), QStringLiteral("퇴출"), QStringLiteral("minus"),
                             OutSymbols::red(palette()), false, [this, id] { expelStudent(id); }, m_rowsBox);
            // While a save runs, every row's action is disabled.
            row->setActionEnabled(m_allowInteraction);
            m_rows->addWidget(row);
        }
        m_rows->addWidget(secondaryLabel(QStringLiteral("학생을 선택하고 Delete 키나 퇴출 버튼으로 퇴출"), m_rowsBox));
    }
    if (!m_addedUsers.isEmpty()) {
        m_rows->addWidget(sectionHeader(QStringLiteral("추가한 학생"), m_rowsBox));
        for (const SimpleUserData &user : usersForIds(m_addedUsers)) {
            const QString id = user.studentId;
            auto *row = new Row(
                user, avatarFor(user.emailHash), QStringLiteral("삭제"), QStringLiteral("trash"),
                OutSymbols::red(palette()), false, [this, id] { removeAddedStudent(id); }, m_rowsBox);
            row->setActionEnabled(m_allowInteraction);
            m_rows->addWidget(row);
        }
        m_rows->addWidget(secondaryLabel(QStringLiteral("학생을 선택하고 Delete 키나 삭제 버튼으로 제거"), m_rowsBox));
    }
    // Called after every rebuild, so Save follows each mark change.
    updateButtons();
}

void OutManageUsers::updateButtons()
{
    // Save also needs canSave(), so it is off during a load or search; the search field and the
    // button group depend only on interaction.
    m_saveButton->setEnabled(canSave());
    m_search->setEnabled(m_allowInteraction);
    m_buttons->setEnabled(m_allowInteraction);
}

void OutManageUsers::setLoading(bool loading)
{
    m_loading = loading;
    updateButtons();
}

void OutManageUsers::setAllowInteraction(bool allow)
{
    // The flag reaches the rows only through the rebuild, and reaches the search field and buttons
    // through updateButtons at its end.
    m_allowInteraction = allow;
    // Row actions too: a mark changed while the save runs would be dropped silently.
    rebuildRows();
}

void OutManageUsers::showError(const QString &message)
{
    // The message stays readable through errorMessage() after the alert closes; only the start of
    // a save clears it.
    m_errorMessage = message;
    showAlert(OutAlert::makeError(message, this));
}

// m_alert is a QPointer, so openAlert() returns null once that alert object has been destroyed.
void OutManageUsers::showAlert(QMessageBox *alert) { OutAlert::open(m_alert, alert); }
