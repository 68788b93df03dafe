#include "app/Updater.h"

#include "client/BuildConfig.h"
#include "client/DateFormat.h"
#include "client/FetcherError.h"
#include "client/JsonRead.h"
#include "client/SettingsKeys.h"
#include "client/TransportError.h"
#include "client/ZARNClient.h"
#include "platform/ConsoleText.h"

#include <QApplication>
#include <QCoroSignal>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <cstdio>

namespace {

constexpr qint64 checkInterval = 24 * 60 * 60 * 1000; // ms

const QString notChecked = QStringLiteral("업데이트를 확인하지 못했습니다. ");

QString newerVersionText()
{
    return QStringLiteral("새 버전이 있습니다. 서비스 웹사이트(https://%1/)에서 새 버전을 받으세요.")
        .arg(BuildConfig::current().serviceHost);
}

// Why a check got no answer, in the words the start-up uses for the same failures: only a request that
// never reached the service is a connection problem.
QString failureText(std::exception_ptr error)
{
    // No error: an answer that says nothing about updates.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const TransportError &) {
        return notChecked + QStringLiteral("인터넷 연결을 확인하고 다시 시도하세요.");
    } catch (const FetcherError &failure) {
        if (failure.isBadStatus()) {
            switch (failure.status()) {
            case 401:
                return notChecked + QStringLiteral("로그인하지 않았거나 세션이 만료되었습니다.");
            case 500:
                return notChecked + QStringLiteral("서버 오류가 발생했습니다.");
            default:
                if (failure.body()) {
                    if (const auto message = JsonRead::optText(JsonRead::at(*failure.body(), {u"message"})))
                        return notChecked + *message;
                }
            }
        }
    } catch (...) {
    }
    return notChecked + QStringLiteral("알 수 없는 오류가 발생했습니다.");
}

void showMessageBox(const QString &text)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // The text may hold the service's own message.
        std::fprintf(stderr, "%s\n", ConsoleText::escaped(text).toUtf8().constData());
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
    check(Asker::User);
}

QCoro::Task<Updater::VersionAnswer> Updater::versionAnswer()
{
    if (!m_checking && m_latest)
        co_return *m_latest;
    co_return co_await check(Asker::DailyCheck);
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
        check(Asker::Schedule);
        sinceLast = 0;
    }
    m_timer.start(std::chrono::milliseconds(checkInterval - sinceLast));
}

QCoro::Task<Updater::VersionAnswer> Updater::check(Asker asker)
{
    if (m_checking) {
        // One request at a time; the running one answers everyone who asked meanwhile.
        m_userWaiting = m_userWaiting || asker == Asker::User;
        m_scheduleWaiting = m_scheduleWaiting || asker == Asker::Schedule;
        const auto [known, hasUpdate, announced] = co_await qCoro(this, &Updater::answered);
        co_return VersionAnswer{known ? std::optional<bool>(hasUpdate) : std::nullopt, announced};
    }
    m_checking = true;
    m_userWaiting = asker == Asker::User;
    m_scheduleWaiting = asker == Asker::Schedule;

    QPointer<Updater> self(this);
    std::optional<bool> hasUpdate;
    std::exception_ptr failure;
    try {
        const ZARNClient::Json json =
            co_await ZARNClient::sendRequest(QStringLiteral("GET"), QStringLiteral("devices/iosversion"));
        const QJsonValue value = json ? JsonRead::at(*json, {u"has_update"}) : QJsonValue(QJsonValue::Undefined);
        // Only a boolean is an answer; anything else leaves us not knowing.
        if (value.isBool())
            hasUpdate = value.toBool();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return VersionAnswer{hasUpdate, false};
    m_checking = false;
    const bool updaterCheck = m_userWaiting || m_scheduleWaiting;
    // Only an answer counts as a check: after a failure the next start asks again.
    if (hasUpdate && updaterCheck)
        Settings::updaterLastCheckTime.set(formatISODate(m_clock()));
    VersionAnswer answer{hasUpdate, false};
    if (m_userWaiting || (m_scheduleWaiting && hasUpdate.value_or(false))) {
        if (hasUpdate)
            present(*hasUpdate ? newerVersionText() : QStringLiteral("최신 버전을 사용하고 있습니다."));
        else
            present(failureText(failure));
    }
    // The main list's daily check shows no second alert for what the user has just been told.
    answer.announced = hasUpdate.value_or(false) && updaterCheck;
    if (hasUpdate && updaterCheck)
        m_latest = answer;
    m_userWaiting = false;
    m_scheduleWaiting = false;
    Q_EMIT answered(bool(hasUpdate), hasUpdate.value_or(false), answer.announced);
    Q_EMIT checkFinished();
    co_return answer;
}

void Updater::present(const QString &text) const
{
    if (m_presenter)
        m_presenter(text);
}
