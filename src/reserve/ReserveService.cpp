#include "reserve/ReserveService.h"

#include "client/CheckedNumber.h"
#include "client/DateFormat.h"
#include "client/FetcherError.h"
#include "client/JsonRead.h"
#include "client/SettingsKeys.h"
#include "client/TransportError.h"
#include "client/ZARNClient.h"
#include "platform/AppLink.h"
#include "reserve/ObjectParticle.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcReserve, "zarn.reserve")

namespace {

const QString ReserveChannel = QStringLiteral("reserve-channel");

using Color = ReserveLog::Color;

QString subject(const QString &word) { return objectParticle(word, ParticleForm::subject); }
QString direction(const QString &word) { return objectParticle(word, ParticleForm::direction); }
// " (버전 N)", written into the object itself: every seat event's log line ends with one.
class VersionSuffix {
public:
    explicit VersionSuffix(qint64 version)
    {
        const QStringView head = u" (버전 ";
        char16_t *out = std::copy(head.utf16(), head.utf16() + head.size(), m_text);
        char16_t digits[20];
        qsizetype count = 0;
        // The magnitude as unsigned, so the lowest version has one too.
        quint64 magnitude = version < 0 ? 0 - quint64(version) : quint64(version);
        do {
            digits[count++] = char16_t(u'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (version < 0)
            *out++ = u'-';
        out = std::reverse_copy(digits, digits + count, out);
        *out++ = u')';
        m_size = out - m_text;
    }
    QStringView view() const { return QStringView(m_text, m_size); }

private:
    char16_t m_text[32];
    qsizetype m_size = 0;
};

// Text for the console: what the relay sends (error texts, close reasons) must not drive the terminal.
QString forConsole(const QString &text) { return AppLink::forConsole(text); }

// The error as the log line shows it.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FetcherError &e) {
        return e.isBadStatus() ? QStringLiteral("FetcherError.badStatus(%1)").arg(e.status())
                               : QStringLiteral("FetcherError.runtimeError");
    } catch (const TransportError &e) {
        return QStringLiteral("TransportError(%1)").arg(e.message());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

QJsonValue parseData(const QString &data) { return JsonRead::parse(data.toUtf8()).value_or(QJsonValue()); }

QCoro::Task<void> fetchDetached(QPointer<ReserveService> service)
{
    if (!service)
        co_return;
    try {
        co_await service->fetchReserveData();
    } catch (...) {
        // The fetch has logged its failure; nobody waits for this one.
    }
}

QCoro::Task<void> uploadDetached(QPointer<ReserveService> service, QString type)
{
    if (service)
        co_await service->uploadReserveLogs(type);
}

} // namespace

ReserveService::Batch::Batch(ReserveService *service) : m_service(service) { ++m_service->m_batchDepth; }

ReserveService::Batch::~Batch()
{
    if (--m_service->m_batchDepth == 0)
        m_service->settle();
}

ReserveService::ReserveService(QObject *parent)
    : ReserveService(PusherClient::Options::fromBuildConfig(), {}, parent)
{
}

ReserveService::ReserveService(PusherClient::Options realtime, Clock clock, QObject *parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    m_date = now().addSecs(86400);
    // The channel is public: the client needs the key only, never a signing secret.
    m_pusher = new PusherClient(std::move(realtime), this);
    connect(m_pusher, &PusherClient::connectionStateChanged, this, &ReserveService::handleConnectionStateChange);
    connect(m_pusher, &PusherClient::subscribed, this, &ReserveService::handleSubscribed);
    connect(m_pusher, &PusherClient::errorReceived, this, &ReserveService::handleReceivedError);
    connect(m_pusher, &PusherClient::debugMessage, this, &ReserveService::handleDebugMessage);
    connect(m_pusher, &PusherClient::fellBehind, this, &ReserveService::handleFellBehind);
    connect(m_pusher, &PusherClient::closedOnError, this, &ReserveService::handleClosedOnError);
}

ReserveService::~ReserveService()
{
    // Quietly: nothing should reach a model that is going away.
    m_pusher->disconnect(this);
    m_pusher->disconnectFromRelay();
    delete m_pusher;
}

// ---- change announcement

void ReserveService::touch(Field which)
{
    m_changed.set(which);
    if (m_batchDepth == 0)
        settle();
}

void ReserveService::settle()
{
    if (m_deferAnnouncements)
        announceAtTurnEnd();
    else
        flush();
}

void ReserveService::announce(Field which)
{
    switch (which) {
    case ReserveDataField: Q_EMIT reserveDataChanged(); break;
    case ReservedCountField: Q_EMIT reservedCountChanged(); break;
    case AreaDataField: Q_EMIT areaDataChanged(); break;
    case DateField: Q_EMIT dateChanged(); break;
    case IsReservingField: Q_EMIT isReservingChanged(); break;
    case IsLoadingField: Q_EMIT isLoadingChanged(); break;
    case MessageField: Q_EMIT messageChanged(); break;
    case ReserveStateField: Q_EMIT reserveStateChanged(); break;
    case ClientStateField: Q_EMIT clientStateChanged(); break;
    case LeftTimeField: Q_EMIT leftTimeChanged(); break;
    case LogsField: Q_EMIT logsChanged(); break;
    case LockedField: Q_EMIT lockedChanged(); break;
    case ChangeStreakField: Q_EMIT changeStreakChanged(); break;
    case ChangeStreakLimitField: Q_EMIT changeStreakLimitChanged(); break;
    case ReservedSeatField: Q_EMIT reservedSeatChanged(); break;
    case SelectedRoomField: Q_EMIT selectedRoomChanged(); break;
    case SelectedAreaField: Q_EMIT selectedAreaChanged(); break;
    case SelectedSeatField: Q_EMIT selectedSeatChanged(); break;
    case HasVersionConflictField: Q_EMIT hasVersionConflictChanged(); break;
    case HasFatalVersionConflictField: Q_EMIT hasFatalVersionConflictChanged(); break;
    case IsReserveFailedField: Q_EMIT isReserveFailedChanged(); break;
    case ErrorMessageField: Q_EMIT errorMessageChanged(); break;
    case IsReserveSuccessedField: Q_EMIT isReserveSuccessedChanged(); break;
    case SuccessMessageField: Q_EMIT successMessageChanged(); break;
    case OffsetField: Q_EMIT offsetChanged(); break;
    case InPenaltyField: Q_EMIT inPenaltyChanged(); break;
    case IsActivatedDeviceField: Q_EMIT isActivatedDeviceChanged(); break;
    case ConnectionStateField: Q_EMIT connectionStateChanged(); break;
    case SelectedDateField: Q_EMIT selectedDateChanged(); break;
    case ForceDisconnectedField: Q_EMIT forceDisconnectedChanged(); break;
    case HadErrorField: Q_EMIT hadErrorChanged(); break;
    case ShowMessageField: Q_EMIT showMessageChanged(); break;
    case LastMessageField: Q_EMIT lastMessageChanged(); break;
    case OnlineCountField: Q_EMIT onlineCountChanged(); break;
    case HasSnapshotField: Q_EMIT hasSnapshotChanged(); break;
    case SnapshotFailedField: Q_EMIT snapshotFailedChanged(); break;
    case FieldCount: break;
    }
}

void ReserveService::flush()
{
    QPointer<ReserveService> self(this);
    // A receiver may change the model again; its changes are announced after these, in the next round.
    while (self && (m_changed.any() || !m_changedSeats.isEmpty())) {
        syncAreas();
        const auto changed = std::exchange(m_changed, {});
        const QStringList seats = std::exchange(m_changedSeats, {});
        if (!m_changedSeatSet.isEmpty()) {
            m_changedSeatSetSize = m_changedSeatSet.size();
            m_changedSeatSet.clear();
        }
        m_changedSeatsIndexed = 0;
        ++m_batchDepth;
        for (const QString &seat : seats) {
            Q_EMIT seatChanged(seat);
            if (!self)
                return;
        }
        for (int i = 0; i < FieldCount; ++i) {
            if (!changed.test(i))
                continue;
            announce(Field(i));
            if (!self)
                return;
        }
        --m_batchDepth;
    }
}

// ---- setters of the screens

void ReserveService::setDate(const QDateTime &date)
{
    Batch batch(this);
    moveToDay(date);
}

void ReserveService::moveToDay(const QDateTime &day)
{
    if (::dayKey(day) != ::dayKey(m_date))
        beginVisit();
    write(m_date, day, DateField);
}

void ReserveService::beginVisit()
{
    ++m_visit;
    // A result still held up, or a request still running, is the day's that was left: the day shown now
    // starts with neither, and the hold timer of the old result no longer applies.
    ++m_resultGeneration;
    write(m_isReserving, false, IsReservingField);
    write(m_isReserveSuccessed, false, IsReserveSuccessedField);
    write(m_isReserveFailed, false, IsReserveFailedField);
    // Nothing shown of the new day has come from the service yet.
    write(m_hasSnapshot, false, HasSnapshotField);
    write(m_snapshotFailed, false, SnapshotFailedField);
}

void ReserveService::setIsReserving(bool reserving)
{
    Batch batch(this);
    write(m_isReserving, reserving, IsReservingField);
}

void ReserveService::setIsLoading(bool loading)
{
    Batch batch(this);
    write(m_isLoading, loading, IsLoadingField);
}

void ReserveService::setReserveState(ReserveState state)
{
    Batch batch(this);
    write(m_reserveState, state, ReserveStateField);
}

void ReserveService::setSelectedRoom(const QString &room)
{
    Batch batch(this);
    write(m_selectedRoom, room, SelectedRoomField);
}

void ReserveService::setSelectedArea(const std::optional<QString> &area)
{
    Batch batch(this);
    write(m_selectedArea, area, SelectedAreaField);
}

void ReserveService::setSelectedSeat(const std::optional<QString> &seat)
{
    Batch batch(this);
    write(m_selectedSeat, seat, SelectedSeatField);
}

void ReserveService::setIsReserveFailed(bool failed)
{
    Batch batch(this);
    write(m_isReserveFailed, failed, IsReserveFailedField);
}

void ReserveService::setErrorMessage(const std::optional<QString> &text)
{
    Batch batch(this);
    write(m_errorMessage, text, ErrorMessageField);
}

void ReserveService::setIsReserveSuccessed(bool succeeded)
{
    Batch batch(this);
    write(m_isReserveSuccessed, succeeded, IsReserveSuccessedField);
}

void ReserveService::setHasFatalVersionConflict(bool conflict)
{
    Batch batch(this);
    write(m_hasFatalVersionConflict, conflict, HasFatalVersionConflictField);
}

void ReserveService::setLeftTime(double seconds)
{
    Batch batch(this);
    write(m_leftTime, seconds, LeftTimeField);
}

void ReserveService::after(std::chrono::milliseconds delay, QObject *context, std::function<void()> work) const
{
    if (m_scheduler) {
        m_scheduler(delay, context, std::move(work));
        return;
    }
    QTimer::singleShot(delay, context, std::move(work));
}

void ReserveService::setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }

void ReserveService::holdResult()
{
    // Cleared here, where the flag is raised, so a result that arrives while no seat map is shown still
    // falls and the map is usable when it comes back. A newer request's result is not cut short.
    const quint64 generation = ++m_resultGeneration;
    after(resultHold, this, [this, generation] {
        if (generation != m_resultGeneration)
            return;
        Batch batch(this);
        write(m_isReserveSuccessed, false, IsReserveSuccessedField);
        write(m_isReserveFailed, false, IsReserveFailedField);
    });
}

void ReserveService::setSuccessMessage(const std::optional<QString> &text)
{
    Batch batch(this);
    write(m_successMessage, text, SuccessMessageField);
}

void ReserveService::setOffset(qint64 milliseconds)
{
    Batch batch(this);
    write(m_offset, milliseconds, OffsetField);
}

void ReserveService::setInPenalty(bool inPenalty)
{
    Batch batch(this);
    write(m_inPenalty, inPenalty, InPenaltyField);
}

void ReserveService::setPenaltyPatience(qint64 patience) { m_penaltyPatience = patience; }

void ReserveService::setSelectedDate(const std::optional<QString> &dayKey)
{
    Batch batch(this);
    write(m_selectedDate, dayKey, SelectedDateField);
}

void ReserveService::setForceDisconnected(bool forced)
{
    Batch batch(this);
    write(m_forceDisconnected, forced, ForceDisconnectedField);
}

void ReserveService::setHadError(bool hadError)
{
    Batch batch(this);
    write(m_hadError, hadError, HadErrorField);
}

void ReserveService::setShowMessage(bool show)
{
    Batch batch(this);
    write(m_showMessage, show, ShowMessageField);
}

// ---- helpers

std::optional<MinimalUser> ReserveService::occupant(const QString &seatId) const
{
    const auto it = m_reserveData.constFind(seatId);
    if (it == m_reserveData.cend())
        return std::nullopt;
    return *it;
}

void ReserveService::appendLog(const QString &message, ReserveLog::Color color)
{
    keepLogLine(makeReserveLog(now(), message, color));
}

void ReserveService::appendLog(std::initializer_list<QStringView> pieces, ReserveLog::Color color)
{
    keepLogLine(makeReserveLog(now(), pieces, color));
}

void ReserveService::keepLogLine(ReserveLog line)
{
    if (m_logs.size() >= MaxLogLines) {
        m_logs.removeFirst();
        ++m_droppedLogLines;
    }
    m_logs.append(std::move(line));
    touch(LogsField);
}

bool ReserveService::takeSeat(const QString &seatId, const MinimalUser &user)
{
    // One lookup finds the seat and, when it is free, makes its entry: a seat's text key is hashed once.
    const qsizetype before = m_reserveData.size();
    MinimalUser &held = m_reserveData[seatId];
    const bool wasHeld = m_reserveData.size() == before;
    if (wasHeld && held == user)
        return true;
    held = user;
    markSeatChanged(seatId);
    touch(ReserveDataField);
    return wasHeld;
}

void ReserveService::markSeatChanged(const QString &seatId)
{
    // An update changes one or two seats: a short list is searched as it is, without a set to keep.
    constexpr qsizetype ShortList = 16;
    if (m_changedSeats.size() < ShortList && m_changedSeatSet.isEmpty()) {
        if (!m_changedSeats.contains(seatId))
            m_changedSeats.append(seatId);
        return;
    }
    // Seats listed in bulk are entered into the set only once a single seat might repeat one of them. The
    // set starts as large as the last one grew, so a burst's turns don't rehash their seats as it grows.
    if (m_changedSeatSet.isEmpty())
        m_changedSeatSet.reserve(std::max(m_changedSeats.size() + 1, m_changedSeatSetSize));
    for (; m_changedSeatsIndexed < m_changedSeats.size(); ++m_changedSeatsIndexed)
        m_changedSeatSet.insert(m_changedSeats.at(m_changedSeatsIndexed));
    if (!m_changedSeatSet.insert(seatId))
        return;
    m_changedSeats.append(seatId);
    ++m_changedSeatsIndexed;
}

void ReserveService::replaceSeats(const QHash<QString, MinimalUser> &seats)
{
    // Announce only the seats whose occupant differs, so a grid redraws what changed: those freed first,
    // then those taken or replaced. The map itself is taken over whole rather than seat by seat.
    QStringList changed;
    changed.reserve(seats.size());
    for (auto it = m_reserveData.cbegin(); it != m_reserveData.cend(); ++it) {
        if (!seats.contains(it.key()))
            changed.append(it.key());
    }
    for (auto it = seats.cbegin(); it != seats.cend(); ++it) {
        const auto held = m_reserveData.constFind(it.key());
        if (held == m_reserveData.cend() || !(*held == it.value()))
            changed.append(it.key());
    }
    if (changed.isEmpty())
        return;
    m_reserveData = seats;
    if (m_changedSeats.isEmpty()) {
        // Keys of two maps, each seat once: the list needs no set to stay free of repeats.
        m_changedSeats = std::move(changed);
    } else {
        for (const QString &seat : std::as_const(changed))
            markSeatChanged(seat);
    }
    touch(ReserveDataField);
}

void ReserveService::adjustArea(const QString &seatId, qint64 delta)
{
    const QStringView area = QStringView(seatId).left(2);
    // The area's count is kept aside, found by a number, until the map is read or announced: its text
    // is looked up once per area and turn rather than once per event.
    // At most two UTF-16 units, with their count: a number no other area id makes.
    const quint64 first = area.size() > 0 ? area[0].unicode() : 0;
    const quint64 second = area.size() > 1 ? area[1].unicode() : 0;
    const quint64 code = quint64(area.size()) << 32 | first << 16 | second;
    auto pending = m_pendingAreas.find(code);
    if (pending == m_pendingAreas.end()) {
        QString id = area.toString();
        // An area without an entry counts from 0, so a contradicted cancellation may leave -1.
        const qint64 count = m_areaData.value(id);
        pending = m_pendingAreas.insert(code, AreaCount{std::move(id), count});
    }
    pending->count = CheckedNumber::add(pending->count, delta);
    touch(AreaDataField);
}

void ReserveService::writeBackAreas() const
{
    for (auto it = m_pendingAreas.cbegin(); it != m_pendingAreas.cend(); ++it)
        m_areaData.insert(it->area, it->count);
    m_pendingAreas.clear();
}

void ReserveService::enqueue(const ReserveUpdate &update)
{
    if (m_reserveUpdateQueue.size() >= MaxQueuedUpdates) {
        dropQueue(); // this update with them: the day read afresh holds it
        return;
    }
    const auto after = std::upper_bound(m_reserveUpdateQueue.begin(), m_reserveUpdateQueue.end(), update.version,
                                        [](qint64 version, const ReserveUpdate &u) { return version < u.version; });
    m_reserveUpdateQueue.insert(after, update);
}

void ReserveService::dropQueue()
{
    const qsizetype dropped = m_reserveUpdateQueue.size() + 1;
    m_reserveUpdateQueue.clear();
    qWarning().noquote() << QStringLiteral("zarnapp: %1 seat updates waited for a missing version or for the "
                                           "day's data; dropped them and reading the day afresh")
                                .arg(dropped);
    appendLog(QStringLiteral("대기 중인 업데이트가 너무 많아 %1개를 버리고 데이터를 다시 불러옵니다.").arg(dropped),
              Color::yellow);
    if (m_clientState == ClientState::fetching) {
        m_fetchAgain = true;
        return;
    }
    // On a later turn: the caller may be walking the queue.
    QMetaObject::invokeMethod(this, [self = QPointer<ReserveService>(this)] { fetchDetached(self); },
                              Qt::QueuedConnection);
}

// ---- version-ordered updates

void ReserveService::receiveReserveUpdate(const ReserveUpdate &update)
{
    Batch batch(this);
    const qint64 n = update.version;
    if (m_clientState != ClientState::done) {
        appendLog(QStringLiteral("경고: 데이터를 불러오는 중 업데이트를 수신했습니다. (버전 %1)").arg(n), Color::yellow);
        enqueue(update);
        return;
    }
    if (n != 0 && m_version >= n) {
        appendLog(QStringLiteral("경고: 현재 버전보다 낮은 버전의 업데이트를 수신했습니다. 무시합니다. (버전 %1)").arg(n),
                  Color::yellow);
        return;
    }
    if (n <= CheckedNumber::add(m_version, 1)) {
        applyReserveUpdate(update);
        // Version 0 is applied too and restarts the count.
        m_version = n;
        if (!m_reserveUpdateQueue.isEmpty() && m_reserveUpdateQueue.constFirst().version <= CheckedNumber::add(n, 1))
            processPendingUpdates();
        return;
    }
    appendLog(QStringLiteral("경고: 버전 누락이 발생했습니다. (현재 버전: %1, 수신한 버전: %2)").arg(m_version).arg(n),
              Color::yellow);
    write(m_hasVersionConflict, true, HasVersionConflictField);
    enqueue(update);
}

void ReserveService::applyReserveUpdate(const ReserveUpdate &update)
{
    if (!update.from && !update.to)
        return;
    Batch batch(this);
    const MinimalUser &user = update.user;
    const QString &name = user.name;
    const VersionSuffix version(update.version);

    if (update.to) {
        const QString &to = *update.to;
        if (takeSeat(to, user)) {
            appendLog(QStringLiteral("오류: 데이터 충돌이 발생했습니다. (") + to + subject(to) +
                          QStringLiteral(" 비어 있어야 하지만 그렇지 않습니다)"),
                      Color::red);
            write(m_hasFatalVersionConflict, true, HasFatalVersionConflictField);
        }
        adjustArea(to, 1);
    }
    if (m_userStudentId && *m_userStudentId == user.studentId)
        write(m_reservedSeat, update.to, ReservedSeatField);

    if (!update.from) {
        appendLog({name, subject(name), u" ", *update.to, direction(*update.to), u" 신청했습니다.", version.view()},
                  Color::white);
        write(m_reservedCount, CheckedNumber::add(m_reservedCount, 1), ReservedCountField);
        return;
    }

    const QString &from = *update.from;
    // Found once: checked against the student, then freed.
    const auto held = m_reserveData.find(from);
    if (held == m_reserveData.end() || held->studentId != user.studentId) {
        appendLog(QStringLiteral("오류: 데이터 충돌이 발생했습니다. (변경된 학생과 ") + from +
                      QStringLiteral("의 학생이 일치하지 않습니다)"),
                  Color::red);
        write(m_hasFatalVersionConflict, true, HasFatalVersionConflictField);
    }
    // A change onto the same seat would otherwise free the seat it just took.
    if (held != m_reserveData.end() && from != update.to.value_or(QString())) {
        m_reserveData.erase(held);
        markSeatChanged(from);
        touch(ReserveDataField);
    }
    adjustArea(from, -1);
    if (update.to) {
        appendLog({name, subject(name), u" ", from, u"에서 ", *update.to, direction(*update.to), u" 변경했습니다.",
                   version.view()},
                  Color::white);
    } else {
        appendLog({name, subject(name), u" ", from, u" 신청을 취소했습니다.", version.view()}, Color::white);
        write(m_reservedCount, CheckedNumber::subtract(m_reservedCount, 1), ReservedCountField);
    }
}

void ReserveService::processPendingUpdates()
{
    Batch batch(this);
    auto notNewer = [](qint64 v) { return [v](const ReserveUpdate &u) { return u.version <= v; }; };
    m_reserveUpdateQueue.removeIf(notNewer(m_version));
    if (m_reserveUpdateQueue.isEmpty())
        return;
    appendLog(QStringLiteral("대기 중인 업데이트 처리 중..."), Color::yellow);

    qint64 v = m_version;
    // Applying never touches the queue, so walking it by index is safe.
    for (qsizetype i = 0; i < m_reserveUpdateQueue.size(); ++i) {
        const ReserveUpdate update = m_reserveUpdateQueue.at(i);
        if (update.version <= v)
            continue; // a second update of a version already applied
        if (update.version > CheckedNumber::add(v, 1))
            break;
        applyReserveUpdate(update);
        v = update.version;
    }
    m_version = v;
    m_reserveUpdateQueue.removeIf(notNewer(v));

    if (!m_reserveUpdateQueue.isEmpty()) {
        appendLog(QStringLiteral("대기 중인 업데이트가 %1개 남았습니다.").arg(m_reserveUpdateQueue.size()), Color::yellow);
        return;
    }
    appendLog(QStringLiteral("대기 중인 업데이트를 모두 처리했습니다."), Color::white);
    write(m_hasVersionConflict, false, HasVersionConflictField);
}

// ---- snapshot

QCoro::Task<void> ReserveService::fetchReserveData(std::optional<QDateTime> date)
{
    qCDebug(lcReserve) << "load";
    if (m_clientState == ClientState::fetching)
        co_return;

    QPointer<ReserveService> self(this);
    const quint64 generation = ++m_fetchGeneration;
    QDateTime day;
    {
        Batch batch(this);
        m_fetchOrigin = FetchOrigin{m_clientState, dayKey(m_date), m_reserveUpdateQueue, m_hasVersionConflict,
                                    m_hasFatalVersionConflict};
        write(m_clientState, ClientState::fetching, ClientStateField);
        if (date)
            moveToDay(*date);
        day = m_date;
        write(m_snapshotFailed, false, SnapshotFailedField);
        // From here until the snapshot is in place every update waits in the queue.
        write(m_hasVersionConflict, false, HasVersionConflictField);
        write(m_hasFatalVersionConflict, false, HasFatalVersionConflictField);
        m_reserveUpdateQueue.clear();
    }
    if (!self)
        co_return;

    ReserveDataResponse snapshot;
    std::exception_ptr failure;
    try {
        snapshot = co_await ZARNClient::getReservationData(day);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            fetchFailed(generation, dayKey(day), failure);
        std::rethrow_exception(failure);
    }
    if (!self)
        co_return;

    // Applied on a later turn, in one go: the caller's wait ends before the snapshot is in place.
    QMetaObject::invokeMethod(
        this,
        [this, generation, key = dayKey(day), snapshot = std::move(snapshot), arrivedAt = now()] {
            finishFetch(generation, key, snapshot, arrivedAt);
        },
        Qt::QueuedConnection);
}

void ReserveService::finishFetch(quint64 generation, const QString &dayKey, const ReserveDataResponse &snapshot,
                                 const QDateTime &arrivedAt)
{
    // A snapshot answers its own fetch only: one a newer fetch or a reset replaced is stale.
    if (generation != m_fetchGeneration) {
        qCDebug(lcReserve) << "dropped the snapshot of a replaced fetch for" << dayKey;
        return;
    }
    if (dayKey != ::dayKey(m_date)) {
        qCDebug(lcReserve) << "dropped the snapshot of" << dayKey << "for another day is shown now";
        Batch batch(this);
        abandonFetch();
        return;
    }
    applyFetchResult(snapshot, arrivedAt);
}

void ReserveService::fetchFailed(quint64 generation, const QString &dayKey, std::exception_ptr error)
{
    // A replaced fetch has nothing left to undo. The failure of the current one is always told and ends
    // the loading, also when the realtime connection moved the state on while the request was out.
    if (generation != m_fetchGeneration)
        return;
    Batch batch(this);
    abandonFetch();
    write(m_isLoading, false, IsLoadingField);
    // For the same day, what waited before the fetch waits again, ahead of what came in meanwhile.
    if (dayKey == m_fetchOrigin.dayKey) {
        const QList<ReserveUpdate> arrived = std::exchange(m_reserveUpdateQueue, m_fetchOrigin.queue);
        for (const ReserveUpdate &update : arrived)
            enqueue(update);
        write(m_hasVersionConflict, m_fetchOrigin.hasVersionConflict, HasVersionConflictField);
        write(m_hasFatalVersionConflict, m_fetchOrigin.hasFatalVersionConflict, HasFatalVersionConflictField);
    }
    // What was dropped meanwhile is missing from the map until the day is read again.
    if (std::exchange(m_fetchAgain, false))
        write(m_hasVersionConflict, true, HasVersionConflictField);
    appendLog(QStringLiteral("데이터 불러오기 실패: ") + describe(error), Color::red);
    if (dayKey == ::dayKey(m_date))
        write(m_snapshotFailed, !m_hasSnapshot, SnapshotFailedField);
    // Back on the old snapshot, updates that came in meanwhile apply as they would have.
    if (m_clientState == ClientState::done && !m_reserveUpdateQueue.isEmpty()) {
        if (m_reserveUpdateQueue.constFirst().version <= CheckedNumber::add(m_version, 1))
            processPendingUpdates();
        if (!m_reserveUpdateQueue.isEmpty())
            write(m_hasVersionConflict, true, HasVersionConflictField);
    }
}

void ReserveService::abandonFetch()
{
    if (m_clientState == ClientState::fetching)
        write(m_clientState, m_fetchOrigin.clientState, ClientStateField);
}

void ReserveService::applyFetchResult(const ReserveDataResponse &snapshot, const QDateTime &arrivedAt)
{
    Batch batch(this);
    replaceSeats(snapshot.data);
    write(m_reservedCount, qint64(snapshot.data.size()), ReservedCountField);
    syncAreas();
    write(m_areaData, snapshot.areaData, AreaDataField);
    write(m_message, snapshot.message, MessageField);
    write(m_changeStreak, snapshot.changeStreak, ChangeStreakField);
    write(m_changeStreakLimit, snapshot.changeStreakLimit, ChangeStreakLimitField);
    write(m_locked, snapshot.locked, LockedField);
    write(m_reservedSeat, snapshot.reservedSeat, ReservedSeatField);
    m_userStudentId = snapshot.userStudentId;
    m_startTime = snapshot.startTime;
    m_endTime = snapshot.endTime;

    // The window is placed by the local clock; only the countdown corrects by the offset.
    ReserveState state = ReserveState::none;
    if (snapshot.available) {
        if (arrivedAt < snapshot.startTime)
            state = ReserveState::waiting;
        else if (arrivedAt < snapshot.endTime)
            state = ReserveState::started;
        else
            state = ReserveState::ended;
    }
    write(m_reserveState, state, ReserveStateField);
    updateLeftTime();

    m_version = snapshot.version;
    processPendingUpdates();
    write(m_isLoading, false, IsLoadingField);
    write(m_clientState, ClientState::done, ClientStateField);
    write(m_hasSnapshot, true, HasSnapshotField);
    write(m_snapshotFailed, false, SnapshotFailedField);
    appendLog(QStringLiteral("데이터 불러오기 성공"), Color::white);
    write(m_isActivatedDevice, snapshot.isActivatedDevice, IsActivatedDeviceField);
    if (std::exchange(m_fetchAgain, false))
        QMetaObject::invokeMethod(this, [self = QPointer<ReserveService>(this)] { fetchDetached(self); },
                                  Qt::QueuedConnection);
}

void ReserveService::updateLeftTime()
{
    std::optional<QDateTime> target;
    if (m_reserveState == ReserveState::waiting)
        target = m_startTime;
    else if (m_reserveState == ReserveState::started)
        target = m_endTime;
    if (!target)
        return;
    const qint64 ms = CheckedNumber::subtract(target->toMSecsSinceEpoch(),
                                              CheckedNumber::add(now().toMSecsSinceEpoch(), m_offset));
    Batch batch(this);
    write(m_leftTime, double(ms) / 1000.0, LeftTimeField);
}

void ReserveService::reset()
{
    Batch batch(this);
    // Whatever snapshot or request answer is still on its way belongs to the day being cleared.
    ++m_fetchGeneration;
    beginVisit();
    abandonFetch();
    replaceSeats({});
    syncAreas();
    write(m_areaData, {}, AreaDataField);
    write(m_date, now(), DateField);
    write(m_isLoading, false, IsLoadingField);
    write(m_hasVersionConflict, false, HasVersionConflictField);
    m_reserveUpdateQueue.clear();
    m_fetchAgain = false;
    write(m_hasFatalVersionConflict, false, HasFatalVersionConflictField);
    write(m_reserveState, ReserveState::none, ReserveStateField);
    write(m_leftTime, 0.0, LeftTimeField);
    m_version = 0;
    write(m_locked, false, LockedField);
    write(m_changeStreak, qint64(0), ChangeStreakField);
    write(m_selectedRoom, QStringLiteral("a"), SelectedRoomField);
    write(m_selectedArea, {}, SelectedAreaField);
    write(m_reservedSeat, {}, ReservedSeatField);
    write(m_selectedDate, {}, SelectedDateField);
    write(m_offset, qint64(0), OffsetField);
    write(m_isActivatedDevice, true, IsActivatedDeviceField);
}

// ---- own requests

QCoro::Task<std::pair<bool, qint64>> ReserveService::reserve(std::optional<QString> seat)
{
    qCDebug(lcReserve) << "sent";
    QPointer<ReserveService> self(this);
    const QDateTime day = m_date;
    const quint64 visit = m_visit;
    std::pair<bool, qint64> answer;
    try {
        answer = co_await ZARNClient::postReservation(day, seat);
    } catch (...) {
        if (self && visit == m_visit) {
            Batch batch(this);
            write(m_isReserveFailed, true, IsReserveFailedField);
            write(m_isReserving, false, IsReservingField);
            holdResult();
        }
        throw;
    }
    if (self && visit == m_visit) {
        Batch batch(this);
        write(m_isReserveSuccessed, true, IsReserveSuccessedField);
        write(m_isReserving, false, IsReservingField);
        write(m_changeStreak, answer.second, ChangeStreakField);
        holdResult();
    }
    co_return answer;
}

QCoro::Task<void> ReserveService::uploadReserveLogs(QString type)
{
    QPointer<ReserveService> self(this);
    QJsonObject body;
    {
        Batch batch(this);
        // Logged first: the line is part of what is sent.
        appendLog(QStringLiteral("로그 전송중..."), Color::white);
        QJsonObject seats;
        for (auto it = m_reserveData.cbegin(); it != m_reserveData.cend(); ++it)
            seats.insert(it.key(), it.value().name);
        QJsonArray lines;
        for (const ReserveLog &line : std::as_const(m_logs))
            lines.append(line.text);
        body = QJsonObject{
            {QStringLiteral("type"), type},
            {QStringLiteral("date_report"), formatISODate(now())},
            {QStringLiteral("total_data"), seats},
            // The service keys uploads by this device name; it is sent as the service knows it.
            {QStringLiteral("entries"),
             QJsonObject{{QStringLiteral("device"), QStringLiteral("apple")},
                         {QStringLiteral("version"), m_version},
                         {QStringLiteral("logs"), lines}}},
        };
    }
    bool sent = false;
    try {
        co_await ZARNClient::sendRequestWithBody(QStringLiteral("PUT"), QStringLiteral("analytics/reservelogs"), body,
                                                 false);
        sent = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    Batch batch(this);
    if (sent)
        appendLog(QStringLiteral("로그를 서버에 전송했습니다."), Color::white);
    else
        appendLog(QStringLiteral("로그 전송에 실패했습니다."), Color::red);
}

// ---- realtime channel

void ReserveService::connectRealtime()
{
    // Queued with this as context: it does nothing once the model is gone.
    QMetaObject::invokeMethod(this, [this] { m_pusher->connectToRelay(); }, Qt::QueuedConnection);
}

void ReserveService::connectReserveChannel()
{
    Batch batch(this);
    if (m_channel)
        leaveReserveChannel();
    write(m_clientState, ClientState::connecting, ClientStateField);
    m_pusher->subscribe(ReserveChannel);
    m_channel = ReserveChannel;
    bindReserveEvents(ReserveChannel);
}

void ReserveService::leaveReserveChannel()
{
    Batch batch(this);
    m_pusher->unsubscribeAll();
    if (m_channel)
        m_pusher->unbindChannel(*m_channel);
    m_channel.reset();
    write(m_clientState, ClientState::initializing, ClientStateField);
}

void ReserveService::disconnectReserveChannel()
{
    Batch batch(this);
    if (m_connectionState == QStringLiteral("connected"))
        appendLog(QStringLiteral("실시간 서비스 연결이 해제되었습니다."), Color::white);
    m_pusher->disconnectFromRelay();
    m_pusher->unsubscribeAll();
    m_pusher->unbindAll();
    write(m_clientState, ClientState::initializing, ClientStateField);
}

void ReserveService::bindReserveEvents(const QString &channel)
{
    QPointer<ReserveService> self(this);
    m_pusher->bind(channel, QStringLiteral("reserve-event"), [self](const PusherEvent &event) {
        if (self)
            self->handleReserveEvent(event.data);
    });
    m_pusher->bind(channel, QStringLiteral("disconnect-event"), [self](const PusherEvent &) {
        if (self)
            self->handleDisconnectEvent();
    });
    m_pusher->bind(channel, QStringLiteral("message-event"), [self](const PusherEvent &event) {
        if (self)
            self->handleMessageEvent(event.data);
    });
    m_pusher->bind(channel, QStringLiteral("activation-event"), [self](const PusherEvent &event) {
        if (self)
            self->handleActivationEvent(event.data);
    });
    m_pusher->setSubscriptionCountCallback(channel, [self](int count) {
        if (self)
            self->handleSubscriptionCount(count);
    });
}

void ReserveService::announceAtTurnEnd()
{
    if (m_turnEndPending)
        return;
    m_turnEndPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_turnEndPending = false;
            if (m_batchDepth == 0)
                flush();
        },
        Qt::QueuedConnection);
}

