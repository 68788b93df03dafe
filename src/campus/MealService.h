#pragma once

#include "client/Meal.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

// The school's meals for a range of days, cached in the app-group store where the desktop widgets (a
// separate executable) and the settings page read it, and the meal that is current at a given moment.
//
// Stored keys, shared with the widgets: "mealCache" (the whole cache as compact JSON, day key to meal),
// "mealCacheUpdated" (day key of the last full refresh) and "mealCacheLastDate" (greatest cached day key
// after that refresh). Day keys and hours are always those of Asia/Seoul.
class MealService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QDateTime date READ date NOTIFY dateChanged)
    Q_PROPERTY(bool isToday READ isToday NOTIFY isTodayChanged)
    Q_PROPERTY(bool isTomorrow READ isTomorrow NOTIFY isTomorrowChanged)
    Q_PROPERTY(std::optional<QString> currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(std::optional<QStringList> currentMeal READ currentMeal NOTIFY currentMealChanged)
public:
    // "Now"; tests fix it. The default reads the system clock.
    using Clock = std::function<QDateTime()>;
    // The meal name ("breakfast", "lunch", "dinner" or "tomorrow") and its dish lines.
    using Choice = std::pair<QString, QStringList>;

    // Loads the stored cache into memory.
    explicit MealService(QObject *parent = nullptr, Clock clock = {});

    // The moment whose meal was published last (moved one day ahead from 19:00 on), in UTC.
    QDateTime date() const { return m_date; }
    bool isToday() const { return m_isToday; }
    bool isTomorrow() const { return m_isTomorrow; }
    std::optional<QString> currentTime() const { return m_currentTime; }
    std::optional<QStringList> currentMeal() const { return m_currentMeal; }
    // The cache in memory, by day key.
    const QMap<QString, Meal> &mealCache() const { return m_mealCache; }

    // Reads the stored cache. Nothing stored: the cache stays as it is; undecodable: the cache becomes
    // empty and the stored bytes stay.
    void loadMealCache();
    // Fetches every day from the service and replaces the cache, then stores it with today's key under
    // "mealCacheUpdated" and the greatest day key (if any) under "mealCacheLastDate". A failure is
    // rethrown with the cache and all three keys as they were.
    QCoro::Task<void> refreshMealCache();
    // Removes the three stored keys. The cache in memory stays (the main window's service keeps its own).
    void clearMealCache();
    // Whether a full refresh is due; never fails.
    bool mealCacheNeedsRefresh() const;
    // Stores the cache under "mealCache"; never touches the two date keys.
    void saveMealCache();
    // Chooses the meal current at `date` by its Seoul hour (from 19:00 the next day's breakfast), takes
    // that day from the cache or fetches and caches it, and publishes date, currentTime and currentMeal.
    // A failed fetch is rethrown; only the day's flag has changed then.
    QCoro::Task<Choice> updateMeal(QDateTime date);

Q_SIGNALS:
    void dateChanged();
    void isTodayChanged();
    void isTomorrowChanged();
    void currentTimeChanged();
    void currentMealChanged();

private:
    QDateTime now() const;
    void setDayFlags(bool today, bool tomorrow);

    Clock m_clock;
    QDateTime m_date;
    bool m_isToday = false;
    bool m_isTomorrow = false;
    std::optional<QString> m_currentTime;
    std::optional<QStringList> m_currentMeal;
    QMap<QString, Meal> m_mealCache;
};

// The sidebar's meal service, kept by the main list for its lifetime.
MealService *makeMealService(QObject *parent = nullptr, MealService::Clock clock = {});
