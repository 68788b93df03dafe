#include "app/Updater.h"

#include "client/BuildConfig.h"
#include "client/DateFormat.h"
#include "client/JsonRead.h"
#include "client/SettingsKeys.h"
#include "client/ZARNClient.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <cstdio>

namespace {

constexpr qint64 checkInterval = 24 * 60 * 60 * 1000; // ms

enum class Outcome { Newer, Latest, Failed };

QString messageFor(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Newer:
        return QStringLiteral("새 버전이 있습니다. 서비스 웹사이트(https://%1/)에서 새 버전을 받으세요.")
            .arg(BuildConfig::current().serviceHost);
    case Outcome::Latest:
        return QStringLiteral("최신 버전을 사용하고 있습니다.");
    case Outcome::Failed:
        break;
    }
    return QStringLiteral("업데이트를 확인하지 못했습니다. 인터넷 연결을 확인하고 다시 시도하세요.");
}

void showMessageBox(const QString &text)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return;
    }
    // Over the app's window when there is one, so the box is window-modal rather than floating alone.
    QWidget *window = QApplication::activeWindow();
    for (QWidget *candidate : QApplication::topLevelWidgets()) {
        if (!window && candidate->isVisible() && candidate->isWindow() && !qobject_cast<QMessageBox *>(candidate))
            window = candidate;
    }
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("업데이트 확인"), text, QMessageBox::Ok, window);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (window)
        box->setWindowModality(Qt::WindowModal);
    box->open();
}

} // namespace

Updater &Updater::shared()
{
    static Updater *updater = new Updater;
    return *updater;
}

Updater::Updater(QObject *parent)
    : QObject(parent)
    , m_presenter(showMessageBox)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Updater::runIfDue);
}

void Updater::setAutomaticallyChecksForUpdates(bool on)
{
    m_automatic = on;
    if (!on)
        m_timer.stop();
    else if (m_started)
        runIfDue();
}

void Updater::start()
{
    if (m_started)
        return;
    m_started = true;
    runIfDue();
}

void Updater::checkForUpdates()
{
    check(true);
}

std::optional<QDateTime> Updater::lastUpdateCheckDate() const
{
    const std::optional<QString> stored = Settings::updaterLastCheckTime.stored();
    return stored ? parseISODate(*stored) : std::nullopt;
}

void Updater::runIfDue()
{
    if (!m_automatic)
        return;
    const QDateTime now = m_clock();
    const std::optional<QDateTime> last = lastUpdateCheckDate();
    // A last check "in the future" means the clock was set back; do not wait for it.
    qint64 sinceLast = last ? last->msecsTo(now) : checkInterval;
    if (sinceLast < 0 || sinceLast >= checkInterval) {
        check(false);
        sinceLast = 0;
    }
    m_timer.start(std::chrono::milliseconds(checkInterval - sinceLast));
}

QCoro::Task<void> Updater::check(bool userInitiated)
{
    if (m_checking) {
        // One request at a time; the running one answers the user too.
        m_userWaiting = m_userWaiting || userInitiated;
        co_return;
    }
    m_checking = true;
    m_userWaiting = userInitiated;
    // Recorded when the check starts, so a failing service is not asked again on every start.
    Settings::updaterLastCheckTime.set(formatISODate(m_clock()));

    QPointer<Updater> self(this);
    Outcome outcome = Outcome::Failed;
    try {
        const ZARNClient::Json json =
            co_await ZARNClient::sendRequest(QStringLiteral("GET"), QStringLiteral("devices/iosversion"));
        const QJsonValue hasUpdate = json ? JsonRead::at(*json, {u"has_update"}) : QJsonValue(QJsonValue::Undefined);
        // Only a boolean is an answer; anything else leaves us not knowing.
        if (hasUpdate.isBool())
            outcome = hasUpdate.toBool() ? Outcome::Newer : Outcome::Latest;
    } catch (...) {
    }
    if (!self)
        co_return;
    m_checking = false;
    const bool answerUser = m_userWaiting || outcome == Outcome::Newer;
    m_userWaiting = false;
    if (answerUser)
        present(messageFor(outcome));
    Q_EMIT checkFinished();
}

void Updater::present(const QString &text) const
{
    if (m_presenter)
        m_presenter(text);
}
