#include "DemoData.h"
#include "DemoReserve.h"

#include "app/FeedbackView.h"
#include "app/MainList.h"
#include "app/PageFactory.h"
#include "app/ReleaseNotesView.h"
#include "app/LazyWebPage.h"
#include "client/AuthManager.h"
#include "client/BuildConfig.h"
#include "client/DateFormat.h"
#include "client/ReserveConfig.h"
#include "client/SettingsKeys.h"
#include "client/TokenStore.h"
#include "client/UserService.h"
#include "client/ZARNClient.h"
#include "platform/UrlRouter.h"
#include "support/FakeRealtimeServer.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QtTest>

// The demo is a stand-in for the whole service: every address the app opens against it, the API and the
// web pages alike, answers with something other than 404. The app is walked, not a list of addresses
// kept here, so pages added later are covered by the same walk.
class TestDemoAddresses : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    std::unique_ptr<FakeRealtimeServer> m_relay;
    QList<QUrl> m_opened; // web pages shown in the app and addresses handed to the browser

    FakeService &fake() { return m_fixture->service(); }

    // Everything sent before this has reached the fake, whichever connection carried it.
    void flushRequests() { QVERIFY(RequestSentinel::flush(fake(), QStringLiteral("userinfo"))); }

    // Asks the demo again for one address, as the app did, and returns the status.
    int statusOf(QNetworkAccessManager &network, const QByteArray &method, const QUrl &url, const QByteArray &body)
    {
        QNetworkRequest request(url);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(fake().caCertificatePath());
        request.setSslConfiguration(tls);
        request.setRawHeader("Authorization", "Bearer " + AuthManager::shared().accessToken().value_or(QString()).toUtf8());
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = network.sendCustomRequest(request, method, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(10000))
            return -1;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        // As the demo's own configuration: the documentation pages live on the service's host.
        QString error;
        const auto config = BuildConfig::loadFile(
            m_fixture->writeBuildConfig({{"docsHost", fake().host()}, {"avatarHost", fake().host()}}), &error);
        QVERIFY2(config, qPrintable(error));
        BuildConfig::install(*config);
        seedDemoData(fake());
        m_relay = std::make_unique<FakeRealtimeServer>();
        QVERIFY(m_relay->start());
        runTask(TokenStore::instance().load());
        UrlRouter::shared().setBrowserOpener([this](const QUrl &url) {
            m_opened << url;
            return true;
        });
    }

    void everyAddressTheAppOpensAnswers()
    {
        // Signed in as the demo's sign-in page does it.
        const QString token = runTask(ZARNClient::postToken(QStringLiteral("demo-code")));
        QVERIFY(!token.isEmpty());
        TokenStore::instance().setToken(token);
        AuthManager::shared().setAccessToken(token);
        Settings::updateChecked.remove();
        Settings::analyticsSentDateString.remove();
        UserService users;
        runTask(users.refreshUser());

        MainList::Options options;
        PusherClient::Options relay;
        relay.key = QStringLiteral("demo-key");
        relay.host = m_relay->host();
        relay.extraCaCertificates = m_relay->caCertificatePath();
        options.realtime = relay;
        options.webViewFactory = [this](const EmbeddedPage &page, QWidget *parent) {
            m_opened << page.url;
            return new QWidget(parent);
        };
        MainList list(users, options);
        list.resize(1000, 700);
        list.show();
        runTask(list.startupTaskBody());
        runTask(list.refresh());
        for (const QString &tag : PageFactory::tags()) {
            list.setSelected(tag == u"home" ? std::nullopt : std::optional<QString>(tag));
            flushRequests();
            // Pages that make their web view themselves (the help page).
            for (const LazyWebPage *web : list.page()->findChildren<LazyWebPage *>())
                m_opened << web->page().url;
            if (auto *web = qobject_cast<LazyWebPage *>(list.page()))
                m_opened << web->page().url;
            if (auto *feedback = list.page()->findChild<FeedbackView *>(); feedback || (feedback = qobject_cast<FeedbackView *>(list.page()))) {
                feedback->setTitleText(QStringLiteral("데모 피드백 제목"));
                feedback->setBodyText(QStringLiteral("데모 서비스에 보내는 피드백입니다."));
                feedback->submit();
                QTRY_VERIFY(feedback->presentResult());
                feedback->openResult();
            }
        }
        // The update page of the update alerts, and the site of the Help menu.
        m_opened << MainList::updatePageUrl() << QUrl("https://" + BuildConfig::current().serviceHost + "/");
        flushRequests();

        QNetworkAccessManager network;
        QStringList missing;
        QSet<QString> asked;
        for (const RecordedRequest &request : fake().requests()) {
            const QUrl url("https://" + fake().host() + QString::fromLatin1(request.target));
            const QString line = QString::fromLatin1(request.method + ' ' + request.target);
            if (asked.contains(line))
                continue;
            asked.insert(line);
            const int status = statusOf(network, request.method, url, request.body);
            if (status == 404 || status <= 0)
                missing << QStringLiteral("%1 → %2").arg(line).arg(status);
        }
        QVERIFY(asked.contains(QStringLiteral("GET /api/v1/meals")));
        QVERIFY(asked.contains(QStringLiteral("PUT /api/v1/feedbacks")));
        qInfo() << "pages:" << m_opened;
        QVERIFY(m_opened.size() >= 5);
        for (const QUrl &url : std::as_const(m_opened)) {
            QCOMPARE(url.authority(), fake().host());
            const int status = statusOf(network, "GET", url, {});
            if (status == 404 || status <= 0)
                missing << QStringLiteral("page %1 → %2").arg(url.toString()).arg(status);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
    }

    // The sidebar's seat badge reads the user record: it names the seat the demo's student holds today.
    void userRecordFollowsTodaysReservation()
    {
        seedDemoData(fake(), seedDemoReserve(fake(), *m_relay));
        const QString token = runTask(ZARNClient::postToken(QStringLiteral("demo-code")));
        AuthManager::shared().setAccessToken(token);
        const auto reservedSeat = [] {
            const ZARNClient::Json user = runTask(ZARNClient::sendRequest("GET", "userinfo"));
            return user ? user->toObject().value("reserved_seat") : QJsonValue(QJsonValue::Undefined);
        };
        QCOMPARE(reservedSeat(), QJsonValue(QJsonValue::Undefined));

        const QString today = dayKey(QDateTime::currentDateTimeUtc());
        const ZARNClient::Json snapshot = runTask(ZARNClient::sendRequest("GET", "reservations/" + today));
        QVERIFY(snapshot);
        const QJsonObject taken = snapshot->toObject().value("data").toObject().value("data").toObject();
        QString free;
        for (const QString &seat : ReserveConfig::allSeatIds()) {
            if (!taken.contains(seat)) {
                free = seat;
                break;
            }
        }
        QVERIFY(!free.isEmpty());
        runTask(ZARNClient::sendRequestWithBody("POST", "reservations/" + today, QJsonObject{{"seat", free}}, false));
        QCOMPARE(reservedSeat(), QJsonValue(free));
        runTask(ZARNClient::sendRequestWithBody("POST", "reservations/" + today, QJsonObject{{"seat", QJsonValue::Null}}, false));
        QCOMPARE(reservedSeat(), QJsonValue(QJsonValue::Undefined));
    }

    // The app's newest release note is its own version, and the demo's update check calls that the newest;
    // an older version hears of the update.
    void updateAnswerAgreesWithTheApp()
    {
        QCOMPARE(ReleaseNotesView::updateVersions().first().versionTitle, QStringLiteral(ZARNAPP_VERSION));
        const QString token = runTask(ZARNClient::postToken(QStringLiteral("demo-code")));
        AuthManager::shared().setAccessToken(token);
        const auto hasUpdate = [] {
            const ZARNClient::Json answer = runTask(ZARNClient::sendRequest("GET", "devices/iosversion"));
            return answer ? answer->toObject().value("has_update") : QJsonValue();
        };
        QCOMPARE(hasUpdate(), QJsonValue(false));
        ZARNClient::setAppVersion(QStringLiteral("2.1.1"));
        QCOMPARE(hasUpdate(), QJsonValue(true));
        ZARNClient::setAppVersion(QStringLiteral(ZARNAPP_VERSION));
    }
};

QTEST_MAIN(TestDemoAddresses)
#include "TestDemoAddresses.moc"