void ReserveService::handleReserveEvent(const std::optional<QString> &data)
{
    if (!data)
        return;
    // A burst's events arrive together, many in one turn of the event loop: what they change is
    // announced once, when the turn's events have been handled (each field once, each changed seat once),
    // not once per event. Any other operation announces them with its own changes, in field order.
    const QScopedValueRollback<bool> deferred(m_deferAnnouncements, true);
    // Each member is looked up in the object itself, by a Latin-1 name (compared with the parsed keys as
    // they are kept): a burst reads thousands of events.
    const QJsonObject json = parseData(*data).toObject();
    const QString date = JsonRead::text(json.value(QLatin1StringView("date")));
    const QString type = JsonRead::text(json.value(QLatin1StringView("type")));
    if (!m_selectedDate || *m_selectedDate != date)
        return;
    const MinimalUser user = MinimalUser::fromJson(json.value(QLatin1StringView("user")));
    const QJsonValue seatValue = json.value(QLatin1StringView("seat"));

    if (type == QStringLiteral("fail")) {
        const QString seat = JsonRead::text(seatValue);
        // The student's own failed attempt: the service wants this client's view of it.
        const bool own = m_userStudentId && *m_userStudentId == user.studentId;
        QPointer<ReserveService> self(this);
        {
            Batch batch(this);
            appendLog(user.name + subject(user.name) + QLatin1Char(' ') + seat + direction(seat) +
                          QStringLiteral(" 신청하지 못했습니다."),
                      Color::red);
        }
        if (own && self)
            uploadDetached(self, QStringLiteral("fail"));
        return;
    }

    ReserveUpdate update{JsonRead::integer(json.value(QLatin1StringView("version"))), user, std::nullopt, std::nullopt};
    if (type == QStringLiteral("change")) {
        update.from = JsonRead::text(JsonRead::at(seatValue, {u"from"}));
        update.to = JsonRead::text(JsonRead::at(seatValue, {u"to"}));
    } else if (type == QStringLiteral("cancel")) {
        update.from = JsonRead::text(seatValue);
    } else {
        update.to = JsonRead::text(seatValue);
    }
    // Without its seat ids the event cannot touch the map; it still takes its place in the sequence.
    if ((update.from && update.from->isEmpty()) || (update.to && update.to->isEmpty())) {
        {
            Batch batch(this);
            appendLog({u"경고: 좌석 정보가 없는 업데이트를 무시했습니다.", VersionSuffix(update.version).view()},
                      Color::yellow);
        }
        update.from.reset();
        update.to.reset();
    }
    receiveReserveUpdate(update);
}

