/*
 * Registers on the fake service the meal API, a few fixed web pages, an avatar image, the update
 * check, the usage report and a feedback box. mealsOf builds a day's menu from its Julian day
 * alone, so the bulk route, the per-day routes and the HTML meal page all agree for the same date.
 * Every page goes through html(), which fills one shared template. Fixed pages are built once at
 * seeding with setAnswer, while handlers build their answer on each request. The feedback PUT and
 * the view GET share one list through a shared pointer, so a view finds only feedback stored since
 * seeding.
 */
#include "DemoMealsAndPages.h"

#include "support/FakeService.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTimeZone>
#include <QUrlQuery>
#include <QVersionNumber>
#include <memory>

namespace {

// Days before and after today that have meals; the app caches the coming weeks.
constexpr int kDaysBefore = 14;
// With kDaysBefore and today itself the range covers 14 + 42 + 1 = 57 days, and each is answered
// both by the bulk route and by its own route.
constexpr int kDaysAfter = 42;

// Dates are taken in Seoul's zone rather than the machine's, so the demo's day switches at 15:00
// UTC, when it is midnight in Seoul.
QDate todayInSeoul()
{
    return QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone(QByteArrayLiteral("Asia/Seoul"))).date();
}

// The yyyyMMdd form is both the key in the bulk answer and the last part of each per-day path, so
// the two always share one format.
QString dayKey(QDate day) { return day.toString(QStringLiteral("yyyyMMdd")); }

// A menu that changes from day to day and repeats every few weeks.
QJsonArray mealsOf(QDate day)
{
    static const QStringList rice{"쌀밥", "현미밥", "잡곡밥", "김치볶음밥", "카레라이스", "비빔밥", "보리밥"};
    static const QStringList soup{"된장국", "미역국", "김치찌개", "소고기무국", "어묵국", "순두부찌개", "콩나물국",
                                  "육개장", "북엇국", "감자국", "부대찌개"};
    static const QStringList main{"제육볶음", "닭갈비", "고등어구이", "돈까스", "불고기", "떡볶이", "오징어볶음",
                                  "함박스테이크", "닭볶음탕", "갈비찜", "탕수육", "잡채", "생선까스"};
    static const QStringList side{"배추김치", "깍두기", "시금치나물", "콩나물무침", "계란말이", "감자조림",
                                  "멸치볶음", "어묵볶음", "오이무침", "샐러드"};
    static const QStringList extra{"요구르트", "바나나", "우유", "귤", "식혜", "아이스크림", "사과주스"};
    const qint64 n = day.toJulianDay();
    // Each list is indexed by (7n + salt) modulo its size, so one day later an index moves 7
    // places: in the 11 soups, index 2 becomes 9 and then 5. n is a positive Julian day, so the
    // modulo never goes negative.
    const auto pick = [n](const QStringList &list, qint64 salt) { return list[int((n * 7 + salt) % list.size())]; };
    const auto meal = [&](qint64 salt) {
        // The two side dishes use salts 2 apart (salt + 3 and salt + 5), so in the 10-item side
        // list they always land on different dishes.
        return QStringList{pick(rice, salt), pick(soup, salt + 1), pick(main, salt + 2), pick(side, salt + 3),
                           pick(side, salt + 5), pick(extra, salt + 4)}
            .join(u'\n');
    };
    // Breakfast, lunch and dinner use salts 0, 3 and 6, and the meal page reads them back in this
    // order by index.
    return QJsonArray{meal(0), meal(3), meal(6)};
}

ScriptedAnswer html(const QString &title, const QString &body)
{
    // The title fills both %1 placeholders, the page title and the heading. arg with two strings
    // substitutes both in one pass, so a % sign inside the body is not replaced again. Neither
    // argument is escaped here, so callers pass escaped or fixed text.
    const QString page = QStringLiteral("<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\">"
                                        "<meta name=\"viewport\" content=\"width=device-width\">"
                                        "<title>%1</title><style>"
                                        ":root{color-scheme:light dark}"
                                        "body{font-family:'Noto Sans CJK KR',sans-serif;max-width:40em;margin:2em auto;"
                                        "padding:0 1em;line-height:1.6}"
                                        "h2{margin-top:1.5em}.meal{white-space:pre-line}"
                                        "</style></head><body><h1>%1</h1>%2</body></html>")
                             .arg(title, body);
    return ScriptedAnswer::raw(200, page.toUtf8(), "text/html; charset=utf-8");
}

