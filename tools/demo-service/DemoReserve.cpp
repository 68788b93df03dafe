/*
 * Simulates seat reservation for three days around now: yesterday, today and tomorrow. Each is a
 * Day with its own open window, a seat map partly filled with random classmates, and a version
 * number. DemoReserve registers per-day routes to read the map, reserve, move or cancel the
 * signed-in student's seat, and find where a student sits. Every change goes through move, which
 * bumps the day's version and sends the event over the realtime relay 150 ms later. A timer moves
 * a random classmate every 3.5 seconds while the channel has subscribers, and seedDemoReserve
 * returns a function that reports the signed-in student's seat today.
 */
#include "DemoReserve.h"

#include "client/DateFormat.h"
#include "client/ReserveConfig.h"
#include "support/FakeRealtimeServer.h"
#include "support/FakeService.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

namespace {

// Compared with the whole Authorization header, so the value includes the Bearer prefix.
const QByteArray DemoToken = "Bearer demo-access-token";
const QString Channel = QStringLiteral("reserve-channel");
const QString OwnStudentId = QStringLiteral("20231"); // the demo's signed-in student

struct Student {
    QString studentId;
    QString name;
    QString sex;
    QJsonObject json() const
    {
        return {{QStringLiteral("student_id"), studentId}, {QStringLiteral("name"), name}, {QStringLiteral("sex"), sex}};
    }
};

QList<Student> classmates()
{
    const QStringList family{"김", "이", "박", "최", "정", "강", "조", "윤", "장", "임", "한", "오", "서", "신", "권"};
    const QStringList given{"민준", "서연", "도윤", "하은", "시우", "지유", "주원", "서윤", "하준", "지민",
                            "예준", "수아", "지호", "하린", "준서", "채원"};
    QList<Student> students;
    for (int i = 0; i < 120; ++i) {
        // Family names cycle every 15 and given names step by 7 through all 16, so a pair repeats
        // only after 240 students, and the 120 names are distinct.
        const QString name = family.at(i % family.size()) + given.at((i * 7) % given.size());
        // Ids are 20000 + 3i + 1, plus 0, 1000 or 2000 by i mod 3: i = 0, 1, 2, 3 give 20001,
        // 21004, 22007 and 20010. Since 3i + 1 stays below 1000, all 120 ids differ, and none
        // equals 20231, because 230 is not a multiple of 3.
        students.append({QString::number(20000 + i * 3 + 1 + (i % 3) * 1000), name, i % 2 ? "m" : "f"});
    }
    return students;
}

// Own is kept out of m_students, so addDay never seats this student and classmateMoves never moves
// them; search adds Own to its candidates itself.
const Student Own{OwnStudentId, QStringLiteral("홍길동"), QStringLiteral("m")};

// One day of the demo: its window, its seats and the version of its seat map.
struct Day {
    QString key;
    QDateTime from;
    QDateTime to;
    qint64 version = 0;
    // Counts the signed-in student's seat changes for the day. reserve refuses once it reaches 10,
    // the limit that the snapshot reports.
    qint64 changeStreak = 0;
    // Maps a seat id to its occupant. addDay picks distinct seats, and reserve and classmateMoves
    // place students only in free seats.
    QHash<QString, Student> seats;

