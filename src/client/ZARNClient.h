#pragma once

#include "client/DormReservationResponse.h"
#include "client/FetcherError.h"
#include "client/Meal.h"
#include "client/Notification.h"
#include "client/OutError.h"
#include "client/OutRequest.h"
#include "client/OutRequestDraftFields.h"
#include "client/OutRequestListItem.h"
#include "client/PenaltyResponse.h"
#include "client/ReserveDataResponse.h"
#include "client/ReserveSearchResult.h"
#include "client/SimpleUserData.h"
#include "client/TransportError.h"
#include "client/User.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// The service's REST client. Stateless: every endpoint is a static operation that builds a path and a
// body and goes through one of the two core requests. Failures are thrown: FetcherError for an answer
// that is not a usable 200, TransportError when no HTTP answer came.
class ZARNClient {
public:
    ZARNClient() = delete;

    using Json = std::optional<QJsonValue>;

    // Core requests. `path` is relative to "https://<serviceHost>/api/v1/" and already encoded; build
    // its variable parts with segment() and queryValue().
    static QCoro::Task<Json> sendRequest(QString method, QString path);
    static QCoro::Task<Json> sendRequestWithBody(QString method, QString path, QJsonObject body, bool form);
    // sendRequest() without the parsing: the body of the 200 answer as it came, for a reading of its own
    // (a seat map read straight from the bytes, a long list read off the GUI thread by AnswerDecode).
    static QCoro::Task<QByteArray> sendRequestForBody(QString method, QString path);

    // A variable text as one path segment. Refuses "", "." and ".." (they would name another path).
    static QString segment(const QString &text);
    // A variable text as one query value: "&", "=", "#", "+" and blanks cannot split it.
    static QString queryValue(const QString &text);

    // The installation's id, created and stored on first use.
    static QString currentDeviceId();
    // The app's version as built; absent when the build carries none.
    static std::optional<QString> appVersion();
    // The "Client-Version" header value: "macOS " and the version, or "unknown".
    static QString clientVersion();

    // The network access manager the reads share (trusting extraCaCertificates besides the system's). Each
    // write goes on a manager of its own; its finished() reports every answer, the writes' included.
    static QNetworkAccessManager &network();

    // Session endpoints.
    static QCoro::Task<QString> postToken(QString code);
    static QCoro::Task<User> getUserInfo();

    // Out requests and user search.
    // The write operations turn the service's refusals into OutError; every other failure passes through.
    // Absent on 400 and 404 (the request is gone or not the user's to see).
    static QCoro::Task<std::optional<OutRequest>> getOutRequest(QString id);
    // No type: every request; type "query": a free-text search for `query` (required then).
    static QCoro::Task<QList<OutRequestListItem>> getOutRequestList(std::optional<QString> type,
                                                                    std::optional<QString> query);
    // Stores the draft (id "new" creates it) and returns the stored request's id. `force` resends after
    // an ignorable refusal.
    static QCoro::Task<QString> postOutRequest(OutRequestDraftFields draft, bool force);
    static QCoro::Task<void> updateOutRequestUsers(QString id, QStringList added, QStringList removed);
    static QCoro::Task<void> joinOutRequest(QString id);
    static QCoro::Task<void> leaveOutRequest(QString id);
    static QCoro::Task<void> deleteOutRequest(QString id);
    // Empty on 400 and 404.
    static QCoro::Task<QList<SimpleUserData>> searchUsers(QString query);

    // Reservations, seat search and the server clock.
    // The clock of getTimeAdjustment: seconds since 1970 UTC, with a fraction.
    using Clock = std::function<double()>;
    // GET "reservations/<day key>": the seat-map snapshot of the Seoul day of `date`.
    static QCoro::Task<ReserveDataResponse> getReservationData(QDateTime date);
    // POST "reservations/<day key>": takes `seat` (moving away from a seat held before) or, when absent,
    // gives the held seat up. Returns ("changed", "change_streak"). The service's refusals become
    // ReserveError; every other failure passes through.
    static QCoro::Task<std::pair<bool, qint64>> postReservation(QDateTime date, std::optional<QString> seat);
    // Area and seat ids of the built-in layout are answered locally; a name or number asks the service.
    // Never throws: failures are results.
    static QCoro::Task<ReserveSearchResult> searchReservation(QDateTime date, QString query);
    // POST "reservations/<day key>/activate": makes this device the day's reserving device. Never throws.
    static QCoro::Task<void> activateReservationDevice(QDateTime date);
    // The service's clock minus this computer's, in milliseconds (positive: the service is ahead), halving
    // the round trip. Never throws: any failure gives 0. `clock` defaults to the system clock.
    static QCoro::Task<qint64> getTimeAdjustment(Clock clock = {});

    // Meals and penalties.
    // GET "meals/<day key>": the meals of the Seoul day of `date`; a 404 gives three empty lists.
    static QCoro::Task<Meal> getMeal(QDateTime date);
    // GET "meals": every day the service offers, keyed by day key. One bad day fails the whole call.
    static QCoro::Task<QMap<QString, Meal>> getMeals();
    // GET "penalties": the entries (fresh ids) and the service's three totals.
    static QCoro::Task<PenaltyResponse> getPenalties();

    // Dormitory stays, notifications and feedback.
    // GET "dormreservations": the student's requests and the Saturday and Sunday defaults.
    static QCoro::Task<DormReservationResponse> getDormReservations();
    // POST "dormreservations/<target>" {"data": flags}; the target is a day key, "sat" or "sun".
    static QCoro::Task<void> postDormReservations(QString target, QList<qint64> flags);
    // GET "notifications": the top-level array; one unreadable date fails the whole list.
    static QCoro::Task<QList<Notification>> getNotifications();
    // DELETE "notifications/<id>"; any 200 answer is success.
    static QCoro::Task<void> deleteNotificationOnServer(QString notificationId);
    // PUT "feedbacks"; category 0 bug, 1 new feature, 2 improvement. Returns the feedback page's "url".
    static QCoro::Task<QString> putFeedback(qint64 category, QString title, QString content);

    // Analytics.
    // Tells the service how this installation is set up (PUT "analytics/reports"). Never fails: every
    // error, the widget query's included, is dropped and the answer is not read.
    static QCoro::Task<void> putAnalyticsReport();

    // Seams for tests.
    static void setRequestTimeout(std::chrono::milliseconds timeout);
    static void setAppVersion(std::optional<QString> version);

    // Throws FetcherError::runtimeError() when a 200 answer brought no JSON.
    static QJsonValue required(const Json &json);
};
