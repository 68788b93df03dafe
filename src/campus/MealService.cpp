#include "campus/MealService.h"

#include "client/DateFormat.h"
#include "client/SettingsKeys.h"
#include "client/ZARNClient.h"

#include <QPointer>
#include <cstdio>

namespace {

// Whole days from `from` to `to` on the Seoul calendar, counted toward zero: a day and 23 hours is one
// day, minus a day and 23 hours is minus one.
qint64 wholeDays(const QDateTime &from, const QDateTime &to)
{
    const QDateTime start = from.toTimeZone(seoulTimeZone());
    const QDateTime end = to.toTimeZone(seoulTimeZone());
    qint64 days = start.date().daysTo(end.date());
    if (days > 0 && start.addDays(days) > end)
        --days;
    else if (days < 0 && start.addDays(days) < end)
        ++days;
    return days;
}

} // namespace

MealService::MealService(QObject *parent, Clock clock)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_date(now())
{
    loadMealCache();
}

MealService *makeMealService(QObject *parent, MealService::Clock clock)
{
    return new MealService(parent, std::move(clock));
}

QDateTime MealService::now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }

void MealService::loadMealCache()
{
    if (!Settings::mealCache.isStored())
        return;
    // A value that is no data at all counts as undecodable, like bytes that are no cache.
    const std::optional<QByteArray> bytes = Settings::mealCache.stored();
    m_mealCache = (bytes ? Meal::decodeCache(*bytes) : std::nullopt).value_or(QMap<QString, Meal>());
}

void MealService::saveMealCache() { Settings::mealCache.set(Meal::encodeCache(m_mealCache)); }

QCoro::Task<void> MealService::refreshMealCache()
{
    std::fprintf(stderr, "refreshing mealcache\n");
    QPointer<MealService> self(this);
    QMap<QString, Meal> meals = co_await ZARNClient::getMeals();
    if (!self)
        co_return;
    m_mealCache = std::move(meals);
    saveMealCache();
    Settings::mealCacheUpdated.set(dayKey(now()));
    // QMap keeps its keys in ascending order; eight-digit keys sort as their days do.
    if (!m_mealCache.isEmpty())
        Settings::mealCacheLastDate.set(m_mealCache.lastKey());
}

void MealService::clearMealCache()
{
    SettingsStore &store = Settings::mealCache.store();
    Settings::mealCache.remove();
    Settings::mealCacheUpdated.remove();
    Settings::mealCacheLastDate.remove();
    store.sync();
}

bool MealService::mealCacheNeedsRefresh() const
{
    const std::optional<QString> lastDate = Settings::mealCacheLastDate.stored();
    const std::optional<QString> updated = Settings::mealCacheUpdated.stored();
    if (!lastDate || !updated || updated->isEmpty())
        return true;

    const std::optional<QDateTime> lastDay = parseDayKey(*lastDate);
    if (!lastDay)
        return true;
    const QDateTime current = now();
    // Days far enough ahead are cached: no refresh, however old the last one is.
    if (wholeDays(current, *lastDay) > 4)
        return false;

    const std::optional<QDateTime> updatedDay = parseDayKey(*updated);
    if (!updatedDay)
        return true;
    return wholeDays(*updatedDay, current) > 0;
}

void MealService::setDayFlags(bool today, bool tomorrow)
{
    const bool todayChanged = m_isToday != today;
    const bool tomorrowChanged = m_isTomorrow != tomorrow;
    m_isToday = today;
    m_isTomorrow = tomorrow;
    if (todayChanged)
        Q_EMIT isTodayChanged();
    if (tomorrowChanged)
        Q_EMIT isTomorrowChanged();
}

QCoro::Task<MealService::Choice> MealService::updateMeal(QDateTime date)
{
    QDateTime day = date.toTimeZone(seoulTimeZone());
    const int hour = day.time().hour();
    // Saturday and Sunday; it only decides hour 8, before any move to the next day.
    const bool weekend = day.date().dayOfWeek() >= Qt::Saturday;

    QString name;
    QStringList Meal::*lines = &Meal::breakfast;
    if (hour >= 19) {
        name = QStringLiteral("tomorrow");
        day = day.addDays(1); // same time of day on the next Seoul day
    } else if (hour < 8 || (hour == 8 && weekend)) {
        name = QStringLiteral("breakfast");
    } else if (hour <= 12) {
        name = QStringLiteral("lunch");
        lines = &Meal::lunch;
    } else {
        name = QStringLiteral("dinner");
        lines = &Meal::dinner;
    }
    // Only the chosen day's flag is meaningful; the other is cleared so the two never disagree.
    setDayFlags(hour < 19, hour >= 19);

    const QString key = dayKey(day);
    QPointer<MealService> self(this);
    Meal meal;
    if (auto hit = m_mealCache.constFind(key); hit != m_mealCache.constEnd()) {
        meal = *hit;
    } else {
        meal = co_await ZARNClient::getMeal(day);
        if (!self)
            co_return Choice{name, meal.*lines};
        m_mealCache.insert(key, meal);
        saveMealCache();
    }

    // All three are in place before anyone hears of a change.
    const QDateTime newDate = day.toUTC();
    const QStringList dishes = meal.*lines;
    const bool dateChanged = m_date != newDate;
    const bool timeChanged = m_currentTime != name;
    const bool mealChanged = m_currentMeal != dishes;
    m_date = newDate;
    m_currentTime = name;
    m_currentMeal = dishes;
    if (dateChanged)
        Q_EMIT this->dateChanged();
    if (timeChanged)
        Q_EMIT currentTimeChanged();
    if (mealChanged)
        Q_EMIT currentMealChanged();
    co_return Choice{name, dishes};
}
