#include "client/DateFormat.h"

#include <QRegularExpression>

namespace {

// [0-9] rather than \d: \d would also accept other scripts' digits.
const QRegularExpression &dayKeyPattern()
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{4})([0-9]{2})([0-9]{2})\\z"));
    return re;
}

QDate seoulDate(const QDateTime &dateTime)
{
    return dateTime.toTimeZone(seoulTimeZone()).date();
}

// Built by hand: QLocale's narrow names vary with the ICU data and the build.
QString narrowKoreanWeekday(int dayOfWeek)
{
    static const char16_t *const names[] = {u"월", u"화", u"수", u"목", u"금", u"토", u"일"};
    if (dayOfWeek < 1 || dayOfWeek > 7)
        return {};
    return QString::fromUtf16(names[dayOfWeek - 1]);
}

} // namespace

QTimeZone seoulTimeZone()
{
    static const QTimeZone zone = [] {
        QTimeZone seoul(QByteArrayLiteral("Asia/Seoul"));
        // Seoul has kept +09:00 without daylight saving since 1988, so the fixed zone only differs for
        // dates nobody sends us.
        return seoul.isValid() ? seoul : QTimeZone(9 * 3600);
    }();
    return zone;
}

QString dayKey(const QDateTime &dateTime)
{
    return seoulDate(dateTime).toString(QStringLiteral("yyyyMMdd"));
}

std::optional<QDateTime> parseDayKey(const QString &key)
{
    const QRegularExpressionMatch m = dayKeyPattern().match(key);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const QDateTime start = date.startOfDay(seoulTimeZone());
    if (!start.isValid())
        return std::nullopt;
    return start.toUTC();
}

std::optional<QDateTime> parseISODate(const QString &text)
{
    // Parsed by hand: QDateTime::fromString reads a literal 'Z' as local time and rejects instants that
    // fall into a local daylight-saving gap. Only the one fixed shape is read, ASCII digits where 'd' is;
    // a snapshot reads two of these, so no pattern matcher runs per answer.
    static constexpr QStringView shape = u"dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != shape.size())
        return std::nullopt;
    for (qsizetype i = 0; i < shape.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (shape[i] == u'd' ? (c < u'0' || c > u'9') : c != shape[i].unicode())
            return std::nullopt;
    }
    const auto number = [&text](qsizetype from, qsizetype length) {
        int n = 0;
        for (qsizetype i = from; i < from + length; ++i)
            n = n * 10 + (text.at(i).unicode() - u'0');
        return n;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

QString formatISODate(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    // QDateTime::toString(format) is locale-independent, which is what the wire needs.
    return dateTime.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString timeString(const QDateTime &dateTime)
{
    return dateTime.toTimeZone(seoulTimeZone()).toString(QStringLiteral("HH:mm"));
}

QString relativeDayString(const QDateTime &date, const QDateTime &now)
{
    const QDate day = seoulDate(date);
    const QDate today = seoulDate(now);
    switch (today.daysTo(day)) {
    case 0:
        return QStringLiteral("오늘");
    case 1:
        return QStringLiteral("내일");
    case -1:
        return QStringLiteral("어제");
    default:
        break;
    }
    if (day.year() == today.year())
        return QStringLiteral("%1월 %2일").arg(day.month()).arg(day.day());
    return day.toString(QStringLiteral("yyyy.MM.dd"));
}

QString timeRangeString(const QDateTime &start, const QDateTime &end, const QDateTime &now)
{
    QString text = relativeDayString(start, now) + QLatin1Char(' ') + timeString(start) + QStringLiteral(" ~ ");
    if (seoulDate(start) != seoulDate(end))
        text += relativeDayString(end, now) + QLatin1Char(' ');
    return text + timeString(end);
}

QString formatDormDay(const QString &text, const QDateTime &now)
{
    if (text == QLatin1String("sat"))
        return QStringLiteral("토요일 기본값");
    if (text == QLatin1String("sun"))
        return QStringLiteral("일요일 기본값");

    const std::optional<QDateTime> instant = parseDayKey(text);
    if (!instant)
        return text; // the service sends day keys; anything else is still better shown than hidden

    const QDate day = seoulDate(*instant);
    QString label = QStringLiteral("%1월 %2일 %3요일")
                        .arg(day.month())
                        .arg(day.day())
                        .arg(narrowKoreanWeekday(day.dayOfWeek()));
    const qint64 offset = seoulDate(now).daysTo(day);
    if (offset == 0)
        label += QStringLiteral(" (오늘)");
    else if (offset == 1)
        label += QStringLiteral(" (내일)");
    return label;
}