void ReserveService::handleDisconnectEvent()
{
    Batch batch(this);
    disconnectReserveChannel();
    write(m_reserveState, ReserveState::none, ReserveStateField);
    write(m_forceDisconnected, true, ForceDisconnectedField);
}

void ReserveService::handleMessageEvent(const std::optional<QString> &data)
{
    if (!data)
        return;
    const QString message = JsonRead::text(JsonRead::at(parseData(*data), {u"message"}));
    Batch batch(this);
    appendLog(QStringLiteral("서버 공지: ") + message, Color::blue);
    write(m_lastMessage, message, LastMessageField);
    write(m_showMessage, true, ShowMessageField);
}

void ReserveService::handleActivationEvent(const std::optional<QString> &data)
{
    if (!data)
        return;
    const QJsonValue json = parseData(*data);
    if (JsonRead::optText(JsonRead::at(json, {u"studentId"})) != m_userStudentId)
        return;
    const QString ownDevice = Settings::deviceId.stored().value_or(QString());
    Batch batch(this);
    if (JsonRead::optText(JsonRead::at(json, {u"deviceId"})) == ownDevice) {
        write(m_isActivatedDevice, true, IsActivatedDeviceField);
        return;
    }
    write(m_isActivatedDevice, false, IsActivatedDeviceField);
    appendLog(QStringLiteral("다른 기기에서 로그인되었습니다."), Color::yellow);
}

