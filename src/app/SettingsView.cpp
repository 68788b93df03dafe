/*
 * Builds the settings page as grouped sections inside a scroll area and keeps every control in
 * step with the two settings stores. The show* methods fill each control from its stored key.
 * While they run, m_showingStored is set, so the controls' change signals write nothing back; only
 * a user's change gets past that guard and writes the setting. The stores' changed signals feed
 * keys back into showStored or showMealCache. The action buttons run their action and then relabel
 * themselves through showActionLabels.
 */
#include "app/SettingsView.h"

#include "app/QuitForUpdateCheck.h"
#include "app/WebModule.h"
#include "campus/MealService.h"
#include "client/SettingsKeys.h"
#include "platform/WidgetCenter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>

namespace {

// The theme choices in the order shown; the index is the button's id in its group.
struct Choice {
    // Latin-1 text, turned into the control's object name.
    const char *objectName;
    QString text;
    QString value;
};
// Built once on first call; the ids 0 to 2 index it directly.
const std::array<Choice, 3> &darkModeChoices()
{
    static const std::array<Choice, 3> choices{{
        {"darkModeDefault", QStringLiteral("시스템 설정 사용"), QStringLiteral("default")},
        {"darkModeDark", QStringLiteral("다크"), QStringLiteral("dark")},
        {"darkModeLight", QStringLiteral("라이트"), QStringLiteral("light")},
    }};
    return choices;
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    // Qt::PlainText stops QLabel from reading the text as rich text.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *secondaryLabel(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    // The placeholder role is the palette colour this page uses for secondary text.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// One grouped section: its header (if any) as the group's title, its rows inside, its footer below.
QVBoxLayout *addSection(QVBoxLayout *page, QWidget *parent, const QString &header, const QString &footer = {})
{
    // An empty header gives an untitled box, as the meal-widget section uses.
    auto *box = new QGroupBox(header, parent);
    auto *rows = new QVBoxLayout(box);
    page->addWidget(box);
    if (!footer.isEmpty()) {
        // Added to the page after the box, so the note sits below the frame, not inside it; its
        // font shrinks to 85%, e.g. 10 pt to 8.5 pt.
        QLabel *note = secondaryLabel(footer, parent);
        note->setWordWrap(true);
        QFont font = note->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        note->setFont(font);
        page->addWidget(note);
    }
    return rows;
}

// A button alone in its row, at the trailing edge.
QPushButton *addButtonRow(QVBoxLayout *rows, QWidget *parent, const char *objectName, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    auto *row = new QHBoxLayout;
    // The stretch before the button pushes it to the row's trailing edge.
    row->addStretch();
    row->addWidget(button);
    rows->addLayout(row);
    return button;
}

// A title with a value on the trailing side.
QLabel *addValueRow(QVBoxLayout *rows, QWidget *parent, const char *objectName, const QString &title)
{
    // Starts empty; the caller sets or updates the text.
    QLabel *value = secondaryLabel(QString(), parent);
    value->setObjectName(QString::fromLatin1(objectName));
    auto *row = new QHBoxLayout;
    row->addWidget(plainLabel(title, parent));
    row->addStretch();
    row->addWidget(value);
    rows->addLayout(row);
    return value;
}

} // namespace

SettingsView::SettingsView(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("앱 설정"));
    setMinimumWidth(400);
    const QString version = QCoreApplication::applicationVersion();
    // With no version the row falls back to "unknown".
    if (!version.isEmpty())
        m_appVersion = version;
    // The embedded pages' cache, on disk and in memory; their cookies stay.
    m_webDataClearer = &WebModule::clearWebData;

    // The controls must exist before showAll fills them. Their own write-back connections are made
    // inside buildPage, but showAll sets the guard, so the first fill writes nothing.
    buildPage();
    showAll();

    // Keys of the standard store go to showStored, which does nothing for a key with no control.
    // Of the app-group store, only the meal cache timestamp is watched.
    connect(&SettingsStore::standard(), &SettingsStore::changed, this, &SettingsView::showStored);
    connect(&SettingsStore::appGroup(), &SettingsStore::changed, this, [this](const QString &key) {
        if (key == Settings::mealCacheUpdated.key())
            showMealCache();
    });
}

