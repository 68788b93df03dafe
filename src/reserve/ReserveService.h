#pragma once

#include "client/MinimalUser.h"
#include "client/ReserveDataResponse.h"
#include "client/ReserveMessage.h"
#include "client/ReserveState.h"
#include "reserve/ClientState.h"
#include "reserve/PusherClient.h"
#include "reserve/ReserveLog.h"
#include "reserve/ReserveUpdate.h"
#include "reserve/SeatIdSet.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <bitset>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

// The study-seat reservation model of one day: the seat map kept current by version-ordered updates from
// the realtime channel, the reservation window, the own seat and requests, and the reservation log.
//
// Lives on the GUI thread; every field is read and written there. Each operation announces its changes
// once it has been applied in full: one NOTIFY signal per changed field (in declaration order), and
// seatChanged() once per seat whose occupant changed, so a seat grid can redraw single cells. The seat
// events of the realtime channel that arrive in one turn of the event loop are announced together, at
// the end of that turn.
//
// Texts that arrive from the channel (names, notices) are kept as they came; views show them as plain text.
class ReserveService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QHash<QString, MinimalUser> reserveData READ reserveData NOTIFY reserveDataChanged)
    Q_PROPERTY(qint64 reservedCount READ reservedCount NOTIFY reservedCountChanged)
    Q_PROPERTY(QHash<QString, qint64> areaData READ areaData NOTIFY areaDataChanged)
    Q_PROPERTY(QDateTime date READ date WRITE setDate NOTIFY dateChanged)
    Q_PROPERTY(bool isReserving READ isReserving WRITE setIsReserving NOTIFY isReservingChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QDateTime> startTime READ startTime)
    Q_PROPERTY(std::optional<QDateTime> endTime READ endTime)
    Q_PROPERTY(std::optional<ReserveMessage> message READ message NOTIFY messageChanged)
    Q_PROPERTY(ReserveState reserveState READ reserveState WRITE setReserveState NOTIFY reserveStateChanged)
    Q_PROPERTY(ClientState clientState READ clientState NOTIFY clientStateChanged)
    Q_PROPERTY(double leftTime READ leftTime NOTIFY leftTimeChanged)
    Q_PROPERTY(qint64 version READ version)
    Q_PROPERTY(QList<ReserveLog> logs READ logs NOTIFY logsChanged)
    Q_PROPERTY(std::optional<QString> userStudentId READ userStudentId)
    Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)
    Q_PROPERTY(qint64 changeStreak READ changeStreak NOTIFY changeStreakChanged)
    Q_PROPERTY(qint64 changeStreakLimit READ changeStreakLimit NOTIFY changeStreakLimitChanged)
    Q_PROPERTY(std::optional<QString> reservedSeat READ reservedSeat NOTIFY reservedSeatChanged)
    Q_PROPERTY(QString selectedRoom READ selectedRoom WRITE setSelectedRoom NOTIFY selectedRoomChanged)
    Q_PROPERTY(std::optional<QString> selectedArea READ selectedArea WRITE setSelectedArea NOTIFY selectedAreaChanged)
    Q_PROPERTY(std::optional<QString> selectedSeat READ selectedSeat WRITE setSelectedSeat NOTIFY selectedSeatChanged)
    Q_PROPERTY(bool hasVersionConflict READ hasVersionConflict NOTIFY hasVersionConflictChanged)
    Q_PROPERTY(bool hasFatalVersionConflict READ hasFatalVersionConflict NOTIFY hasFatalVersionConflictChanged)
    Q_PROPERTY(bool isReserveFailed READ isReserveFailed WRITE setIsReserveFailed NOTIFY isReserveFailedChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isReserveSuccessed READ isReserveSuccessed WRITE setIsReserveSuccessed NOTIFY isReserveSuccessedChanged)
    Q_PROPERTY(std::optional<QString> successMessage READ successMessage WRITE setSuccessMessage NOTIFY successMessageChanged)
    Q_PROPERTY(qint64 offset READ offset WRITE setOffset NOTIFY offsetChanged)
    Q_PROPERTY(bool inPenalty READ inPenalty WRITE setInPenalty NOTIFY inPenaltyChanged)
    Q_PROPERTY(bool isActivatedDevice READ isActivatedDevice NOTIFY isActivatedDeviceChanged)
    Q_PROPERTY(qint64 penaltyPatience READ penaltyPatience WRITE setPenaltyPatience)
    Q_PROPERTY(QList<ReserveUpdate> reserveUpdateQueue READ reserveUpdateQueue)
    Q_PROPERTY(QString connectionState READ connectionState NOTIFY connectionStateChanged)
    Q_PROPERTY(std::optional<QString> selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(bool forceDisconnected READ forceDisconnected WRITE setForceDisconnected NOTIFY forceDisconnectedChanged)
    Q_PROPERTY(bool hadError READ hadError WRITE setHadError NOTIFY hadErrorChanged)
    Q_PROPERTY(bool showMessage READ showMessage WRITE setShowMessage NOTIFY showMessageChanged)
    Q_PROPERTY(QString lastMessage READ lastMessage NOTIFY lastMessageChanged)
    Q_PROPERTY(qint64 onlineCount READ onlineCount NOTIFY onlineCountChanged)
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY hasSnapshotChanged)
    Q_PROPERTY(bool snapshotFailed READ snapshotFailed NOTIFY snapshotFailedChanged)
    Q_PROPERTY(PusherClient *pusher READ pusher CONSTANT)
    Q_PROPERTY(std::optional<QString> channel READ channel)