    bool open() const
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The window is half-open, so at exactly to the day counts as closed.
        return now >= from && now < to;
    }
    std::optional<QString> seatOf(const QString &studentId) const
    {
        for (auto it = seats.cbegin(); it != seats.cend(); ++it) {
            if (it->studentId == studentId)
                return it.key();
        }
        return std::nullopt;
    }
    QJsonObject snapshot() const
    {
        QJsonObject data;
        QHash<QString, int> areas;
        for (auto it = seats.cbegin(); it != seats.cend(); ++it) {
            data.insert(it.key(), it->json());
            // The area is the first two characters of the seat id. Areas with no occupant are left
            // out of the counts.
            ++areas[it.key().left(2)];
        }
        QJsonArray counts;
        for (auto it = areas.cbegin(); it != areas.cend(); ++it)
            counts.append(QJsonObject{{QStringLiteral("area_name"), it.key()}, {QStringLiteral("occupied"), it.value()}});
        QJsonObject user{{QStringLiteral("student_id"), OwnStudentId}, {QStringLiteral("change_streak"), changeStreak}};
        // The seat key is present only while the signed-in student holds a seat.
        if (const auto own = seatOf(OwnStudentId))
            user.insert(QStringLiteral("seat"), *own);
        return {{QStringLiteral("available"), true},
                {QStringLiteral("time"), QJsonObject{{QStringLiteral("from"), formatISODate(from)},
                                                     {QStringLiteral("to"), formatISODate(to)}}},
                {QStringLiteral("data"), QJsonObject{{QStringLiteral("data"), data},
                                                     {QStringLiteral("areaCountData"), counts},
                                                     {QStringLiteral("version"), version}}},
                {QStringLiteral("user_info"), user},
                {QStringLiteral("limit"), 10},
                {QStringLiteral("is_activated_device"), true}};
    }
};

class DemoReserve : public QObject {
public:
    // Parented to the service, so it is deleted together with it.
    DemoReserve(FakeService &service, FakeRealtimeServer &relay) : QObject(&service), m_relay(relay)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        m_students = classmates();
        // Today opened ten minutes ago and stays open for six hours.
        addDay(service, now.addDays(-1), now.addDays(-1).addSecs(-3600), now.addDays(-1).addSecs(3600), 90);
        addDay(service, now, now.addSecs(-600), now.addSecs(6 * 3600), 70);
        // Tomorrow's window opens ten minutes before this time tomorrow, so it stays closed until
        // then. Yesterday's closed an hour after this time yesterday.
        addDay(service, now.addDays(1), now.addDays(1).addSecs(-600), now.addDays(1).addSecs(3600), 10);

        service.setHandler("GET", "/api/v1/adjust-time", [](const RecordedRequest &) {
            // Answers without a token check, giving the current time in milliseconds since the
            // epoch.
            return ScriptedAnswer::json(200, QJsonObject{{"serverTimestamp", QDateTime::currentMSecsSinceEpoch()}});
        });
        service.setHandler("PUT", "/api/v1/analytics/reservelogs", [](const RecordedRequest &r) {
            return r.header("Authorization") == DemoToken ? ScriptedAnswer::json(200, QJsonObject{})
                                                            : ScriptedAnswer::json(401, QJsonObject{});
        });

        // The room map the seat screens embed: each area a link the app opens in its seat map.
        service.setHandler("GET", "/map", [](const RecordedRequest &r) {
            const QString room = QUrlQuery(QString::fromLatin1(r.query())).queryItemValue(QStringLiteral("room"));
            const RoomInfo info = ReserveConfig::roomConfig().value(room);
            QString cells;
            for (const QString &area : info.areas)
                cells += QStringLiteral("<a href=\"zarnapp://open?id=%1\">%1</a>").arg(area.toHtmlEscaped());
            const QString page = QStringLiteral(
                "<!doctype html><meta charset=utf-8><style>body{margin:0;font:16px sans-serif;background:#f4f1ea}"
                "div{display:grid;grid-template-columns:repeat(4,1fr);gap:10px;padding:14px}"
                "a{display:block;padding:18px 0;text-align:center;background:#8a6d4b;color:#fff;border-radius:8px;"
                "text-decoration:none}h1{font-size:15px;margin:10px 14px 0;color:#555}</style>"
                "<h1>%1</h1><div>%2</div>").arg(info.description.toHtmlEscaped(), cells);
            return ScriptedAnswer::raw(200, page.toUtf8(), "text/html; charset=utf-8");
        });

        // Someone else moves every few seconds, while anyone is subscribed.
        auto *timer = new QTimer(this);
        timer->setInterval(3500);
        connect(timer, &QTimer::timeout, this, [this] { classmateMoves(); });
        timer->start();
    }

    std::optional<QString> ownSeatToday() const
    {
        // Nothing when no day has today's key or when the signed-in student holds no seat there.
        const auto today = m_days.constFind(dayKey(QDateTime::currentDateTimeUtc()));
        return today == m_days.cend() ? std::nullopt : today->seatOf(OwnStudentId);
    }

