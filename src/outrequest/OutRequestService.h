#pragma once

#include "client/DataFence.h"
#include "client/OutRequest.h"
#include "client/OutRequestListItem.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The model of the out-request page: the selected request (its id and its loaded record) and the list
// of one type. The page hands the same object to every pane of its inspector; the panes read the fields
// and change them only through the three operations. Fields are assigned on the GUI thread before an
// operation returns, so a caller that has awaited one reads what it published.
class OutRequestService : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit OutRequestService(QObject *parent = nullptr);
    // `clock` tells the time the panes start new requests from (tests); the default is the system clock.
    explicit OutRequestService(Clock clock, QObject *parent = nullptr);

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

    // Loads one request and publishes it, unless the selection has moved on meanwhile (a late answer of
    // an older selection never replaces the newer one) or a newer load or a write of the request has
    // started since (an older answer never undoes what a save brought). A 400/404 publishes none.
    QCoro::Task<void> loadRequest(QString id);
    // Selects `id` and loads it; none clears the selection without a request. The same id again loads
    // nothing unless `force` is set. A failed load is thrown; the previous record stays.
    QCoro::Task<void> selectRequest(std::optional<QString> id, bool force);
    // Loads the list of `type` ("notended" in the service's order, any other type reversed) and records
    // the type. A failure changes nothing, and so does an answer that comes after a newer fetch (of any
    // type) or a write was started: only the list last asked for is shown, never one from before a delete.
    QCoro::Task<void> fetchRequestList(QString type, std::optional<QString> query);
    // A pane starts a write (save, delete, join, leave, participants): no load asked before it lands after
    // it, neither of the request nor of the list. The write's own reloads come after it and do land.
    void writeStarted();

Q_SIGNALS:
    void selectedIdChanged();
    void selectedOutRequestChanged();
    void outRequestListChanged();
    void selectedTypeChanged();

private:
    Clock m_clock;

    void setSelectedId(const std::optional<QString> &id);
    void setSelectedOutRequest(const std::optional<OutRequest> &request);

    std::optional<QString> m_selectedId;
    std::optional<OutRequest> m_selectedOutRequest;
    QList<OutRequestListItem> m_outRequestList;
    QString m_selectedType = QStringLiteral("notended");
    QString m_requestedType = QStringLiteral("notended");
    DataFence m_requestFence;
    DataFence m_listFence;
};

// The page's service with its initial values.
OutRequestService *makeOutRequestService(QObject *parent = nullptr);