void SettingsView::buildPage()
{
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *page = new QVBoxLayout(content);
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // 일반
    QVBoxLayout *general = addSection(page, content, QStringLiteral("일반"));
    auto *themeRow = new QHBoxLayout;
    themeRow->addWidget(plainLabel(QStringLiteral("테마"), content), 0, Qt::AlignTop);
    themeRow->addStretch();
    auto *themeChoices = new QVBoxLayout;
    // Exclusive by default, so checking one radio unchecks the others; each button's id is its
    // index in darkModeChoices().
    m_darkMode = new QButtonGroup(this);
    for (int id = 0; id < int(darkModeChoices().size()); ++id) {
        const Choice &choice = darkModeChoices()[id];
        auto *radio = new QRadioButton(choice.text, content);
        radio->setObjectName(QString::fromLatin1(choice.objectName));
        m_darkMode->addButton(radio, id);
        themeChoices->addWidget(radio);
    }
    themeRow->addLayout(themeChoices);
    general->addLayout(themeRow);
    // idToggled fires both for the button turned off and for the one turned on. Only the newly
    // checked one writes, and only for a user's change.
    connect(m_darkMode, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && !m_showingStored)
            Settings::darkMode.set(darkModeChoices()[id].value);
    });
    // Set once at construction; the version is not watched afterwards.
    addValueRow(general, content, "appVersion", QStringLiteral("앱 버전"))
        ->setText(m_appVersion.value_or(QStringLiteral("unknown")));
    QPushButton *update = addButtonRow(general, content, "updateButton",
                                       QStringLiteral("지금 업데이트 확인(앱이 즉시 종료됨, 재실행해서 업데이트 확인)"));
    // quitForUpdateCheck ends the process unless a test has replaced its exit.
    connect(update, &QPushButton::clicked, this, [] { quitForUpdateCheck(); });
    QPushButton *gettingStarted =
        addButtonRow(general, content, "gettingStartedButton", QStringLiteral("처음 실행 페이지 다시 보기"));
    connect(gettingStarted, &QPushButton::clicked, this, &SettingsView::reopenGettingStarted);

    // Registers each Boolean setting in m_toggles under its key so showStored can find its box.
    // The setting is held by pointer, so it must outlive the page. Keys must be distinct, or a
    // later insert replaces the earlier entry.
    const auto addToggle = [this, content](QVBoxLayout *rows, const Setting<bool> &setting, const QString &text) {
        auto *box = new QCheckBox(text, content);
        box->setObjectName(setting.key());
        rows->addWidget(box);
        m_toggles.insert(setting.key(), Toggle{&setting, box});
        connect(box, &QCheckBox::toggled, this, [this, s = &setting](bool on) {
            if (!m_showingStored)
                s->set(on);
        });
    };

    // 벌점
    QVBoxLayout *penalty = addSection(page, content, QStringLiteral("벌점"));
    addToggle(penalty, Settings::showPenaltyGraph, QStringLiteral("벌점 그래프 표시"));
    // Created with no text; showActionLabels fills it at the end of construction.
    m_penaltyWidgetButton = addButtonRow(penalty, content, "penaltyWidgetButton", QString());
    connect(m_penaltyWidgetButton, &QPushButton::clicked, this, &SettingsView::reloadPenaltyWidget);

    // 급식
    QVBoxLayout *meal = addSection(page, content, QStringLiteral("급식"),
                                   QStringLiteral("급식 캐시는 삭제할 경우 앱을 다시 열 때 재생성됩니다."));
    m_mealCacheUpdated = addValueRow(meal, content, "mealCacheUpdated", QStringLiteral("마지막 캐시 업데이트"));
    m_clearMealCache = addButtonRow(meal, content, "clearMealCacheButton", QStringLiteral("급식 캐시 삭제"));
    connect(m_clearMealCache, &QPushButton::clicked, this, &SettingsView::clearMealCache);

    // Meal widget, without header or footer.
    QVBoxLayout *mealWidget = addSection(page, content, QString());
    m_mealWidgetButton = addButtonRow(mealWidget, content, "mealWidgetButton", QString());
    connect(m_mealWidgetButton, &QPushButton::clicked, this, &SettingsView::reloadMealWidget);

    // 자습 신청
    QVBoxLayout *reserve =
        addSection(page, content, QStringLiteral("자습 신청"),
                   QStringLiteral("a1, a7같은 지나치게 긴 구역의 레이아웃을 변경해 한 화면에 최대한 많은 좌석이 보이게 합니다."));
    m_webCacheButton = addButtonRow(reserve, content, "webCacheButton", QString());
    connect(m_webCacheButton, &QPushButton::clicked, this, &SettingsView::clearWebViewCache);
    addToggle(reserve, Settings::useVibration, QStringLiteral("햅틱 효과 사용(트랙패드)"));
    addToggle(reserve, Settings::displayImage, QStringLiteral("자습실 이미지 표시"));
    addToggle(reserve, Settings::showAllRooms, QStringLiteral("자습실 선택에 '전체' 옵션 추가"));
    addToggle(reserve, Settings::slimAreaSelection, QStringLiteral("구역 리스트 더 얇게 표시"));
    addToggle(reserve, Settings::infoAtTop, QStringLiteral("신청 정보를 리스트 위쪽에 표시"));
    auto *layoutsRow = new QHBoxLayout;
    QLabel *layoutsLabel = plainLabel(QStringLiteral("최적화된 레이아웃 사용"), content);
    layoutsRow->addWidget(layoutsLabel);
    layoutsRow->addStretch();
    m_optimizedLayouts = new QComboBox(content);
    m_optimizedLayouts->setObjectName(Settings::useOptimizedLayouts.key());
    // Each item's data is the number stored for it, which is what findData matches when showing
    // the stored value.
    m_optimizedLayouts->addItem(QStringLiteral("사용하지 않음"), 0);
    m_optimizedLayouts->addItem(QStringLiteral("신청 시간에만"), 1);
    m_optimizedLayouts->addItem(QStringLiteral("항상"), 2);
    // The label names the picker for a screen reader.
    layoutsLabel->setBuddy(m_optimizedLayouts);
    layoutsRow->addWidget(m_optimizedLayouts);
    reserve->addLayout(layoutsRow);
    // The index is -1 when the selection is cleared, e.g. by showOptimizedLayouts for an unknown
    // number; that case writes nothing. Otherwise the chosen item's number is stored.
    connect(m_optimizedLayouts, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && !m_showingStored)
            Settings::useOptimizedLayouts.set(m_optimizedLayouts->itemData(index).toLongLong());
    });

    page->addStretch();
}

