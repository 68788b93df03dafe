#pragma once

#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
template <typename T>
class Setting;

// The "앱 설정" page: the user's settings, the app version and the page's actions (update check,
// getting-started pages again, widget reloads, clearing the meal cache and the web pages' data).
//
// Every control shows its stored key and follows every write or removal of it at once, whoever made
// it; showing a value never writes it back. Only a user's change writes, with the key's own type.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(QWidget *parent = nullptr);

    // What "자습실 WebView 캐시 삭제" runs; by default WebModule::clearWebData (tests replace it).
    void setWebDataClearer(std::function<void()> clearer) { m_webDataClearer = std::move(clearer); }

    void reopenGettingStarted();
    void reloadPenaltyWidget();
    void reloadMealWidget();
    void clearMealCache();
    void clearWebViewCache();

private:
    void buildPage();
    // Shows the stored value of `key` (of either store) in its control.
    void showStored(const QString &key);
    void showAll();
    void showDarkMode();
    void showOptimizedLayouts();
    void showMealCache();
    void showActionLabels();

    QButtonGroup *m_darkMode = nullptr;
    QComboBox *m_optimizedLayouts = nullptr;
    QLabel *m_mealCacheUpdated = nullptr;
    QPushButton *m_clearMealCache = nullptr;
    QPushButton *m_penaltyWidgetButton = nullptr;
    QPushButton *m_mealWidgetButton = nullptr;
    QPushButton *m_webCacheButton = nullptr;
    struct Toggle {
        const Setting<bool> *setting;
        QCheckBox *box;
    };
    // The Boolean toggles, by key.
    QHash<QString, Toggle> m_toggles;

    // The version as the app names itself (the application's version); absent when it names none.
    std::optional<QString> m_appVersion;
    // Start false with each page and never go back while it shows.
    bool m_penaltyWidgetRefreshed = false;
    bool m_mealWidgetRefreshed = false;
    bool m_cacheDeleted = false;
    // Set while controls are brought up to date with the stores, so that nothing is written back.
    bool m_showingStored = false;

    std::function<void()> m_webDataClearer;
};