public:
    // The present moment; injectable so tests can fix it.
    using Clock = std::function<QDateTime()>;
    // Runs `work` on the GUI thread after `delay` unless `context` is gone by then; injectable so tests
    // can move time by hand. The default uses Qt's timers.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, QObject *context, std::function<void()> work)>;

    // How long a request's result (isReserveSuccessed / isReserveFailed) stays up.
    static constexpr std::chrono::milliseconds resultHold{1700};
    // How long a click before the window opens locks requests out.
    static constexpr std::chrono::milliseconds penaltyHold{5000};

    // The realtime client from the installed BuildConfig, the system clock.
    explicit ReserveService(QObject *parent = nullptr);
    explicit ReserveService(PusherClient::Options realtime, Clock clock = {}, QObject *parent = nullptr);
    // Disconnects the realtime client.
    ~ReserveService() override;

    // The model's present moment (the screens' countdown runs on the same clock).
    QDateTime now() const { return m_clock(); }

    // Fields. A seat map entry always holds its occupant: a free seat has no entry.
    const QHash<QString, MinimalUser> &reserveData() const { return m_reserveData; }
    // The occupant of one seat, absent when it is free.
    std::optional<MinimalUser> occupant(const QString &seatId) const;
    qint64 reservedCount() const { return m_reservedCount; }
    // Area id (the first two characters of a seat id) → occupied seats.
    const QHash<QString, qint64> &areaData() const
    {
        syncAreas();
        return m_areaData;
    }
    QDateTime date() const { return m_date; }
    bool isReserving() const { return m_isReserving; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QDateTime> startTime() const { return m_startTime; }
    std::optional<QDateTime> endTime() const { return m_endTime; }
    std::optional<ReserveMessage> message() const { return m_message; }
    ReserveState reserveState() const { return m_reserveState; }
    ClientState clientState() const { return m_clientState; }
    // Seconds from the server-corrected present to the window's next edge, as of the last snapshot.
    double leftTime() const { return m_leftTime; }
    qint64 version() const { return m_version; }
    // The newest MaxLogLines lines, oldest first. Lines are appended at the end; once the log is full
    // each new line drops the oldest, so a long session's log stays the same size.
    const QList<ReserveLog> &logs() const { return m_logs; }
    static constexpr qsizetype MaxLogLines = 10000;
    // How many of the oldest lines have been dropped so far: with logs(), a view can tell the lines
    // that left at the front from those added at the end.
    qint64 droppedLogLines() const { return m_droppedLogLines; }
    std::optional<QString> userStudentId() const { return m_userStudentId; }
    bool locked() const { return m_locked; }
    qint64 changeStreak() const { return m_changeStreak; }
    qint64 changeStreakLimit() const { return m_changeStreakLimit; }
    std::optional<QString> reservedSeat() const { return m_reservedSeat; }
    QString selectedRoom() const { return m_selectedRoom; }
    std::optional<QString> selectedArea() const { return m_selectedArea; }
    std::optional<QString> selectedSeat() const { return m_selectedSeat; }
    bool hasVersionConflict() const { return m_hasVersionConflict; }
    bool hasFatalVersionConflict() const { return m_hasFatalVersionConflict; }
    bool isReserveFailed() const { return m_isReserveFailed; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool isReserveSuccessed() const { return m_isReserveSuccessed; }
    std::optional<QString> successMessage() const { return m_successMessage; }
    // Server clock minus local clock, in milliseconds.
    qint64 offset() const { return m_offset; }
    bool inPenalty() const { return m_inPenalty; }
    bool isActivatedDevice() const { return m_isActivatedDevice; }
    qint64 penaltyPatience() const { return m_penaltyPatience; }
    // Updates waiting to be applied, ascending by version (equal versions in arrival order).
    const QList<ReserveUpdate> &reserveUpdateQueue() const { return m_reserveUpdateQueue; }
    // At most this many updates wait for a missing version or for the day's data (a few seconds of the
    // fastest flood the relay client lets through); past it they are dropped and the day is read afresh.
    static constexpr qsizetype MaxQueuedUpdates = 10000;
    QString connectionState() const { return m_connectionState; }
    // Day key of the day the reservation page shows; realtime events of other days are ignored.
    std::optional<QString> selectedDate() const { return m_selectedDate; }
    bool forceDisconnected() const { return m_forceDisconnected; }
    bool hadError() const { return m_hadError; }
    bool showMessage() const { return m_showMessage; }
    QString lastMessage() const { return m_lastMessage; }
    qint64 onlineCount() const { return m_onlineCount; }
    // A snapshot of the shown day is in place: the seat map and counts are the service's, not the empty
    // start. A change of day or a reset takes it away; a failed reload keeps the one in place.
    bool hasSnapshot() const { return m_hasSnapshot; }
    // The last snapshot fetch of the shown day failed and none is in place; the next fetch clears it.
    bool snapshotFailed() const { return m_snapshotFailed; }
    PusherClient *pusher() const { return m_pusher; }
    std::optional<QString> channel() const { return m_channel; }

    // What the screens write.
    void setDate(const QDateTime &date);
    void setIsReserving(bool reserving);
    void setIsLoading(bool loading);
    // The screens move the window on (waiting → started → ended) as their countdown reaches zero.
    void setReserveState(ReserveState state);
    void setSelectedRoom(const QString &room);
    void setSelectedArea(const std::optional<QString> &area);
    void setSelectedSeat(const std::optional<QString> &seat);
    void setIsReserveFailed(bool failed);
    // Closing the conflict alert clears it.
    void setHasFatalVersionConflict(bool conflict);
    // The info panel's countdown keeps this current on each tick.
    void setLeftTime(double seconds);
    void setErrorMessage(const std::optional<QString> &text);
    void setIsReserveSuccessed(bool succeeded);
    void setSuccessMessage(const std::optional<QString> &text);
    void setOffset(qint64 milliseconds);
    void setInPenalty(bool inPenalty);
    void setPenaltyPatience(qint64 patience);
    void setSelectedDate(const std::optional<QString> &dayKey);
    void setForceDisconnected(bool forced);
    void setHadError(bool hadError);
    void setShowMessage(bool show);

    // The shown day's visit: it moves on when another day is shown or the model is reset. An own request
    // belongs to the visit it was sent in; its answer lands only while that visit lasts.
    quint64 visit() const { return m_visit; }

    // Delayed work of the model and its screens (result clear, request lockout).
    void after(std::chrono::milliseconds delay, QObject *context, std::function<void()> work) const;
    void setScheduler(Scheduler scheduler);

    // Seat updates. Applies the update when it is the next version (or version 0), drops it when it is
    // not newer than `version`, and queues it while the snapshot is not in place or versions are missing.
    void receiveReserveUpdate(const ReserveUpdate &update);

    // The day's snapshot: for `date` (or the given day, which becomes `date`). One fetch at a time: while
    // one is under way this returns at once and sends nothing. The snapshot is applied on the GUI thread
    // after the caller's wait has ended; a snapshot for a day no longer shown, or of a fetch that a newer
    // one or reset() replaced, is dropped. A failure is thrown on; the model then returns to the state it
    // had before the fetch and logs "데이터 불러오기 실패", so a later fetch can run.
    QCoro::Task<void> fetchReserveData(std::optional<QDateTime> date = std::nullopt);
    // Installs a snapshot that arrived at `arrivedAt` (which places the present in the window), drains the
    // queued updates that follow it and marks the model done.
    void applyFetchResult(const ReserveDataResponse &snapshot, const QDateTime &arrivedAt);
    // leftTime from the window and the server-clock offset; unchanged outside waiting and started.
    void updateLeftTime();
    // Clears the day (seat map, queue, window, selection, offset); keeps the log, the connection and the
    // results of the own requests. A snapshot still in flight is dropped.
    void reset();

    // The own request for `seat` of the day, or without a seat to give the own seat up. Returns the
    // service's (changed, change streak); a refusal is thrown on as ReserveError. The seat map changes
    // only by the update the service then broadcasts. The answer is written to the model (result flags,
    // isReserving, changeStreak) only while the visit it was sent in lasts; after a change of day or a
    // reset it is returned or thrown to the caller alone.
    QCoro::Task<std::pair<bool, qint64>> reserve(std::optional<QString> seat);
    // Sends the whole log with the seat map and version (PUT "analytics/reservelogs"). Never throws.
    QCoro::Task<void> uploadReserveLogs(QString type);

    // The realtime channel.
    // Connects the realtime client on a later turn of the event loop.
    void connectRealtime();
    // Subscribes "reserve-channel" anew (leaving the one held) and binds its events.
    void connectReserveChannel();
    void leaveReserveChannel();
    void disconnectReserveChannel();
    void bindReserveEvents(const QString &channel);

    // Handlers of the channel's events (their data as the relay sent it) and of the client's callbacks.
    void handleReserveEvent(const std::optional<QString> &data);
    void handleDisconnectEvent();
    void handleMessageEvent(const std::optional<QString> &data);
    void handleActivationEvent(const std::optional<QString> &data);
    void handleSubscriptionCount(qint64 count);
    void handleConnectionStateChange(const QString &previous, const QString &current);
    void handleSubscribed(const QString &channel);
    void handleReceivedError(std::optional<int> code, const QString &message);
    void handleDebugMessage(const QString &message);
    // The client ended the connection because the relay sent more than the window could handle, or the
    // connection ended on a websocket error: either way events were lost, and the snapshot fetched once the
    // channel is back puts the map right.
    void handleFellBehind(qsizetype frames);
    void handleClosedOnError(int code, const QString &reason);

Q_SIGNALS:
    void reserveDataChanged();
    // One seat's occupant changed (taken, freed or replaced).
    void seatChanged(const QString &seatId);
    void reservedCountChanged();
    void areaDataChanged();
    void dateChanged();
    void isReservingChanged();
    void isLoadingChanged();
    void messageChanged();
    void reserveStateChanged();
    void clientStateChanged();
    void leftTimeChanged();
    void logsChanged();
    void lockedChanged();
    void changeStreakChanged();
    void changeStreakLimitChanged();
    void reservedSeatChanged();
    void selectedRoomChanged();
    void selectedAreaChanged();
    void selectedSeatChanged();
    void hasVersionConflictChanged();
    void hasFatalVersionConflictChanged();
    void isReserveFailedChanged();
    void errorMessageChanged();
    void isReserveSuccessedChanged();
    void successMessageChanged();
    void offsetChanged();
    void inPenaltyChanged();
    void isActivatedDeviceChanged();
    void connectionStateChanged();
    void selectedDateChanged();
    void forceDisconnectedChanged();
    void hadErrorChanged();
    void showMessageChanged();
    void lastMessageChanged();
    void onlineCountChanged();
    void hasSnapshotChanged();
    void snapshotFailedChanged();

private:
    // The observed fields, in declaration order; their signals are emitted in this order.
    enum Field {
        ReserveDataField,
        ReservedCountField,
        AreaDataField,
        DateField,
        IsReservingField,
        IsLoadingField,
        MessageField,
        ReserveStateField,
        ClientStateField,
        LeftTimeField,
        LogsField,
        LockedField,
        ChangeStreakField,
        ChangeStreakLimitField,
        ReservedSeatField,
        SelectedRoomField,
        SelectedAreaField,
        SelectedSeatField,
        HasVersionConflictField,
        HasFatalVersionConflictField,
        IsReserveFailedField,
        ErrorMessageField,
        IsReserveSuccessedField,
        SuccessMessageField,
        OffsetField,
        InPenaltyField,
        IsActivatedDeviceField,
        ConnectionStateField,
        SelectedDateField,
        ForceDisconnectedField,
        HadErrorField,
        ShowMessageField,
        LastMessageField,
        OnlineCountField,
        HasSnapshotField,
        SnapshotFailedField,
        FieldCount
    };

    // Holds change signals back until the outermost operation has finished.
    class Batch {
    public:
        explicit Batch(ReserveService *service);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        ReserveService *m_service;
    };

    // Where a fetch found the model, to return there when it fails or is abandoned.
    struct FetchOrigin {
        ClientState clientState = ClientState::initializing;
        QString dayKey;
        QList<ReserveUpdate> queue;
        bool hasVersionConflict = false;
        bool hasFatalVersionConflict = false;
    };

    template <typename T>
    void write(T &field, const T &value, Field which)
    {
        if (field == value)
            return;
        field = value;
        touch(which);
    }
    void touch(Field which);
    // The outermost operation has finished: announce now, or at the turn's end while a seat event runs.
    void settle();
    void flush();
    // Announces what is pending once the current turn of the event loop has handled its events.
    void announceAtTurnEnd();
    // A result flag was raised: it falls resultHold later unless a newer request has replaced it.
    void holdResult();
    // Another day is shown, or none: the running request and the result shown belong to the day left.
    void beginVisit();
    // `date` ← `day`, starting a new visit when the day key changes.
    void moveToDay(const QDateTime &day);
    // Emits the NOTIFY signal of one field.
    void announce(Field which);

    void appendLog(const QString &message, ReserveLog::Color color);
    void appendLog(std::initializer_list<QStringView> pieces, ReserveLog::Color color);
    void keepLogLine(ReserveLog line);
    // `user` takes the seat; true when the seat was held already (by anyone, `user` included).
    bool takeSeat(const QString &seatId, const MinimalUser &user);
    // Lists a seat for seatChanged() unless it is listed already.
    void markSeatChanged(const QString &seatId);
    void replaceSeats(const QHash<QString, MinimalUser> &seats);
    void adjustArea(const QString &seatId, qint64 delta);
    // Writes the counts kept aside into m_areaData: before it is read, replaced or announced.
    void syncAreas() const
    {
        if (!m_pendingAreas.isEmpty())
            writeBackAreas();
    }
    void writeBackAreas() const;
    void enqueue(const ReserveUpdate &update);
    // The queue is full: drops it, says so and reads the day afresh (after the fetch under way, which
    // may be older than what was dropped).
    void dropQueue();

    void applyReserveUpdate(const ReserveUpdate &update);
    void processPendingUpdates();

    void finishFetch(quint64 generation, const QString &dayKey, const ReserveDataResponse &snapshot,
                     const QDateTime &arrivedAt);
    void fetchFailed(quint64 generation, const QString &dayKey, std::exception_ptr error);
    // The fetch in flight will not be applied: clientState returns to where the fetch found it.
    void abandonFetch();

    PusherClient *m_pusher = nullptr;
    Clock m_clock;
    Scheduler m_scheduler;
    quint64 m_resultGeneration = 0;
    quint64 m_visit = 0;

    QHash<QString, MinimalUser> m_reserveData;
    qint64 m_reservedCount = 0;
    // Behind the counts kept aside in m_pendingAreas until syncAreas().
    mutable QHash<QString, qint64> m_areaData;
    QDateTime m_date;
    bool m_isReserving = false;
    bool m_isLoading = false;
    std::optional<QDateTime> m_startTime;
    std::optional<QDateTime> m_endTime;
    std::optional<ReserveMessage> m_message;
    ReserveState m_reserveState = ReserveState::none;
    ClientState m_clientState = ClientState::initializing;
    double m_leftTime = 0;
    qint64 m_version = 0;
    QList<ReserveLog> m_logs;
    qint64 m_droppedLogLines = 0;
    std::optional<QString> m_userStudentId;
    bool m_locked = false;
    qint64 m_changeStreak = 0;
    qint64 m_changeStreakLimit = 10;
    std::optional<QString> m_reservedSeat;
    QString m_selectedRoom = QStringLiteral("a");
    std::optional<QString> m_selectedArea;
    std::optional<QString> m_selectedSeat;
    bool m_hasVersionConflict = false;
    bool m_hasFatalVersionConflict = false;
    bool m_isReserveFailed = false;
    std::optional<QString> m_errorMessage;
    bool m_isReserveSuccessed = false;
    std::optional<QString> m_successMessage;
    qint64 m_offset = 0;
    bool m_inPenalty = false;
    bool m_isActivatedDevice = true;
    qint64 m_penaltyPatience = 0;
    QList<ReserveUpdate> m_reserveUpdateQueue;
    QString m_connectionState = QStringLiteral("disconnected");
    std::optional<QString> m_selectedDate;
    bool m_forceDisconnected = false;
    bool m_hadError = false;
    bool m_showMessage = false;
    QString m_lastMessage;
    qint64 m_onlineCount = 1;
    bool m_hasSnapshot = false;
    bool m_snapshotFailed = false;
    std::optional<QString> m_channel;

    // The latest fetch; a snapshot of any other is dropped. reset() moves it on too.
    quint64 m_fetchGeneration = 0;
    // Updates were dropped while a fetch was under way: its snapshot may be older than they were.
    bool m_fetchAgain = false;
    FetchOrigin m_fetchOrigin;

    int m_batchDepth = 0;
    // While a realtime seat event is handled, finished batches leave their announcements to the turn's end.
    bool m_deferAnnouncements = false;
    bool m_turnEndPending = false;
    std::bitset<FieldCount> m_changed;
    QStringList m_changedSeats;
    // The first m_changedSeatsIndexed entries of m_changedSeats, for the repeat check.
    SeatIdSet m_changedSeatSet;
    qsizetype m_changedSeatsIndexed = 0;
    // How many seats the set held when it was last cleared.
    qsizetype m_changedSeatSetSize = 0;
    // Counts of areas changed by seat events and not yet written to m_areaData, by a number made of the
    // area id (its length and characters).
    struct AreaCount {
        QString area;
        qint64 count = 0;
    };
    mutable QHash<quint64, AreaCount> m_pendingAreas;
};
