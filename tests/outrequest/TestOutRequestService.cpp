/*
 * Checks how OutRequestService selects one out-request and fetches the request list, against a
 * fake service whose routes and recorded requests are cleared before every test. Tests script
 * answers per path with the OutTestData builders, run the service's coroutines with runTask, and
 * watch change signals with QSignalSpy. Several tests overlap two loads, using held, delayed or
 * next-only answers so that the earlier load answers last. They check that the service keeps only
 * the latest selection or list type. forgetSession is checked to make a load started before it end
 * as Dropped without emitting anything.
 */
#include "OutTestData.h"
#include "client/FetcherError.h"
#include "outrequest/OutRequestService.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QSignalSpy>
#include <QtTest>

using namespace OutTestData;

class TestOutRequestService : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    FakeService &fake() { return m_fixture->service(); }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    // Routes are cleared as well as requests because tests script different answers on the same
    // paths; r1 answers 200 in most tests but 500 in one.
    void init()
    {
        fake().clearRoutes();
        fake().clearRequests();
    }

    void startsEmpty()
    {
        OutRequestService service;
        QVERIFY(!service.selectedId());
        QVERIFY(!service.selectedOutRequest());
        QVERIFY(service.outRequestList().isEmpty());
        // The list type starts as notended, the one type whose list keeps the server's order.
        QCOMPARE(service.selectedType(), QStringLiteral("notended"));
    }

    void sameIdWithoutForceSendsNothing()
    {
        fake().setAnswer("GET", path("r1"), json(200, request("r1")));
        OutRequestService service;
        // false asks for no forced reload; as the counts below show, only a new id or true sends a
        // request.
        runTask(service.selectRequest(QStringLiteral("r1"), false));
        QCOMPARE(service.selectedOutRequest()->requestId, QStringLiteral("r1"));
        QCOMPARE(fake().count("GET", path("r1")), 1);

        QSignalSpy published(&service, &OutRequestService::selectedOutRequestChanged);
        runTask(service.selectRequest(QStringLiteral("r1"), false));
        // Selecting the current id again without force neither sends a request nor republishes the
        // record.
        QCOMPARE(fake().count("GET", path("r1")), 1);
        QCOMPARE(published.count(), 0);

        // Forcing reloads the same id and publishes once, even though the record is unchanged.
        runTask(service.selectRequest(QStringLiteral("r1"), true));
        QCOMPARE(fake().count("GET", path("r1")), 2);
        QCOMPARE(published.count(), 1);
    }

    void noneClearsWithoutRequest()
    {
        fake().setAnswer("GET", path("r1"), json(200, request("r1")));
        OutRequestService service;
        QSignalSpy ids(&service, &OutRequestService::selectedIdChanged);
        // Selecting none while nothing is selected does not even emit a change of the selected id.
        runTask(service.selectRequest(std::nullopt, false)); // nothing selected: nothing happens
        QCOMPARE(ids.count(), 0);

        runTask(service.selectRequest(QStringLiteral("r1"), false));
        fake().clearRequests();
        runTask(service.selectRequest(std::nullopt, false));
        QVERIFY(!service.selectedId());
        QVERIFY(!service.selectedOutRequest());
        // flush first makes every earlier request reach the fake, so the zero count below is not
        // just a request still in flight; the sentinel's own probes are left out of the count.
        QVERIFY(RequestSentinel::flush(fake()));
        QCOMPARE(RequestSentinel::countBesideProbes(fake()), 0);
    }

    void failedLoadKeepsThePreviousRecordAndPassesTheErrorOn()
    {
        fake().setAnswer("GET", path("r1"), json(200, request("r1")));
        fake().setAnswer("GET", path("r2"), json(500, QJsonObject{{"message", "boom"}}));
        OutRequestService service;
        runTask(service.selectRequest(QStringLiteral("r1"), false));

        bool threw = false;
        try {
            runTask(service.selectRequest(QStringLiteral("r2"), false));
        } catch (const FetcherError &e) {
            threw = e.isBadStatus() && e.status() == 500;
        }
        QVERIFY(threw);
        // The id already points at r2 while the record is still r1: the id changes when the load
        // starts, the record only when it succeeds.
        QCOMPARE(service.selectedId(), std::optional<QString>(QStringLiteral("r2")));
        QCOMPARE(service.selectedOutRequest()->requestId, QStringLiteral("r1"));
    }

    void goneRequestPublishesNone()
    {
        fake().setAnswer("GET", path("r1"), json(200, request("r1")));
        // Unlike the 500 above, a 404 does not reach the caller as an error: the missing request
        // clears the published record instead.
        fake().setAnswer("GET", path("gone"), json(404, QJsonObject{{"message", "not_found"}}));
        OutRequestService service;
        runTask(service.selectRequest(QStringLiteral("r1"), false));
        runTask(service.selectRequest(QStringLiteral("gone"), false));
        QVERIFY(!service.selectedOutRequest());
    }

    // A selected, then B: A's answer comes last and must not replace B.
    void outOfOrderAnswersEndWithTheLastSelection()
    {
        ScriptedAnswer late = json(200, request("A", QStringLiteral("늦은 답")));
        // A's answer is delayed by 300 ms so that it arrives after B's.
        late.delayMs = 300;
        fake().setAnswer("GET", path("A"), late);
        fake().setAnswer("GET", path("B"), json(200, request("B", QStringLiteral("나중 선택"))));
        OutRequestService service;
        QSignalSpy published(&service, &OutRequestService::selectedOutRequestChanged);
        auto both = [](OutRequestService &s) -> QCoro::Task<void> {
            auto a = s.selectRequest(QStringLiteral("A"), false);
            auto b = s.selectRequest(QStringLiteral("B"), false);
            // B is awaited first and A after it, so A's late answer has been handled before the
            // checks below.
            co_await std::move(b);
            co_await std::move(a);
        };
        runTask(both(service));
        // A's request was really sent once; its answer is dropped, and the single publication is
        // B's record.
        QCOMPARE(fake().count("GET", path("A")), 1);
        QCOMPARE(service.selectedId(), std::optional<QString>(QStringLiteral("B")));
        QCOMPARE(service.selectedOutRequest()->requestId, QStringLiteral("B"));
        QCOMPARE(published.count(), 1);
    }

    void listOrderByType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("shown");
        // Only notended keeps the server's order. Every other type, even one with no name of its
        // own in the service, is shown reversed.
        QTest::newRow("notended keeps the order") << "notended" << QStringList{"r1", "r2", "r3"};
        QTest::newRow("ended is reversed") << "ended" << QStringList{"r3", "r2", "r1"};
        QTest::newRow("public is reversed") << "public" << QStringList{"r3", "r2", "r1"};
        QTest::newRow("any other type is reversed") << "query-less" << QStringList{"r3", "r2", "r1"};
    }

    void listOrderByType()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, shown);
        fake().setAnswer("GET", "/api/v1/outrequests",
                         json(200, QJsonArray{listRow("r1"), listRow("r2"), listRow("r3")}));
        OutRequestService service;
        runTask(service.fetchRequestList(type, std::nullopt));
        QStringList ids;
        for (const auto &item : service.outRequestList())
            ids << item.requestId;
        QCOMPARE(ids, shown);
        QCOMPARE(service.selectedType(), type);
        // The type is sent as the only query parameter, as type=ended for the ended row.
        QCOMPARE(fake().last("GET", "/api/v1/outrequests")->query(), QByteArray("type=") + type.toUtf8());
    }

    void failedListFetchChangesNothing()
    {
        fake().setAnswer("GET", "/api/v1/outrequests", json(200, QJsonArray{listRow("r1"), listRow("r2")}));
        OutRequestService service;
        runTask(service.fetchRequestList(QStringLiteral("notended"), std::nullopt));

        fake().setAnswer("GET", "/api/v1/outrequests", json(500, QJsonObject{{"message", "boom"}}));
        QSignalSpy list(&service, &OutRequestService::outRequestListChanged);
        QSignalSpy type(&service, &OutRequestService::selectedTypeChanged);
        // A failing fetch throws and keeps both the old list and the old type, emitting neither
        // signal, so the type is not switched before the answer arrives.
        QVERIFY_THROWS_EXCEPTION(FetcherError, runTask(service.fetchRequestList(QStringLiteral("ended"), std::nullopt)));
        QCOMPARE(service.outRequestList().size(), 2);
        QCOMPARE(service.outRequestList().first().requestId, QStringLiteral("r1"));
        QCOMPARE(service.selectedType(), QStringLiteral("notended"));
        QCOMPARE(list.count(), 0);
        QCOMPARE(type.count(), 0);
    }
    // Two fetches of different types overlap and the first answers last: the list of the type last asked
    // for stays, with its type.
    void aLateListOfAnotherTypeIsDropped()
    {
        // Only the ended fetch is held; the public fetch answers at once with two rows.
        fake().setHandler("GET", "/api/v1/outrequests", [](const RecordedRequest &request) {
            if (request.query() == "type=ended")
                return ScriptedAnswer::held(json(200, QJsonArray{listRow("e1")}));
            return json(200, QJsonArray{listRow("p1"), listRow("p2")});
        });
        OutRequestService service;
        QSignalSpy list(&service, &OutRequestService::outRequestListChanged);
        auto both = [this](OutRequestService &s) -> QCoro::Task<void> {
            auto ended = s.fetchRequestList(QStringLiteral("ended"), std::nullopt);
            co_await s.fetchRequestList(QStringLiteral("public"), std::nullopt);
            // Released after the public list has landed, so the ended answer comes last.
            fake().releaseHeld();
            co_await std::move(ended);
        };
        runTask(both(service));
        QCOMPARE(fake().count("GET", "/api/v1/outrequests"), 2);
        QCOMPARE(service.outRequestList().size(), 2);
        // p2 comes first because a public list is shown reversed. requestedType is still public,
        // so the late ended answer changed neither it nor the list.
        QCOMPARE(service.outRequestList().first().requestId, QStringLiteral("p2"));
        QCOMPARE(service.selectedType(), QStringLiteral("public"));
        QCOMPARE(service.requestedType(), QStringLiteral("public"));
        // There is one list change only, the public list's; the dropped ended answer emits
        // nothing.
        QCOMPARE(list.count(), 1);
    }

    // A sign-out forgets what the session loaded (the list and the open request), and an answer asked
    // for it before, late, lands nothing in the next session.
    void aSignOutForgetsTheSessionsRequests_data()
    {
        QTest::addColumn<bool>("listLate");
        QTest::newRow("the list, late") << true;
        QTest::newRow("the request, late") << false;
    }
    void aSignOutForgetsTheSessionsRequests()
    {
        QFETCH(bool, listLate);
        const QByteArray listPath = "/api/v1/outrequests";
        fake().setAnswer("GET", path("r1"), json(200, request("r1")));
        fake().setAnswer("GET", listPath, json(200, QJsonArray{listRow("r1"), listRow("r2", "합주")}));
        OutRequestService service;
        runTask(service.selectRequest(QStringLiteral("r1"), false));
        runTask(service.fetchRequestList(QStringLiteral("notended"), std::nullopt));
        QCOMPARE(service.outRequestList().size(), 2);

        // Only the next request to that path is held, so only the load started below waits while
        // the session is forgotten.
        fake().holdNext("GET", listLate ? listPath : path("r1"));
        // The Load result lets the test see below that this answer was dropped rather than
        // applied.
        QCoro::Task<OutRequestService::Load> late = listLate
            ? service.fetchRequestList(QStringLiteral("notended"), std::nullopt)
            : service.selectRequest(QStringLiteral("r1"), true);
        QTRY_COMPARE(fake().heldCount(), 1);
        // forgetSession clears everything at once, without waiting for the held load.
        service.forgetSession();
        QVERIFY(!service.selectedId());
        QVERIFY(!service.selectedOutRequest());
        QVERIFY(service.outRequestList().isEmpty());

        // The next session's page selects the same request; its load fails.
        if (!listLate) {
            // In the request case the next session selects r1 again and that load fails, so r1 is
            // the selected id once more when the stale answer for r1 arrives; that answer must
            // still be dropped.
            fake().answerNextWith("GET", path("r1"), json(500, QJsonObject()));
            bool failed = false;
            try {
                runTask(service.selectRequest(QStringLiteral("r1"), false));
            } catch (...) {
                failed = true;
            }
            QVERIFY(failed);
        }
        // The spies are made after the setup, so they count only what the released stale answer
        // causes.
        QSignalSpy list(&service, &OutRequestService::outRequestListChanged);
        QSignalSpy record(&service, &OutRequestService::selectedOutRequestChanged);
        fake().releaseHeld();
        // The stale load reports Dropped and emits neither a list nor a record change, so the list
        // stays empty.
        QVERIFY(runTask(std::move(late)) == OutRequestService::Load::Dropped);
        QCOMPARE(list.count(), 0);
        QCOMPARE(record.count(), 0);
        QVERIFY(service.outRequestList().isEmpty());
    }
};

QTEST_MAIN(TestOutRequestService)
#include "TestOutRequestService.moc"
