// Demo data of out requests: a few requests in different states, classmates to search (namesakes
// included), and every out-request endpoint answering from that state, as the real service would.
#include "DemoOut.h"

#include "client/DateFormat.h"
#include "support/FakeService.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPainter>
#include <QUrl>
#include <memory>

namespace {

// Every endpoint compares the Authorization header with "Bearer " plus this token. me is the
// signed-in student's id, against which actionsFor, the list filter and every ownership check
// judge.
const QByteArray kDemoToken = "demo-access-token";
const QString me = QStringLiteral("20231");
// These are the only categories store accepts; any other string is refused as invalid_category.
const QStringList categories{QStringLiteral("특별실 신청"), QStringLiteral("일반외출"), QStringLiteral("일반외박"),
                             QStringLiteral("연구외출"), QStringLiteral("연구외박")};

struct Student {
    QString id;
    QString name;
    QString email;
};

// One out request, with its requester and users held as student ids. share 0 keeps it private:
// store clears its users and updateUsers refuses it. share 2 also puts it in the public list. New
// requests start with status 0, and store never changes status.
struct Request {
    QString id;
    QString category;
    QString reason;
    QDateTime requested;
    QDateTime from;
    QDateTime to;
    QString requester;
    QStringList users;
    int status = 0;
    int share = 0;
};

struct State {
    QList<Student> roster;
    QMap<int, Request> requests; // by number, in creation order
    // Starts above the seeded numbers 1 to 7, so created ids never collide with them and sort
    // after them in the map.
    int nextId = 101;
};

bool authorized(const RecordedRequest &request) { return request.header("Authorization") == "Bearer " + kDemoToken; }
ScriptedAnswer unauthorized() { return ScriptedAnswer::json(401, QJsonObject{{"message", "unauthorized"}}); }
// Refusals are 400 with the code as message. force adds force_available, telling the client it may
// resend with force set, which makes store skip the same_request_exists and share_change_warning
// checks.
ScriptedAnswer refuse(const QString &code, bool force = false)
{
    QJsonObject body{{"message", code}};
    if (force)
        body["force_available"] = true;
    return ScriptedAnswer::json(400, body);
}

QString hashOf(const QString &email)
{
    // Trims and lowercases before hashing, so addresses that differ only in case or surrounding
    // spaces give the same hex digest, used both for email_hash and for the avatar routes.
    return QString::fromLatin1(
        QCryptographicHash::hash(email.trimmed().toLower().toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A linear search. The pointer stays valid because the roster is filled only in seed and never
// changed afterwards.
const Student *find(const State &state, const QString &id)
{
    for (const Student &s : state.roster)
        if (s.id == id)
            return &s;
    return nullptr;
}

QJsonObject minimal(const State &state, const QString &id)
{
    const Student *s = find(state, id);
    // An id that is not in the roster still yields an entry, with an empty name.
    return QJsonObject{{"student_id", id}, {"name", s ? s->name : QString()}};
}

QJsonObject simple(const Student &s)
{
    return QJsonObject{{"student_id", s.id}, {"name", s.name}, {"email", s.email}, {"email_hash", hashOf(s.email)}};
}

QStringList actionsFor(const Request &r)
{
    // From the seed: request 1 (mine, shared) gives modify, delete, transit and forceescape;
    // request 2 (mine, private) gives only modify and delete; request 4 (someone else's, with me
    // as a user) gives escape; request 3 (someone else's, shared, without me) gives participate.
    QStringList actions;
    if (r.requester == me) {
        actions << QStringLiteral("modify") << QStringLiteral("delete");
        if (r.share != 0)
            actions << QStringLiteral("transit") << QStringLiteral("forceescape");
    } else if (r.users.contains(me)) {
        actions << QStringLiteral("escape");
    } else if (r.share != 0) {
        actions << QStringLiteral("participate");
    }
    return actions;
}

QJsonObject detail(const State &state, const Request &r)
{
    QJsonArray users;
    for (const QString &id : r.users)
        users.append(minimal(state, id));
    return QJsonObject{{"requestId", r.id},
                       {"category", r.category},
                       {"reason", r.reason},
                       {"date_request", formatISODate(r.requested)},
                       {"date_from", formatISODate(r.from)},
                       {"date_to", formatISODate(r.to)},
                       {"requester", minimal(state, r.requester)},
                       {"users", users},
                       {"status", r.status},
                       {"share", r.share},
                       {"actions", QJsonArray::fromStringList(actionsFor(r))}};
}

// The list form carries only the requester's name and a participant count, not the full user
// entries of detail.
QJsonObject listItem(const State &state, const Request &r)
{
    const Student *requester = find(state, r.requester);
    return QJsonObject{{"requestId", r.id},
                       {"category", r.category},
                       {"reason", r.reason},
                       {"date_from", formatISODate(r.from)},
                       {"date_to", formatISODate(r.to)},
                       {"requesterName", requester ? requester->name : QString()},
                       {"requesterCount", r.users.size()},
                       {"status", r.status},
                       {"share", r.share}};
}

// A small identicon for an e-mail hash, so the participant rows show real pictures.
QByteArray avatarPicture(const QString &hash)
{
    // Bytes of an MD5 of the hash drive the picture. Byte 0 picks the hue (a byte of 200 gives 200
    // × 360 / 256 = 281 degrees), and bytes 1 to 15 give the 5 × 3 cells, each painted when odd.
    const QByteArray bits = QCryptographicHash::hash(hash.toLatin1(), QCryptographicHash::Md5);
    const QColor color = QColor::fromHsv(quint8(bits.at(0)) * 360 / 256, 140, 210);
    QImage image(80, 80, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    QPainter painter(&image);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 3; ++x) {
            if (quint8(bits.at(1 + y * 3 + x)) % 2 == 0)
                continue;
            painter.fillRect(x * 16, y * 16, 16, 16, color);
            // Each painted cell is repeated in mirror: column x goes to 4 − x, so 0 pairs with 4,
            // 1 with 3, and column 2 falls on itself. The result is a symmetric 5 × 5 grid of
            // 16-pixel squares filling the 80-pixel image.
            painter.fillRect((4 - x) * 16, y * 16, 16, 16, color);
        }
    }
    // The painter is ended so that the image is no longer being painted on when it is saved.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QDateTime at(int days, int hour, int minute)
{
    // Takes today's date in seoulTimeZone(), adds the days, sets the wall-clock time there and
    // converts to UTC. With Seoul at UTC+9, at(1, 16, 30) is 07:30 UTC tomorrow.
    const QDate day = QDateTime::currentDateTime().toTimeZone(seoulTimeZone()).date().addDays(days);
    return QDateTime(day, QTime(hour, minute), seoulTimeZone()).toUTC();
}

// Declared ahead because store registers the routes of a new request, and those routes call store.
void registerRequest(FakeService &service, const std::shared_ptr<State> &state, const QString &id);

Request *requestById(State &state, const QString &id)
{
    // Returns a pointer into the map, which callers use only before the map next changes.
    for (Request &r : state.requests)
        if (r.id == id)
            return &r;
    return nullptr;
}

// POST "outrequests/<id>": stores a new request ("new") or changes one, judging it as the service does.
ScriptedAnswer store(FakeService &service, const std::shared_ptr<State> &state, const QString &id,
                     const RecordedRequest &request)
{
    const QJsonObject body = request.json().toObject();
    const bool force = body.value("force").toBool();
    const QString category = body.value("category").toString();
    const QString reason = body.value("reason").toString().trimmed();
    const auto from = parseISODate(body.value("date_from").toString());
    const auto to = parseISODate(body.value("date_to").toString());
    const int share = body.value("share").toInt();
    // The checks run in this order, so a request with both a bad category and an empty reason is
    // reported as invalid_category.
    if (!categories.contains(category))
        return refuse(QStringLiteral("invalid_category"));
    if (reason.isEmpty())
        return refuse(QStringLiteral("invalid_reason"));
    if (!from || !to)
        return refuse(QStringLiteral("invalid_date"));
    // A start up to 300 seconds in the past is still accepted; anything earlier is
    // invalid_date_from.
    if (*from < QDateTime::currentDateTimeUtc().addSecs(-300))
        return refuse(QStringLiteral("invalid_date_from"));
    if (*to < *from)
        return refuse(QStringLiteral("invalid_date_range"));

    Request *existing = id == QStringLiteral("new") ? nullptr : requestById(*state, id);
    // A path id that no longer exists answers 404, and one owned by another student answers 403;
    // only "new" creates.
    if (id != QStringLiteral("new") && (!existing || existing->requester != me))
        return existing ? ScriptedAnswer::json(403, QJsonObject{{"message", "forbidden"}})
                        : ScriptedAnswer::json(404, QJsonObject{{"message", "not_found"}});
    // The duplicate test applies only to new requests. It compares category, reason and start with
    // every stored request, other students' requests included.
    if (!force && !existing) {
        for (const Request &other : state->requests) {
            if (other.category == category && other.reason == reason && other.from == *from)
                return refuse(QStringLiteral("same_request_exists"), true);
        }
    }
    // Making a shared request that has participants private would drop them, since share 0 clears
    // users below, so this is refused unless forced.
    if (!force && existing && existing->share != 0 && share == 0 && !existing->users.isEmpty())
        return refuse(QStringLiteral("share_change_warning"), true);

    QStringList users = existing ? existing->users : QStringList();
    // Merges another request's participants into the list, skipping any already present and me.
    // Copying request 1 (20232 and 20233) into a list that holds 20232 adds only 20233. This also
    // runs on edits and needs a non-zero share.
    if (const QJsonValue copy = body.value("copy_users_from"); copy.isString()) {
        const Request *original = requestById(*state, copy.toString());
        if (!original)
            return refuse(QStringLiteral("original_deleted"));
        if (share == 0)
            return refuse(QStringLiteral("invalid_copy"));
        for (const QString &user : original->users)
            if (!users.contains(user) && user != me)
                users << user;
    }
    if (share == 0)
        users.clear();

    // An edit keeps the stored id, request time, requester and status. Only a new request gets a
    // number from nextId, the current time and me as requester.
    Request stored = existing ? *existing : Request{};
    if (!existing) {
        const int number = state->nextId++;
        stored.id = QString::number(number);
        stored.requested = QDateTime::currentDateTimeUtc();
        stored.requester = me;
    }
    stored.category = category;
    stored.reason = reason;
    stored.from = *from;
    stored.to = *to;
    stored.share = share;
    stored.users = users;
    // Writing through existing is valid because nothing was inserted into the map since it was
    // looked up.
    if (existing) {
        *existing = stored;
    } else {
        state->requests.insert(stored.id.toInt(), stored);
        // A new request gets its own routes at once, so the returned requestId can be read, edited
        // and deleted like the seeded ones.
        registerRequest(service, state, stored.id);
    }
    return ScriptedAnswer::json(200, QJsonObject{{"requestId", stored.id.toInt()}});
}

// POST "outrequests/<id>/users": adds and expels participants in one go.
ScriptedAnswer updateUsers(State &state, Request &r, const RecordedRequest &request)
{
    if (r.requester != me)
        return ScriptedAnswer::json(403, QJsonObject{{"message", "forbidden"}});
    if (r.share == 0)
        return refuse(QStringLiteral("private_request"));
    const QJsonObject body = request.json().toObject();
    QStringList added;
    QStringList removed;
    for (const QJsonValue &v : body.value("added").toArray())
        added << v.toString();
    for (const QJsonValue &v : body.value("removed").toArray())
        removed << v.toString();
    // All checks run before anything changes, so one bad id in either list refuses the whole call
    // and leaves users untouched.
    for (const QString &id : added + removed)
        if (id == r.requester)
            return refuse(QStringLiteral("cannot_modify_requester"));
    for (const QString &id : added)
        if (r.users.contains(id) || !find(state, id))
            return refuse(QStringLiteral("already_in_list"));
    for (const QString &id : removed)
        if (!r.users.contains(id))
            return refuse(QStringLiteral("not_in_list"));
    // Removals apply first and additions are then appended, so added ids end the list in the order
    // they were sent.
    for (const QString &id : removed)
        r.users.removeAll(id);
    r.users << added;
    return ScriptedAnswer::json(200, QJsonObject{{"ok", true}});
}

void registerRequest(FakeService &service, const std::shared_ptr<State> &state, const QString &id)
{
    // Six routes share this path. GET reads, POST edits through store and DELETE removes. Under
    // /users, PUT joins as me, DELETE leaves, and POST is the requester's batch edit. For id 101
    // the path is /api/v1/outrequests/101.
    const QByteArray path = "/api/v1/outrequests/" + id.toUtf8();
    // Handlers keep the service by raw pointer so that a POST can register routes. State is shared
    // through the shared pointer, so every handler sees the same requests.
    FakeService *fake = &service;
    service.setHandler("GET", path, [state, id](const RecordedRequest &request) {
        if (!authorized(request))
            return unauthorized();
        const Request *r = requestById(*state, id);
        if (!r)
            return ScriptedAnswer::json(404, QJsonObject{{"message", "not_found"}});
        return ScriptedAnswer::json(200, detail(*state, *r));
    });
    service.setHandler("POST", path, [fake, state, id](const RecordedRequest &request) {
        if (!authorized(request))
            return unauthorized();
        return store(*fake, state, id, request);
    });
    service.setHandler("DELETE", path, [state, id](const RecordedRequest &request) {
        if (!authorized(request))
            return unauthorized();
        const Request *r = requestById(*state, id);
        if (!r)
            return ScriptedAnswer::json(404, QJsonObject{{"message", "not_found"}});
        if (r->requester != me)
            return ScriptedAnswer::json(403, QJsonObject{{"message", "forbidden"}});
        // The routes stay registered after removal; later calls find no request and answer 404.
        state->requests.remove(r->id.toInt());
        return ScriptedAnswer::json(200, QJsonObject{{"ok", true}});
    });
    service.setHandler("PUT", path + "/users", [state, id](const RecordedRequest &request) {
        if (!authorized(request))
            return unauthorized();
        Request *r = requestById(*state, id);
        if (!r)
            return ScriptedAnswer::json(404, QJsonObject{{"message", "not_found"}});
        // Joining is allowed only on someone else's shared request. Joining twice succeeds without
        // adding me again.
        if (r->share == 0 || r->requester == me)
            return ScriptedAnswer::json(403, QJsonObject{{"message", "forbidden"}});
        if (!r->users.contains(me))
            r->users << me;
        return ScriptedAnswer::json(200, QJsonObject{{"ok", true}});
    });
    service.setHandler("DELETE", path + "/users", [state, id](const RecordedRequest &request) {
        if (!authorized(request))
            return unauthorized();
        Request *r = requestById(*state, id);
        if (!r)
            return ScriptedAnswer::json(404, QJsonObject{{"message", "not_found"}});
        if (!r->users.contains(me))
            return ScriptedAnswer::json(403, QJsonObject{{"message", "forbidden"}});
        r->users.removeAll(me);
        return ScriptedAnswer::json(200, QJsonObject{{"ok", true}});
    });
    service.setHandler("POST", path + "/users", [state, id](const RecordedRequest &request) {
        if (!authorized(request))
            return unauthorized();
        Request *r = requestById(*state, id);
        if (!r)
            return ScriptedAnswer::json(404, QJsonObject{{"message", "not_found"}});
        return updateUsers(*state, *r, request);
    });
}

// The roster holds three students with one name and different ids, so a name search can return
// several hits.
void seed(State &state)
{
    auto student = [&](const QString &id, const QString &name, const QString &mail) {
        state.roster.append({id, name, mail + QStringLiteral("@example.org")});
    };
    student(me, QStringLiteral("홍길동"), QStringLiteral("student"));
    student(QStringLiteral("20232"), QStringLiteral("김철수"), QStringLiteral("chulsoo"));
    student(QStringLiteral("20233"), QStringLiteral("이영희"), QStringLiteral("younghee"));
    student(QStringLiteral("20240"), QStringLiteral("박민지"), QStringLiteral("minji"));
    student(QStringLiteral("10117"), QStringLiteral("김민수"), QStringLiteral("minsu.kim1"));
    student(QStringLiteral("20218"), QStringLiteral("김민수"), QStringLiteral("minsu.kim2"));
    student(QStringLiteral("30109"), QStringLiteral("김민수"), QStringLiteral("minsu.kim3"));
    student(QStringLiteral("20305"), QStringLiteral("박서준"), QStringLiteral("seojun"));
    student(QStringLiteral("20310"), QStringLiteral("최준"), QStringLiteral("jun.choi"));

    // Dates are relative to now, so the lists look alike on any run. Request 4 began an hour ago
    // and ends in three hours, so it is current. Requests 6 and 7 lie in the past and appear only
    // as ended. Every seeded request was made a day ago.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto add = [&](int number, const QString &category, const QString &reason, QDateTime from, QDateTime to,
                   const QString &requester, QStringList users, int status, int share) {
        state.requests.insert(number, Request{QString::number(number), category, reason, now.addDays(-1), from, to,
                                              requester, users, status, share});
    };
    add(1, QStringLiteral("일반외출"), QStringLiteral("병원 진료"), at(1, 16, 30), at(1, 19, 0), me,
        {QStringLiteral("20232"), QStringLiteral("20233")}, 0, 1);
    add(2, QStringLiteral("특별실 신청"), QStringLiteral("화학기기분석실(실험 준비)"), at(2, 19, 30), at(2, 21, 0),
        me, {}, 1, 0);
    // Request 3 belongs to someone else, has share 2 and does not include me, so it appears only
    // in the public list.
    add(3, QStringLiteral("일반외출"), QStringLiteral("서점 방문"), at(3, 13, 0), at(3, 17, 0),
        QStringLiteral("20305"), {QStringLiteral("20240")}, 0, 2);
    add(4, QStringLiteral("연구외출"), QStringLiteral("대학 연구실 방문"), now.addSecs(-3600), now.addSecs(3 * 3600),
        QStringLiteral("20310"), {me}, 1, 1);
    add(5, QStringLiteral("일반외박"), QStringLiteral("가족 행사"), at(5, 18, 0), at(6, 20, 0), me, {}, -1, 0);
    add(6, QStringLiteral("연구외박"), QStringLiteral("학회 참가"), at(-9, 9, 0), at(-8, 18, 0), me,
        {QStringLiteral("20232")}, 1, 1);
    add(7, QStringLiteral("일반외출"), QStringLiteral("미용실"), at(-3, 16, 0), at(-3, 18, 0), me, {}, 0, 0);
}

} // namespace

void seedDemoOut(FakeService &service)
{
    auto state = std::make_shared<State>();
    seed(*state);
    // Routes for the seeded requests; store adds routes for later requests as they are created.
    for (const Request &r : state->requests)
        registerRequest(service, state, r.id);

    service.setHandler("GET", "/api/v1/outrequests/new", [state](const RecordedRequest &request) {
        if (!authorized(request))
            return unauthorized();
        // A blank request without dates: the editor fills in tonight.
        return ScriptedAnswer::json(200, QJsonObject{{"requestId", "new"},
                                                     {"category", "일반외출"},
                                                     {"reason", ""},
                                                     {"date_request", formatISODate(QDateTime::currentDateTimeUtc())},
                                                     {"requester", minimal(*state, me)},
                                                     {"users", QJsonArray()},
                                                     {"status", 0},
                                                     {"share", 0},
                                                     {"actions", QJsonArray()}});
    });
    FakeService *fake = &service;
    service.setHandler("POST", "/api/v1/outrequests/new", [fake, state](const RecordedRequest &request) {
        if (!authorized(request))
            return unauthorized();
        return store(*fake, state, QStringLiteral("new"), request);
    });
    service.setHandler("GET", "/api/v1/outrequests", [state](const RecordedRequest &request) {
        if (!authorized(request))
            return unauthorized();
        // The type is the text after the first '=': "type=public" gives public and "type=ended"
        // gives ended. Anything else, an empty query included, gives the current list of my
        // requests whose end has not passed.
        const QString type = QUrl::fromPercentEncoding(request.query()).section(QLatin1Char('='), 1);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QJsonArray list;
        for (const Request &r : state->requests) {
            const bool mine = r.requester == me || r.users.contains(me);
            const bool shown = type == QStringLiteral("public") ? r.share == 2
                               : type == QStringLiteral("ended") ? mine && r.to < now
                                                                 : mine && r.to >= now;
            if (shown)
                list.append(listItem(*state, r));
        }
        return ScriptedAnswer::json(200, list);
    });
    service.setHandler("GET", "/api/v1/users/search", [state](const RecordedRequest &request) {
        if (!authorized(request))
            return unauthorized();
        const QByteArray query = request.query();
        // Only a query that starts with q= is read. The term matches an exact id or part of a
        // name, and an empty term returns no hits rather than the whole roster.
        const QString q = QUrl::fromPercentEncoding(query.startsWith("q=") ? query.mid(2) : QByteArray()).trimmed();
        QJsonArray hits;
        for (const Student &s : state->roster) {
            if (!q.isEmpty() && (s.id == q || s.name.contains(q)))
                hits.append(simple(s));
        }
        return ScriptedAnswer::json(200, hits);
    });
    for (const Student &s : state->roster) {
        const QString hash = hashOf(s.email);
        // Each student's picture is served under the same digest that simple sends as email_hash,
        // so every search hit names a path that answers.
        service.setHandler("GET", "/avatar/" + hash.toLatin1(), [hash](const RecordedRequest &) {
            return ScriptedAnswer::raw(200, avatarPicture(hash), "image/png");
        });
    }
}