private:
    void addDay(FakeService &service, const QDateTime &date, const QDateTime &from, const QDateTime &to, int taken)
    {
        // Every day starts at version 40 with no changes made.
        Day day{dayKey(date), from, to, 40, 0, {}};
        QStringList free = ReserveConfig::allSeatIds();
        auto *random = QRandomGenerator::global();
        for (int i = 0; i < taken && !free.isEmpty(); ++i)
            day.seats.insert(free.takeAt(random->bounded(int(free.size()))), m_students.at(i % m_students.size()));
        m_days.insert(day.key, day);
        const QByteArray path = "/api/v1/reservations/" + day.key.toLatin1();
        const QString key = day.key;
        service.setHandler("GET", path, [this, key](const RecordedRequest &r) {
            if (r.header("Authorization") != DemoToken)
                return ScriptedAnswer::json(401, QJsonObject{{"message", "unauthorized"}});
            // m_days[key] always finds the day, because the handler is registered only after the
            // day is inserted under that key.
            return ScriptedAnswer::json(200, m_days[key].snapshot());
        });
        service.setHandler("POST", path, [this, key](const RecordedRequest &r) { return reserve(key, r); });
        // Activation answers success to any request, with no token check.
        service.setHandler("POST", path + "/activate", [](const RecordedRequest &) {
            return ScriptedAnswer::json(200, QJsonObject{});
        });
        service.setHandler("GET", path + "/search", [this, key](const RecordedRequest &r) { return search(key, r); });
    }

    ScriptedAnswer reserve(const QString &key, const RecordedRequest &r)
    {
        if (r.header("Authorization") != DemoToken)
            return ScriptedAnswer::json(401, QJsonObject{{"message", "unauthorized"}});
        Day &day = m_days[key];
        // Checks run in order: token, window (406), known seat (404), free seat (409), daily limit
        // (422). Asking for one's own current seat is also 409, since that seat is occupied.
        if (!day.open())
            return ScriptedAnswer::json(406, QJsonObject{{"message", "bad_time"}});
        const QJsonValue seatValue = r.json().toObject().value(QStringLiteral("seat"));
        // A missing or non-string seat means giving up the current seat.
        const std::optional<QString> seat =
            seatValue.isString() ? std::optional<QString>(seatValue.toString()) : std::nullopt;
        if (seat && !ReserveConfig::allSeatIds().contains(*seat))
            return ScriptedAnswer::json(404, QJsonObject{{"message", "no_seat"}});
        if (seat && day.seats.contains(*seat))
            return ScriptedAnswer::json(409, QJsonObject{{"message", "occupied"}});
        if (day.changeStreak >= 10)
            return ScriptedAnswer::json(422, QJsonObject{{"message", "limit"}});
        const std::optional<QString> held = day.seatOf(OwnStudentId);
        // With no seat asked and none held there is nothing to change, and the streak is not
        // counted.
        if (!seat && !held)
            return ScriptedAnswer::json(200, QJsonObject{{"changed", false}, {"change_streak", day.changeStreak}});
        // Cancels count too, so after ten changes of any kind the eleventh request is refused.
        ++day.changeStreak;
        move(day, Own, held, seat);
        return ScriptedAnswer::json(200, QJsonObject{{"changed", true}, {"change_streak", day.changeStreak}});
    }

    ScriptedAnswer search(const QString &key, const RecordedRequest &r)
    {
        const QString query = QUrlQuery(QString::fromLatin1(r.query())).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        const Day &day = m_days[key];
        QStringList found;
        // Searches the classmates plus the signed-in student by exact name or id. More than one
        // hit answers 409, none 404, and a found student without a seat 422.
        for (const Student &s : std::as_const(m_students) + QList<Student>{Own}) {
            if (s.name == query || s.studentId == query)
                found.append(s.studentId);
        }
        if (found.size() > 1)
            return ScriptedAnswer::json(409, QJsonObject{{"message", "duplicate"}});
        if (found.isEmpty())
            return ScriptedAnswer::json(404, QJsonObject{{"message", "not_found"}});
        const auto seat = day.seatOf(found.first());
        if (!seat)
            return ScriptedAnswer::json(422, QJsonObject{{"message", "not_reserved"}});
        return ScriptedAnswer::json(200, QJsonObject{{"seat", *seat}});
    }

    // Applies the move and broadcasts it a moment later, as the service does after answering.
    void move(Day &day, const Student &who, const std::optional<QString> &from, const std::optional<QString> &to)
    {
        // Callers pass at least one of from and to. from alone is a cancel, to alone a
        // reservation, and both a change.
        if (from)
            day.seats.remove(*from);
        if (to)
            day.seats.insert(*to, who);
        // Each move raises the version by exactly one, so a day's events carry consecutive
        // versions.
        ++day.version;
        QJsonObject event{{QStringLiteral("date"), day.key}, {QStringLiteral("user"), who.json()},
                          {QStringLiteral("version"), day.version}};
        if (from && to) {
            event.insert(QStringLiteral("type"), QStringLiteral("change"));
            event.insert(QStringLiteral("seat"), QJsonObject{{QStringLiteral("from"), *from}, {QStringLiteral("to"), *to}});
        } else if (from) {
            event.insert(QStringLiteral("type"), QStringLiteral("cancel"));
            event.insert(QStringLiteral("seat"), *from);
        } else {
            event.insert(QStringLiteral("type"), QStringLiteral("reserve"));
            event.insert(QStringLiteral("seat"), *to);
        }
        // The event is copied into the callback, so it keeps this move's version. With this as
        // context, the send is dropped if the object is destroyed first.
        QTimer::singleShot(150, this, [this, event] { m_relay.sendEvent(Channel, QStringLiteral("reserve-event"), event); });
    }

    void classmateMoves()
    {
        // With no subscribers the tick does nothing, not even the subscriber count.
        if (m_relay.subscriberCount(Channel) == 0)
            return;
        // A made-up count from 20 to 34.
        m_relay.sendSubscriptionCount(Channel, 20 + QRandomGenerator::global()->bounded(15));
        Day &day = m_days[dayKey(QDateTime::currentDateTimeUtc())];
        // When no day has today's key, operator[] gives a default Day with an empty key, and the
        // tick ends.
        if (day.key.isEmpty())
            return;
        auto *random = QRandomGenerator::global();
        const Student &who = m_students.at(random->bounded(int(m_students.size())));
        const std::optional<QString> held = day.seatOf(who.studentId);
        QStringList free;
        for (const QString &seat : ReserveConfig::allSeatIds()) {
            if (!day.seats.contains(seat))
                free.append(seat);
        }
        // choice runs from 0 to 9. A seated classmate leaves on 0 to 2, about 30% of ticks.
        // Otherwise they take or move to a free seat, preferring seats starting with a, except on
        // 9, which draws from every free seat.
        const int choice = random->bounded(10);
        if (held && choice < 3) {
            move(day, who, held, std::nullopt);
        } else if (!free.isEmpty()) {
            // Mostly in the left reading room, where the map is opened first.
            QStringList near;
            for (const QString &seat : std::as_const(free)) {
                if (seat.startsWith(QLatin1Char('a')))
                    near.append(seat);
            }
            const QStringList &pool = near.isEmpty() || choice == 9 ? free : near;
            move(day, who, held, pool.at(random->bounded(int(pool.size()))));
        }
    }

    FakeRealtimeServer &m_relay;
    QList<Student> m_students;
    QHash<QString, Day> m_days;
};

} // namespace

std::function<std::optional<QString>()> seedDemoReserve(FakeService &service, FakeRealtimeServer &relay)
{
    // Owned by the service, which outlives every request it answers.
    QPointer<DemoReserve> reserve = new DemoReserve(service, relay);
    // The QPointer becomes null when the service deletes the object, and the function then answers
    // nothing.
    return [reserve]() -> std::optional<QString> { return reserve ? reserve->ownSeatToday() : std::nullopt; };
}