void SettingsView::showStored(const QString &key)
{
    // Dark mode and the layout picker have their own show methods; any other key is looked up
    // among the toggles, and an unknown key is ignored.
    if (key == Settings::darkMode.key())
        showDarkMode();
    else if (key == Settings::useOptimizedLayouts.key())
        showOptimizedLayouts();
    else if (const auto toggle = m_toggles.constFind(key); toggle != m_toggles.constEnd()) {
        // Restores the flag's previous value at scope end, so a nested show keeps the guard set
        // for the outer one.
        const QScopedValueRollback showing(m_showingStored, true);
        toggle->box->setChecked(toggle->setting->value());
    }
}

void SettingsView::showAll()
{
    // Reuses the single-key path for every registered toggle.
    for (const Toggle &toggle : std::as_const(m_toggles))
        showStored(toggle.setting->key());
    showDarkMode();
    showOptimizedLayouts();
    showMealCache();
    showActionLabels();
}

void SettingsView::showDarkMode()
{
    const QScopedValueRollback showing(m_showingStored, true);
    const QString stored = Settings::darkMode.value();
    const auto &choices = darkModeChoices();
    const auto chosen = std::find_if(choices.begin(), choices.end(),
                                     [&](const Choice &choice) { return choice.value == stored; });
    if (chosen != choices.end()) {
        // The match's position in the array is its button's id, e.g. "dark" is id 1.
        m_darkMode->button(int(chosen - choices.begin()))->setChecked(true);
        return;
    }
    // A value the picker does not offer: no choice is shown (the root view applies it as light).
    m_darkMode->setExclusive(false);
    for (QAbstractButton *button : m_darkMode->buttons())
        button->setChecked(false);
    m_darkMode->setExclusive(true);
}

void SettingsView::showOptimizedLayouts()
{
    const QScopedValueRollback showing(m_showingStored, true);
    // A stored number the picker does not offer selects nothing.
    m_optimizedLayouts->setCurrentIndex(m_optimizedLayouts->findData(Settings::useOptimizedLayouts.value()));
}

void SettingsView::showMealCache()
{
    const QString updated = Settings::mealCacheUpdated.value();
    // An empty timestamp counts as no cache: the row shows a placeholder and the clear button is
    // disabled.
    m_mealCacheUpdated->setText(updated.isEmpty() ? QStringLiteral("없음") : updated);
    m_clearMealCache->setEnabled(!updated.isEmpty());
}

void SettingsView::showActionLabels()
{
    // Each label reads from its done flag, so the page reflects actions taken since it was built.
    m_penaltyWidgetButton->setText(m_penaltyWidgetRefreshed ? QStringLiteral("벌점 위젯 새로고침됨")
                                                            : QStringLiteral("벌점 위젯 강제 새로고침"));
    m_mealWidgetButton->setText(m_mealWidgetRefreshed ? QStringLiteral("급식 위젯 새로고침됨")
                                                      : QStringLiteral("급식 위젯 강제 새로고침"));
    m_webCacheButton->setText(m_cacheDeleted ? QStringLiteral("자습실 WebView 캐시 삭제됨")
                                             : QStringLiteral("자습실 WebView 캐시 삭제"));
}

void SettingsView::reopenGettingStarted()
{
    // The root view follows the key and shows the getting-started pages.
    Settings::showGettingStarted.set(true);
}

void SettingsView::reloadPenaltyWidget()
{
    // Asks WidgetCenter to reload the timelines of this widget kind, then switches the button to
    // its done wording.
    WidgetCenter::shared().reloadTimelines(QStringLiteral("PenaltyWidget"));
    m_penaltyWidgetRefreshed = true;
    showActionLabels();
}

void SettingsView::reloadMealWidget()
{
    // As for the penalty widget, with the meal widget's kind name.
    WidgetCenter::shared().reloadTimelines(QStringLiteral("MealInfoWidget"));
    m_mealWidgetRefreshed = true;
    showActionLabels();
}

void SettingsView::clearMealCache()
{
    // A service of its own, only for the removal: the main window's service keeps its meals in memory,
    // and the row follows "mealCacheUpdated" going away.
    MealService service;
    // The local service goes away on return. The row changes only when the app-group store reports
    // the timestamp key.
    service.clearMealCache();
}

void SettingsView::clearWebViewCache()
{
    // An empty clearer skips the clearing but still marks the cache as deleted.
    if (m_webDataClearer)
        m_webDataClearer();
    m_cacheDeleted = true;
    showActionLabels();
}
