#pragma once

#include "client/DataFence.h"
#include "client/OutRequest.h"
#include "client/OutRequestDraftFields.h"
#include "client/OutRequestListItem.h"
#include "client/WriteFailures.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class UserService;

// The model of the out-request page: the selected request (its id and its loaded record) and the list
// of one type. Every page of the session binds to the same object and hands it to every pane of its
// inspector; the panes read the fields and change them only through its loads and writes. Fields are
// assigned on the GUI thread before an operation returns, so a caller that has awaited one reads what it
// published.
class OutRequestService : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit OutRequestService(QObject *parent = nullptr);
    // `clock` tells the time the panes start new requests from (tests); the default is the system clock.
    explicit OutRequestService(Clock clock, QObject *parent = nullptr);

    // The window's one: it lives as long as the session object, so a write outlives the page that sent
    // it, and a sign-out, and the next page waits for it or asks after it.
    static OutRequestService &of(UserService &session);
    // The session signed out: what it loaded is forgotten and no answer asked for it lands; a write still
    // running goes on and loads again when it ends.
    void forgetSession();
    // Where a write's failure goes once no pane of it is left to tell it.
    WriteFailures &failures() { return m_failures; }

    QDateTime now() const { return m_clock(); }

    // The id last chosen through selectRequest; "new" while a new request is written; none: no selection.
    const std::optional<QString> &selectedId() const { return m_selectedId; }
    // The record last loaded for the selection; kept when a later load fails.
    const std::optional<OutRequest> &selectedOutRequest() const { return m_selectedOutRequest; }
    // The list in display order.
    const QList<OutRequestListItem> &outRequestList() const { return m_outRequestList; }
    // The type of the last successful list fetch.
    const QString &selectedType() const { return m_selectedType; }
    // The type last asked for: the list being loaded, which a pane's reload must not replace by another.
    const QString &requestedType() const { return m_requestedType; }

    // How a load ended, when it did not fail: its answer was published, or the fence dropped it.
    enum class Load { Landed, Dropped };

    // A load's answer is admitted while no write of the same data has started since it was asked and no
    // newer load of it has landed; a dropped answer (or a failure so outranked) decides nothing: whoever
    // shows the data waits for the load that lands, the write's own reload among them. Every load that
    // decides emits its *LoadFinished signal, whoever asked for it. A failure that decides is thrown; one
    // that came after a write or a newer landed load returns Dropped.

    // Loads one request and publishes it, unless the selection has moved on meanwhile (a late answer of
    // an older selection never replaces the newer one) or the fence drops it. A 400/404 publishes none.
    QCoro::Task<Load> loadRequest(QString id);
    // Selects `id` and loads it; none clears the selection without a request. The same id again loads
    // nothing unless `force` is set. A failed load is thrown; the previous record stays.
    QCoro::Task<Load> selectRequest(std::optional<QString> id, bool force);
    // Loads the list of `type` ("notended" in the service's order, any other type reversed) and records
    // the type. A failure changes nothing; an answer for a type other than the one last asked for, or one
    // the fence drops, is not shown.
    QCoro::Task<Load> fetchRequestList(QString type, std::optional<QString> query);

    // The writes. Each fences the list and the request when it leaves, so no load asked before it lands
    // after it, and ends, whatever its ending (success, refusal, failure, reset), by asking for the
    // selected request and the list of the type last asked for again, unless what the caller did when
    // the service took the write (`taken`: closing the inspector, which reloads the list) asked for them
    // already. The write's failure is thrown after those loads; when the write went through, a failure
    // of the loads is thrown instead (of the request's only, for the participants). A write refused
    // before it leaves (the client's own checks) sends nothing and loads nothing.

    // Stores the draft (a new request for the id "new"); returns the stored request's id. `stored` runs
    // with it; the stored request becomes the selection unless another was chosen meanwhile.
    QCoro::Task<QString> saveRequest(OutRequestDraftFields fields, bool force,
                                     std::function<void(const QString &)> stored = {});
    QCoro::Task<void> deleteRequest(QString id, std::function<void()> deleted = {});
    QCoro::Task<void> joinRequest(QString id);
    QCoro::Task<void> leaveRequest(QString id);
    QCoro::Task<void> updateParticipants(QString id, QStringList added, QStringList removed);

Q_SIGNALS:
    void selectedIdChanged();
    void selectedOutRequestChanged();
    void outRequestListChanged();
    void selectedTypeChanged();
    // A load of the selected request, or of the list, has ended and decides: it landed, or it failed
    // with nothing newer outranking it.
    void selectionLoadFinished(bool failed);
    void listLoadFinished(bool failed);

private:
    Clock m_clock;

    void setSelectedId(const std::optional<QString> &id);
    void setSelectedOutRequest(const std::optional<OutRequest> &request);
    // `listFailureTold`: a failed reload of the list is thrown too (the editor, join and leave tell it).
    QCoro::Task<void> write(QCoro::Task<void> sending, std::function<void()> taken, bool listFailureTold = true);

    std::optional<QString> m_selectedId;
    std::optional<OutRequest> m_selectedOutRequest;
    QList<OutRequestListItem> m_outRequestList;
    QString m_selectedType = QStringLiteral("notended");
    QString m_requestedType = QStringLiteral("notended");
    DataFence m_requestFence;
    DataFence m_listFence;
    // The tickets of the last loads asked for: a write's end asks again only what nobody asked since.
    DataFence::Ticket m_requestAsked = 0;
    DataFence::Ticket m_listAsked = 0;
    // Counts changes of the selection: a stored request becomes the selection only when the one it was
    // written from is still chosen, not chosen anew (a second "new" on a page opened meanwhile).
    quint64 m_selections = 0;
    WriteFailures m_failures;
};

// A service with its initial values.
OutRequestService *makeOutRequestService(QObject *parent = nullptr);