QString mealSection(const QString &name, const QString &lines)
{
    // The lines are escaped, and the meal class sets white-space: pre-line, so the newlines that
    // mealsOf joins with show as line breaks.
    return QStringLiteral("<h2>%1</h2><p class=\"meal\">%2</p>").arg(name, lines.toHtmlEscaped());
}

} // namespace

void seedDemoMealsAndPages(FakeService &service, const QByteArray &token)
{
    // The token is copied into the closure. The header must equal "Bearer " plus the token
    // exactly, with no trimming or case folding.
    const auto authorized = [token](const RecordedRequest &request) {
        return request.header("Authorization") == "Bearer " + token;
    };
    const auto unauthorized = [] { return ScriptedAnswer::json(401, QJsonObject{{"message", "unauthorized"}}); };

    // The bulk answer recomputes today on each request, so it follows the date even when the
    // service runs past midnight.
    service.setHandler("GET", "/api/v1/meals", [=](const RecordedRequest &request) {
        if (!authorized(request))
            return unauthorized();
        QJsonObject days;
        const QDate today = todayInSeoul();
        for (int i = -kDaysBefore; i <= kDaysAfter; ++i)
            days.insert(dayKey(today.addDays(i)), mealsOf(today.addDays(i)));
        return ScriptedAnswer::json(200, days);
    });
    // One route per day; a day outside the range answers 404, which the app reads as "no meals".
    const QDate today = todayInSeoul();
    // These routes are fixed to the days around the seeding date, and each closure captures its
    // own day, so a per-day answer never depends on the current date.
    for (int i = -kDaysBefore; i <= kDaysAfter; ++i) {
        const QDate day = today.addDays(i);
        service.setHandler("GET", "/api/v1/meals/" + dayKey(day).toLatin1(), [=](const RecordedRequest &request) {
            return authorized(request) ? ScriptedAnswer::json(200, mealsOf(day)) : unauthorized();
        });
    }

    // The meal page is served without a token check and always shows the current day in Seoul.
    service.setHandler("GET", "/meal", [](const RecordedRequest &) {
        const QDate day = todayInSeoul();
        const QJsonArray meals = mealsOf(day);
        return html(QStringLiteral("오늘의 급식"),
                    QStringLiteral("<p>%1</p>").arg(day.toString(QStringLiteral("yyyy년 M월 d일"))) +
                        mealSection(QStringLiteral("아침"), meals[0].toString()) +
                        mealSection(QStringLiteral("점심"), meals[1].toString()) +
                        mealSection(QStringLiteral("저녁"), meals[2].toString()));
    });
    service.setAnswer("GET", "/intro.html",
                      html(QStringLiteral("도움말"),
                           QStringLiteral("<p>자른고등학교 앱은 급식, 벌점, 자습 신청, 외출 신청, 기숙사 신청, 알림을 "
                                          "한 창에서 보여 줍니다.</p><h2>시작하기</h2><p>왼쪽 목록에서 원하는 "
                                          "메뉴를 고르세요. F5 또는 Ctrl+R로 새로고침하고, Ctrl+Q로 종료합니다.</p>"
                                          "<h2>문의</h2><p>피드백 메뉴에서 버그나 제안을 보내 주세요.</p>"
                                          "<p>이 페이지는 데모 서비스가 제공합니다.</p>")));
    service.setAnswer("GET", "/start-app.html",
                      html(QStringLiteral("앱 시작하기"),
                           QStringLiteral("<p>최신 버전의 앱을 설치하고 학교 계정으로 로그인하세요.</p>"
                                          "<ol><li>앱을 엽니다.</li><li>로그인 버튼을 누르고 학번과 비밀번호를 "
                                          "입력합니다.</li><li>시작하기 안내를 따라 알림을 허용합니다.</li></ol>"
                                          "<p>이 페이지는 데모 서비스가 제공합니다.</p>")));
    service.setAnswer("GET", "/",
                      html(QStringLiteral("자른고등학교 (데모)"),
                           QStringLiteral("<p>학교 웹 서비스의 데모입니다. <a href=\"/intro.html\">도움말</a> · "
                                          "<a href=\"/start-app.html\">앱 시작하기</a></p>")));

    // The demo student's picture (the avatar service answers by the SHA-256 of the address) and the page
    // where a picture is changed.
    const QByteArray avatarHash =
        QCryptographicHash::hash(QByteArrayLiteral("student@example.org"), QCryptographicHash::Sha256).toHex();
    // The digest is taken of the literal exactly as written, with no trimming or lowercasing, and
    // hex-encoded in lowercase.
    service.setAnswer("GET", "/avatar/" + avatarHash,
                      ScriptedAnswer::raw(200,
                                          "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 8\">"
                                          "<rect width=\"8\" height=\"8\" fill=\"#4a7bd0\"/>"
                                          "<rect x=\"2\" y=\"2\" width=\"1\" height=\"1\" fill=\"#fff\"/>"
                                          "<rect x=\"5\" y=\"2\" width=\"1\" height=\"1\" fill=\"#fff\"/>"
                                          "<rect x=\"2\" y=\"5\" width=\"4\" height=\"1\" fill=\"#fff\"/></svg>",
                                          "image/svg+xml"));
    service.setAnswer("GET", "/profile",
                      html(QStringLiteral("프로필 사진"),
                           QStringLiteral("<p>데모에서는 프로필 사진을 바꿀 수 없습니다.</p>")));

    // The update check compares the version the app names ("Client-Version: macOS 2.2.1") with the newest
    // release, the first of the app's release notes; and the usage report is taken.
    service.setHandler("GET", "/api/v1/devices/iosversion", [=](const RecordedRequest &request) {
        if (!authorized(request))
            return unauthorized();
        const QByteArray client = request.header("Client-Version");
        // The version is the text after the last space, so "macOS 2.2.1" gives "2.2.1". With no
        // space, lastIndexOf gives -1 and the whole header is parsed.
        const QVersionNumber version = QVersionNumber::fromString(QString::fromLatin1(client.mid(client.lastIndexOf(' ') + 1)));
        // A header that does not parse gives a null version and so no update. "2.1.9" is older and
        // reports has_update true, while "2.2.1" itself does not.
        const bool older = !version.isNull() && version < QVersionNumber(2, 2, 1);
        return ScriptedAnswer::json(200, QJsonObject{{"has_update", older}});
    });
    service.setHandler("PUT", "/api/v1/analytics/reports", [=](const RecordedRequest &request) {
        return authorized(request) ? ScriptedAnswer::json(200, QJsonObject{}) : unauthorized();
    });

    // Feedback: each one is published under its own address, which the success alert offers to open.
    auto published = std::make_shared<QList<QJsonObject>>();
    const QString host = service.host();
    service.setHandler("PUT", "/api/v1/feedbacks", [=](const RecordedRequest &request) {
        if (!authorized(request))
            return unauthorized();
        const QJsonObject body = request.json().toObject();
        // An empty title or content is refused with 400 before anything is stored, so the
        // numbering counts accepted feedback only.
        if (body.value("title").toString().isEmpty() || body.value("content").toString().isEmpty())
            return ScriptedAnswer::json(400, QJsonObject{{"message", "invalid_feedback"}});
        published->append(body);
        // The id is the list size after appending, so ids start at 1: the third accepted feedback
        // gets id 3 and is read back from index 2. host was read once, at seeding.
        const QString url = QStringLiteral("https://%1/feedbacks/view?id=%2").arg(host).arg(published->size());
        return ScriptedAnswer::json(200, QJsonObject{{"url", url}});
    });
    service.setHandler("GET", "/feedbacks/view", [=](const RecordedRequest &request) {
        bool ok = false;
        const qsizetype id = QUrlQuery(QString::fromLatin1(request.query())).queryItemValue(QStringLiteral("id")).toLongLong(&ok);
        // A missing or non-numeric id leaves ok false, and the range test turns away zero,
        // negative numbers and ids not yet published. This page needs no token.
        if (!ok || id < 1 || id > published->size())
            return html(QStringLiteral("피드백"), QStringLiteral("<p>게시된 피드백이 없습니다.</p>"));
        static const QStringList categories{"버그", "기능 추가", "기능 개선"};
        const QJsonObject feedback = published->at(id - 1);
        // A missing category reads as 0 and so shows the first category, while numbers outside the
        // list show an empty one. The title is escaped here because html() does not escape.
        const int category = feedback.value("category").toInt();
        return html(feedback.value("title").toString().toHtmlEscaped(),
                    QStringLiteral("<p>분류: %1</p><p class=\"meal\">%2</p>")
                        .arg(category >= 0 && category < categories.size() ? categories[category] : QString(),
                             feedback.value("content").toString().toHtmlEscaped()));
    });
}