void ReserveService::handleSubscriptionCount(qint64 count)
{
    Batch batch(this);
    write(m_onlineCount, count, OnlineCountField);
}

void ReserveService::handleConnectionStateChange(const QString &previous, const QString &current)
{
    Q_UNUSED(previous)
    Batch batch(this);
    write(m_connectionState, current, ConnectionStateField);
    qCDebug(lcReserve).noquote() << forConsole(current);
    if (current == QStringLiteral("disconnected")) {
        appendLog(QStringLiteral("오프라인"), Color::red);
        write(m_clientState, ClientState::offline, ClientStateField);
    } else if (current == QStringLiteral("connecting") || current == QStringLiteral("reconnecting")) {
        write(m_clientState, ClientState::connecting, ClientStateField);
    }
}

void ReserveService::handleSubscribed(const QString &channel)
{
    qCDebug(lcReserve).noquote() << QStringLiteral("Subscribed to ") + forConsole(channel);
    QPointer<ReserveService> self(this);
    {
        Batch batch(this);
        appendLog(QStringLiteral("채널에 연결됨"), Color::white);
    }
    fetchDetached(self);
}

void ReserveService::handleReceivedError(std::optional<int> code, const QString &message)
{
    const QString text = code ? QStringLiteral("(%1) ").arg(*code) + message : message;
    qCDebug(lcReserve).noquote() << QStringLiteral("Received error: ") + forConsole(text);
    Batch batch(this);
    appendLog(QStringLiteral("오류: ") + text, Color::red);
}

void ReserveService::handleDebugMessage(const QString &message)
{
    qCDebug(lcReserve).noquote() << forConsole(message);
}

void ReserveService::handleFellBehind(qsizetype frames)
{
    qCWarning(lcReserve, "fell behind the realtime channel with %lld events waiting; reconnecting and reloading",
              qint64(frames));
    Batch batch(this);
    appendLog(QStringLiteral("실시간 이벤트가 처리할 수 있는 것보다 빨리 와서 연결을 다시 맺습니다. (대기 %1개)").arg(frames),
              Color::red);
}

void ReserveService::handleClosedOnError(int code, const QString &reason)
{
    qCWarning(lcReserve).noquote() << QStringLiteral("realtime connection ended with code %1: ").arg(code) +
                                          forConsole(reason);
    // The reason stays on the console: it is Qt's English when Qt ended the connection itself, and the
    // relay's text, which could break or reorder the log's lines, when the relay did; the log says it in
    // its own words.
    Batch batch(this);
    appendLog(QStringLiteral("오류: (%1) 실시간 연결이 끊겼습니다.").arg(code), Color::red);
}
