/*
 * Tests the penalty page, its service and its chart against a scripted fake server. Each test
 * routes GET /api/v1/penalties to a ScriptedAnswer and builds a PenaltyView through makeView with
 * a fixed clock. It then drives the view's load task to completion and inspects rows, summary,
 * error label, empty view and chart, finding most of them by object name. One fixture serves the
 * whole case, and init clears its routes, its recorded requests and the graph setting before every
 * test, so no answer or setting leaks between tests. Chart tests build PenaltyChart directly and
 * wait for its final layout before reading the text items QtCharts put in the scene; one test goes
 * through PenaltyChartModule to load the chart library, first from a missing file.
 */
#include "charts/PenaltyChart.h"
#include "charts/RotatedTitle.h"
#include "campus/ui/PenaltyChartModule.h"
#include "campus/PenaltyService.h"
#include "campus/ui/PenaltyView.h"
#include "client/SettingsKeys.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QAccessible>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QInputMethodEvent>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QValueAxis>
#include <QtTest>

namespace {

// The fixed clock handed to every PenaltyService: the running total gains a last point at this
// instant, and the chart tests place their records relative to it.
const QDateTime Now = QDateTime::fromString(QStringLiteral("2024-05-14T03:00:00.000Z"), Qt::ISODateWithMs);

// One entry in the shape the service parses; the giver is a nested object whose name the row shows
// after a fixed prefix (see summaryAndRows).
QJsonObject entry(const QString &date, double points, const QString &reason)
{
    return {{"date", date}, {"points", points}, {"reason", reason}, {"giver", QJsonObject{{"name", "김선생"}}}};
}

// The totals are passed separately rather than summed from the entries, so a test can make them
// disagree and see which one the page shows.
QJsonObject answer(const QJsonArray &data, double positive, double negative, double effective)
{
    return {{"data", data}, {"positive", positive}, {"negative", negative}, {"effective", effective}};
}

// The points 5, -2, 1 from the service, newest first.
QJsonObject threeEntries()
{
    // Summed by hand: positive 5 + 1 = 6, negative -2, effective 6 - 2 = 4; oldest first, the
    // running total is 1, then 1 - 2 = -1, then -1 + 5 = 4.
    return answer({entry("2024-05-10T01:00:00.000Z", 5, "지각"), entry("2024-04-02T01:00:00.000Z", -2, "봉사활동"),
                   entry("2024-03-01T01:00:00.000Z", 1, "복장 불량")},
                  6, -2, 4);
}

// Reads the named label of each row in row order; every row passed in must have a child label with
// that object name.
QStringList texts(const QList<QWidget *> &rows, const QString &name)
{
    QStringList list;
    for (QWidget *row : rows)
        list << row->findChild<QLabel *>(name)->text();
    return list;
}

// Fails the test on any warning while it lives.
class NoWarnings {
public:
    // The list is static and shared, so it is cleared before the handler goes in; otherwise
    // warnings from an earlier guard would fail this one.
    NoWarnings() { s_warnings.clear(), m_previous = qInstallMessageHandler(handler); }
    // Puts back whatever handler was active before, so nesting or later tests keep their own
    // logging.
    ~NoWarnings() { qInstallMessageHandler(m_previous); }
    // Static because a QtMessageHandler is a plain function pointer with no object to write into.
    static QStringList s_warnings;

private:
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // Debug and info messages are dropped; every other type is recorded. No message is
        // forwarded to the previous handler, so nothing is printed while the guard lives.
        if (type != QtDebugMsg && type != QtInfoMsg)
            s_warnings << message;
    }
    QtMessageHandler m_previous;
};
QStringList NoWarnings::s_warnings;

} // namespace

// One test case; QtTest runs each private slot as a test, and a slot with a _data twin once per
// row of that table.
class TestPenaltyView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // The fake server of the shared fixture; its routes and held answers persist across tests
    // until init clears them.
    FakeService &fake() { return m_fixture->service(); }

    // The chart made here directly, so the test can look into it; the library's path is tested below.
    static PenaltyChartFactory directCharts()
    {
        // A creator and an updater. The view keeps its chart as a plain QWidget, so the updater
        // casts back to PenaltyChart before handing it the records.
        return {[](QWidget *parent) -> QWidget * { return new PenaltyChart(parent); },
                [](QWidget *chart, const QList<PenaltyRecord> &records) {
                    static_cast<PenaltyChart *>(chart)->setRecords(records);
                }};
    }

    // Valid only for views built with directCharts; a chart built by the library is another class
    // and must not be cast this way.
    static PenaltyChart *chartOf(const PenaltyView &view) { return static_cast<PenaltyChart *>(view.chart()); }

    // Shows `chart` with `records` and waits until it is laid out at its size (the first layout may be at
    // another); false when it never is.
    static bool showLaidOut(PenaltyChart &chart, const QList<PenaltyRecord> &records)
    {
        // Size and records are set before showing, so the layout that counts is at 600 by 240.
        chart.resize(600, 240);
        chart.setRecords(records);
        chart.show();
        // A chart whose window is never exposed gets no layout to wait for, so the helper gives up
        // at once.
        if (!QTest::qWaitForWindowExposed(&chart))
            return false;
        auto *view = chart.findChild<QChartView *>();
        // A plot wider than 300, half the set width, rules out an earlier layout at a smaller
        // default size; qWaitFor polls up to its default of five seconds.
        return view && QTest::qWaitFor([&] { return view->chart()->plotArea().width() > 300; });
    }

    // The penalties answered with a redirect to another host, as a captive portal or a moved service does:
    // the client does not follow it.
    ScriptedAnswer redirectElsewhere()
    {
        // The target host differs from the fixture's own, so loads that get this answer must end
        // in the generic failure text.
        return ScriptedAnswer::redirect("https://" + fake().otherOriginHost().toLatin1() + "/api/v1/penalties");
    }

    std::unique_ptr<PenaltyView> makeView()
    {
        // The clock lambda makes every load's last running-total point fall at Now. A null parent
        // makes the view top-level, and the 600 by 800 size leaves room for the rows and chart.
        auto view = std::make_unique<PenaltyView>(new PenaltyService([] { return Now; }), nullptr, directCharts());
        view->resize(600, 800);
        return view;
    }

private Q_SLOTS:
    // Made once for the whole case; the tests share its server and only reset its state in init.
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    void init()
    {
        // Routes, recorded requests and the stored graph setting are reset before every test, so
        // each starts with no answer routed and the setting absent.
        fake().clearRoutes();
        fake().clearRequests();
        Settings::showPenaltyGraph.remove();
    }

    // Exercises the service alone, without a view.
    void runningTotals()
    {
        fake().setAnswer("GET", "/api/v1/penalties", ScriptedAnswer::json(200, threeEntries()));
        PenaltyService service([] { return Now; });
        int announced = 0;
        // Counts the changed signals so the test can check that one fetch announces exactly once.
        connect(&service, &PenaltyService::changed, this, [&] { ++announced; });
        // runTask drives the fetch coroutine to completion before any check.
        runTask(service.fetch());

        QCOMPARE(announced, 1);
        QCOMPARE(service.penalties().size(), 3);
        const QList<PenaltyRecord> &records = service.penaltyRecords();
        // Four records from three entries: the service adds a final point at Now carrying the last
        // total forward.
        QCOMPARE(records.size(), 4);
        const QList<QPair<QString, float>> expected{{"2024-03-01T01:00:00.000Z", 1.0f},
                                                    {"2024-04-02T01:00:00.000Z", -1.0f},
                                                    {"2024-05-10T01:00:00.000Z", 4.0f},
                                                    {"2024-05-14T03:00:00.000Z", 4.0f}};
        // Oldest first: 1, then 1 + (-2) = -1, then -1 + 5 = 4, then 4 again at Now.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(records.at(i).date, QDateTime::fromString(expected.at(i).first, Qt::ISODateWithMs));
            QCOMPARE(records.at(i).totalPoints, expected.at(i).second);
        }
        // The summed running total (4) agrees here with the server's effective value;
        // summaryAndRows shows the page uses the server's value when the two differ.
        QCOMPARE(service.totalPenalties(), 4.0f);
        QCOMPARE(service.totalPositivePenalties(), 6.0f);
        QCOMPARE(service.totalNegativePenalties(), -2.0f);
        QCOMPARE(service.totalEffectivePenalties(), 4.0f);
    }

    void pointsFormat_data()
    {
        QTest::addColumn<float>("points");
        QTest::addColumn<QString>("text");
        // Zero gets a plus sign: only negative values are written with a minus.
        QTest::newRow("zero") << 0.0f << "+0";
        QTest::newRow("minus one") << -1.0f << "-1";
        QTest::newRow("half") << 0.5f << "+0.5";
        // Six significant digits and exponent form, as printf's %g writes it, so the points column
        // must fit text wider than the plain number.
        QTest::newRow("large") << 1234567.0f << "+1.23457e+06";
    }
    void pointsFormat()
    {
        QFETCH(float, points);
        QFETCH(QString, text);
        QCOMPARE(PenaltyView::formatPoints(points), text);
    }

    // Every value shows whole in the points column, and the column stays one width for all rows.
    void pointsColumnShowsWholeValues()
    {
        // A value that formats in exponent form next to a short one, to check both fit in one
        // column of one width.
        fake().setAnswer("GET", "/api/v1/penalties",
                         ScriptedAnswer::json(200, answer({entry("2024-05-10T01:00:00.000Z", 1234567, "누적"),
                                                           entry("2024-04-02T01:00:00.000Z", -1, "봉사활동")},
                                                          1234567, -1, 1234566)));
        auto view = makeView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Shown and exposed before load, so the rows are laid out at their real size when
        // measured.
        runTask(view->load());
        const QList<QWidget *> rows = view->rows();
        QCOMPARE(texts(rows, "penaltyPoints"), (QStringList{"+1.23457e+06", "-1"}));
        // The row's labels may become visible only after a deferred layout pass, so the test
        // polls.
        QTRY_VERIFY(rows.at(0)->findChild<QLabel *>("penaltyPoints")->isVisible());
        QList<QRect> columns;
        for (QWidget *row : rows) {
            auto *points = row->findChild<QLabel *>("penaltyPoints");
            // Width the text needs in its own font; a narrower contents rect would cut it off.
            const int needed = points->fontMetrics().horizontalAdvance(points->text());
            QVERIFY2(points->contentsRect().width() >= needed,
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(points->text()).arg(points->contentsRect().width()).arg(needed)));
            QVERIFY(points->width() >= 70);
            columns << QRect(points->mapTo(view.get(), QPoint()), points->size());
        }
        // Same left edge and width in view coordinates means the column lines up across rows.
        QCOMPARE(columns.at(0).x(), columns.at(1).x());
        QCOMPARE(columns.at(0).width(), columns.at(1).width());
        // The reason starts after the column, not under it.
        auto *reason = rows.at(0)->findChild<QLabel *>("penaltyReason");
        // QRect::right() is x + width - 1, so the reason may start on the column's last pixel but
        // not before it.
        QVERIFY(reason->mapTo(view.get(), QPoint()).x() >= columns.at(0).right());
    }

    // The summary shows the service's totals, the rows the entries with their colours.
    void summaryAndRows()
    {
        QJsonObject body = threeEntries();
        // 10 against the entries' own sum of 0 + (-1): the positive 6 and negative -2 carried over
        // from threeEntries also do not match these entries.
        body["effective"] = 10; // differs from the entries' sum: the service's value is shown
        body["data"] = QJsonArray{entry("2024-05-10T01:00:00.000Z", 0, "경고"),
                                  entry("2024-04-02T01:00:00.000Z", -1, "봉사활동")};
        fake().setAnswer("GET", "/api/v1/penalties", ScriptedAnswer::json(200, body));
        auto view = makeView();
        // The view counts as loading from construction until its first load ends.
        QVERIFY(view->isLoading());
        runTask(view->load());
        QVERIFY(!view->isLoading());

        // findChildren returns labels in creation order, so this pins the summary's order:
        // positive, effective, negative, each title followed by its value.
        const QList<QLabel *> labels = view->summary()->findChildren<QLabel *>();
        QStringList summary;
        for (QLabel *label : labels)
            summary << label->text();
        QCOMPARE(summary, (QStringList{"받은 벌점", "+6", "총점", "+10", "받은 상점", "-2"}));

        const QList<QWidget *> rows = view->rows();
        QCOMPARE(texts(rows, "penaltyPoints"), (QStringList{"+0", "-1"}));
        QCOMPARE(texts(rows, "penaltyReason"), (QStringList{"경고", "봉사활동"}));
        const QColor zero = rows.at(0)->findChild<QLabel *>("penaltyPoints")->palette().color(QPalette::WindowText);
        const QColor merit = rows.at(1)->findChild<QLabel *>("penaltyPoints")->palette().color(QPalette::WindowText);
        // The zero-point row counts as a penalty and is drawn red, not as a merit.
        QVERIFY(zero.red() > zero.green()); // red for 0 and more
        QVERIFY(merit.green() > merit.red()); // green below 0
        // The giver shows with its prefix in some label of the row, not under a fixed object name.
        bool giverShown = false;
        for (QLabel *label : rows.at(0)->findChildren<QLabel *>())
            giverShown |= label->text() == QStringLiteral("부과 교사: 김선생");
        QVERIFY(giverShown);
    }

    // A screen reader gets the chart in words: its name, and the running total at each point.
    void chartHasATextAlternative()
    {
        fake().setAnswer("GET", "/api/v1/penalties", ScriptedAnswer::json(200, threeEntries()));
        auto view = makeView();
        runTask(view->load());
        // The accessibility interface of the chart widget, as a screen reader would query it.
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(view->chart());
        QVERIFY(spoken);
        QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("벌점 그래프"));
        // startsWith leaves room for the point at Now and anything after; the dates are year,
        // month and day each followed by a dot, and the values are the running totals 1, -1, 4.
        QVERIFY2(
            spoken->text(QAccessible::Description)
                .startsWith(QStringLiteral("누적 벌점: 2024. 3. 1. 1점, 2024. 4. 2. -1점, 2024. 5. 10. 4점")),
            qPrintable(spoken->text(QAccessible::Description)));
    }

    void filter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("reasons");
        // Decomposition splits each Hangul syllable into separate jamo, so the query no longer
        // equals the composed text; the next check proves this row really tests normalization.
        const QString decomposed = QStringLiteral("지각").normalized(QString::NormalizationForm_D);
        QVERIFY(decomposed != QStringLiteral("지각"));
        // An empty query keeps every row, in the service's newest-first order.
        QTest::newRow("empty") << "" << QStringList{"지각 (1교시)", "Late arrival", "봉사활동"};
        QTest::newRow("substring") << "봉사" << QStringList{"봉사활동"};
        // Matching is case-sensitive: the lower-case query finds nothing.
        QTest::newRow("case counts") << "late" << QStringList{};
        QTest::newRow("same case") << "Late" << QStringList{"Late arrival"};
        // The decomposed query still matches the composed reason, so the filter compares
        // normalized text.
        QTest::newRow("decomposed hangul") << decomposed << QStringList{"지각 (1교시)"};
        QTest::newRow("nothing") << "외출" << QStringList{};
    }
    void filter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, reasons);
        fake().setAnswer("GET", "/api/v1/penalties",
                         ScriptedAnswer::json(200, answer({entry("2024-05-10T01:00:00.000Z", 1, "지각 (1교시)"),
                                                           entry("2024-05-09T01:00:00.000Z", 1, "Late arrival"),
                                                           entry("2024-05-08T01:00:00.000Z", -1, "봉사활동")},
                                                          2, -1, 1)));
        auto view = makeView();
        runTask(view->load());
        view->show();
        // Filtering runs as soon as the text is set, with no wait before the rows are read.
        view->setSearchText(query);
        QCOMPARE(texts(view->rows(), "penaltyReason"), reasons);
        // No match: the empty view below the summary and the chart, which still show everything.
        QCOMPARE(view->emptyView()->isVisible(), reasons.isEmpty());
        QVERIFY(view->summary()->isVisible());
        // Four points from three entries plus the one at Now: the filter narrows the rows only,
        // never the chart.
        QCOMPARE(chartOf(*view)->series()->count(), 4);
    }

    void errorTexts_data()
    {
        using Ending = ScriptedAnswer::Ending;
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("text");
        const QString failed = QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다.");
        // Only a 401 gets its own text; every other failure below shares the generic one.
        QTest::newRow("expired session") << ScriptedAnswer::json(401, QJsonObject{{"message", "x"}})
                                         << "세션이 만료되었습니다. 로그아웃하세요";
        QTest::newRow("server error") << ScriptedAnswer::json(500, QJsonObject{{"message", "x"}}) << failed;
        QTest::newRow("not json") << ScriptedAnswer::raw(200, "<html>", "text/html") << failed;
        // The body is cut short and the connection then closed (here) or reset (next row), so the
        // client gets a broken reply instead of a status error.
        QTest::newRow("cut off") << ScriptedAnswer::cutOff(ScriptedAnswer::json(200, threeEntries()), 30, Ending::Close)
                                 << failed;
        QTest::newRow("reset") << ScriptedAnswer::cutOff(ScriptedAnswer::json(200, threeEntries()), 0, Ending::Reset)
                               << failed;
        // The client does not follow this redirect, so the answer counts as a failure.
        QTest::newRow("redirect to another host") << redirectElsewhere() << failed;
    }
    void errorTexts()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, text);
        fake().setAnswer("GET", "/api/v1/penalties", answer);
        auto view = makeView();
        view->show();
        runTask(view->load());
        QVERIFY(!view->isLoading());
        // errorMessage is empty when there is no error and holds exactly the label's text when
        // there is one.
        QCOMPARE(view->errorMessage(), std::optional<QString>(text));
        QVERIFY(view->errorLabel()->isVisible());
        QCOMPARE(view->errorLabel()->text(), text);
        // The label takes its text as plain text, so any markup in the message is shown as
        // written.
        QCOMPARE(view->errorLabel()->textFormat(), Qt::PlainText);
        // Nothing loaded yet: the failure alone, no totals of zero nor "벌점 없음" as if they were the answer.
        QVERIFY(!view->summary()->isVisible());
        QVERIFY(!view->chart()->isVisible());
        QVERIFY(!view->emptyView()->isVisible());
        QVERIFY(view->rows().isEmpty());

        // The next successful load takes the text away and shows the record.
        fake().setAnswer("GET", "/api/v1/penalties", ScriptedAnswer::json(200, threeEntries()));
        runTask(view->load());
        QVERIFY(!view->errorMessage());
        QVERIFY(!view->errorLabel()->isVisible());
        QVERIFY(view->summary()->isVisible());
        QVERIFY(view->chart()->isVisible());
        // Three rows for three entries; the chart's extra point at Now has no row.
        QCOMPARE(view->rows().size(), 3);
    }

    // Two loads overlap and the first one's answer comes last: the page shows the second one's outcome,
    // neither the first one's error nor its older data.
    void overlappingLoadsShowTheNewest_data()
    {
        QTest::addColumn<ScriptedAnswer>("late");
        QTest::newRow("server error") << ScriptedAnswer::json(500, QJsonObject{});
        QTest::newRow("expired session") << ScriptedAnswer::json(401, QJsonObject{});
        // Older data from the late answer would show one row and a total of 9, so the checks below
        // tell it apart from the newest answer.
        QTest::newRow("older data") << ScriptedAnswer::json(200, answer({entry("2024-01-01T01:00:00.000Z", 9, "무단 외출")},
                                                                        9, 0, 9));
    }
    void overlappingLoadsShowTheNewest()
    {
        QFETCH(ScriptedAnswer, late);
        // A held answer is kept by the fake until releaseHeld, so the first load stays in flight.
        fake().setAnswer("GET", "/api/v1/penalties", ScriptedAnswer::held(late));
        auto view = makeView();
        view->show();
        // Started but not awaited; the task object keeps the first load alive while the second one
        // runs.
        QCoro::Task<void> first = view->load();
        // Waits until the fake holds the request, so the first load has reached the server before
        // the second starts.
        QTRY_COMPARE(fake().heldCount(), 1);
        fake().setAnswer("GET", "/api/v1/penalties", ScriptedAnswer::json(200, threeEntries()));
        // The second load completes while the first is still held.
        runTask(view->load());
        QVERIFY(!view->isLoading());
        QCOMPARE(view->rows().size(), 3);

        // Releases the stale answer, then drives the first task to its end; its outcome must be
        // thrown away.
        fake().releaseHeld();
        runTask(std::move(first));
        QVERIFY(!view->isLoading());
        QVERIFY(!view->errorMessage());
        QVERIFY(!view->errorLabel()->isVisible());
        QCOMPARE(texts(view->rows(), "penaltyReason"), (QStringList{"지각", "봉사활동", "복장 불량"}));
        // 4 from the newest answer, not the 9 of the late older data.
        QCOMPARE(view->service().totalEffectivePenalties(), 4.0f);
        QCOMPARE(chartOf(*view)->series()->count(), 4);
    }

    // Both answers come back together, in whatever order: the second load's outcome is what shows.
    void overlappingLoadsAnsweredTogether()
    {
        // Both loads are held this time and released together, so the order in which their answers
        // arrive is not fixed.
        fake().setAnswer("GET", "/api/v1/penalties", ScriptedAnswer::held(ScriptedAnswer::json(500, QJsonObject{})));
        auto view = makeView();
        view->show();
        QCoro::Task<void> first = view->load();
        QTRY_COMPARE(fake().heldCount(), 1);
        fake().setAnswer("GET", "/api/v1/penalties", ScriptedAnswer::held(ScriptedAnswer::json(200, threeEntries())));
        QCoro::Task<void> second = view->load();
        // Two held requests means both loads reached the server before either gets an answer.
        QTRY_COMPARE(fake().heldCount(), 2);
        fake().releaseHeld();
        // Both tasks must finish whatever order their replies came in; only then is the state
        // checked.
        runTask(std::move(first));
        runTask(std::move(second));
        QVERIFY(!view->isLoading());
        QVERIFY(!view->errorMessage());
        QCOMPARE(view->rows().size(), 3);
    }

    // A reload that breaks off after a good load says so and keeps the list, the totals and the search
    // the student typed.
    void failedReloadKeepsTheListAndTheSearch_data()
    {
        using Ending = ScriptedAnswer::Ending;
        QTest::addColumn<ScriptedAnswer>("answer");
        // Both cut-off rows carry a valid empty answer that would blank the list if it arrived
        // whole; cut short, it must change nothing.
        QTest::newRow("cut off") << ScriptedAnswer::cutOff(ScriptedAnswer::json(200, answer({}, 0, 0, 0)), 5,
                                                           Ending::Close);
        QTest::newRow("reset") << ScriptedAnswer::cutOff(ScriptedAnswer::json(200, answer({}, 0, 0, 0)), 12,
                                                         Ending::Reset);
        QTest::newRow("server error") << ScriptedAnswer::json(500, QJsonObject{});
        QTest::newRow("redirect to another host") << redirectElsewhere();
    }
    void failedReloadKeepsTheListAndTheSearch()
    {
        QFETCH(ScriptedAnswer, answer);
        fake().setAnswer("GET", "/api/v1/penalties", ScriptedAnswer::json(200, threeEntries()));
        auto view = makeView();
        view->show();
        runTask(view->load());
        auto *search = view->findChild<QLineEdit *>("penaltySearch");
        QVERIFY(search);
        // Korean comes through the input method.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("봉사"));
        QCoreApplication::sendEvent(search, &typed);
        QCOMPARE(texts(view->rows(), "penaltyReason"), QStringList{"봉사활동"});

        // The failing answer is routed only after the good load and the search, so the reload is
        // the one that fails.
        fake().setAnswer("GET", "/api/v1/penalties", answer);
        runTask(view->load());
        QVERIFY(!view->isLoading());
        QCOMPARE(view->errorLabel()->text(), QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다."));
        QVERIFY(view->errorLabel()->isVisible());
        // The search box keeps the typed text, and the filter stays applied to the kept rows.
        QCOMPARE(search->text(), QStringLiteral("봉사"));
        QCOMPARE(texts(view->rows(), "penaltyReason"), QStringList{"봉사활동"});
        QVERIFY(!view->emptyView()->isVisible());
        QVERIFY(view->rows().at(0)->isVisible());
        QVERIFY(view->summary()->isVisible());
        const QList<QLabel *> labels = view->summary()->findChildren<QLabel *>();
        QStringList summary;
        for (QLabel *label : labels)
            summary << label->text();
        // Still the totals of the earlier good load: +6, +4 and -2 from threeEntries.
        QCOMPARE(summary, (QStringList{"받은 벌점", "+6", "총점", "+4", "받은 상점", "-2"}));
        QCOMPARE(chartOf(*view)->series()->count(), 4);
    }

    void chartFollowsTheSetting_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("shown");
        // An invalid variant stores nothing, so the setting stays removed as init left it and the
        // chart shows by default.
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("on") << QVariant(true) << true;
        QTest::newRow("off") << QVariant(false) << false;
    }
    void chartFollowsTheSetting()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, shown);
        // Written only for the on and off rows; the absent row tests the default.
        if (stored.isValid())
            Settings::showPenaltyGraph.set(stored.toBool());
        fake().setAnswer("GET", "/api/v1/penalties", ScriptedAnswer::json(200, threeEntries()));
        auto view = makeView();
        view->show();
        runTask(view->load());
        QCOMPARE(view->chart()->isVisible(), shown);
        QVERIFY(view->summary()->isVisible());
        QCOMPARE(view->rows().size(), 3);
        // The settings page changes it while the page is open.
        Settings::showPenaltyGraph.set(!shown);
        QCOMPARE(view->chart()->isVisible(), !shown);
    }

    // No entries: one point (now, 0). The chart must still have a range to draw it in, and say nothing.
    void chartWithOnePoint()
    {
        // No entries and zero totals: the running total is the single point at Now with value 0.
        fake().setAnswer("GET", "/api/v1/penalties", ScriptedAnswer::json(200, answer({}, 0, 0, 0)));
        auto view = makeView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Made after the window is exposed, so only warnings raised by loading and drawing the
        // chart count; it lives until the end of the test.
        NoWarnings guard;
        runTask(view->load());
        PenaltyChart *chart = chartOf(*view);
        QCOMPARE(chart->series()->count(), 1);
        // A single value of 0 still gets an axis that reaches below and above it.
        QVERIFY(chart->valueAxis()->min() < 0 && chart->valueAxis()->max() > 0);
        // A single date still gets a date range of non-zero width.
        QVERIFY(chart->dateAxis()->min() < chart->dateAxis()->max());
        QCOMPARE(chart->dateAxis()->titleText(), QStringLiteral("일자"));
        QCOMPARE(chart->valueAxis()->titleText(), QStringLiteral("총 벌점"));
        QCOMPARE(chart->series()->pen().color(), PenaltyChart::lineColor);
        QVERIFY(chart->height() >= 160);
        // Grabbing forces a paint, so warnings raised while drawing are caught before the list is
        // checked.
        QVERIFY(!chart->grab().isNull());
        QVERIFY2(NoWarnings::s_warnings.isEmpty(), qPrintable(NoWarnings::s_warnings.join('\n')));
        // With a successful load and no entries the empty view shows, unlike after a failed first
        // load.
        QVERIFY(view->emptyView()->isVisible());
    }

    // The page's own chart comes from the chart library, loaded when the first page is built; without the
    // library the page says so where the chart would be, and the rest still works.
    void chartFromTheLibrary()
    {
        fake().setAnswer("GET", "/api/v1/penalties", ScriptedAnswer::json(200, threeEntries()));

        // A path that cannot exist, so loading the library fails and the page falls back to a text
        // label.
        PenaltyChartModule::setLibraryFileForTesting(QStringLiteral("/nonexistent/libzarnapp_charts.so"));
        {
            // Scoped so this view is gone before the path is reset; it uses the default chart
            // factory rather than directCharts.
            PenaltyView view(new PenaltyService([] { return Now; }));
            runTask(view.load());
            auto *text = qobject_cast<QLabel *>(view.chart());
            QVERIFY(text);
            // The fallback label in the chart's place carries the module's own text.
            QCOMPARE(text->text(), PenaltyChartModule::unavailableText());
            QCOMPARE(texts(view.rows(), "penaltyReason").size(), 3);
            // The failed attempt leaves the module unloaded, so the next view can still try the
            // real library.
            QVERIFY(!PenaltyChartModule::isLoaded());
        }

        // An empty path goes back to the default library file.
        PenaltyChartModule::setLibraryFileForTesting({});
        PenaltyView view(new PenaltyService([] { return Now; }));
        runTask(view.load());
        QVERIFY(PenaltyChartModule::isLoaded());
        // The library's own chart class; QtCharts itself is shared, so its view and series can be looked at.
        auto *chartView = view.chart()->findChild<QChartView *>();
        QVERIFY(chartView);
        QCOMPARE(chartView->chart()->series().size(), 1);
        // The library's chart holds its running total in one line series.
        auto *series = qobject_cast<QLineSeries *>(chartView->chart()->series().first());
        QVERIFY(series);
        // The running total, oldest first, ending now; dates stand on the axis as Seoul's wall clock.
        QStringList points;
        // x holds milliseconds since the epoch; converted in local time and printed with its
        // value.
        for (const QPointF &point : series->points()) {
            points << QDateTime::fromMSecsSinceEpoch(qint64(point.x())).toString(QStringLiteral("yyyy-MM-dd hh:mm")) +
                          QStringLiteral(" %1").arg(point.y());
        }
        // Each entry at 01:00 UTC reads 10:00 and Now at 03:00 UTC reads 12:00, nine hours ahead;
        // the values are the running totals 1, -1, 4, 4.
        QCOMPARE(points, QStringList({"2024-03-01 10:00 1", "2024-04-02 10:00 -1", "2024-05-10 10:00 4",
                                      "2024-05-14 12:00 4"}));
    }

    void dateAxisNamesEachDayOnce_data()
    {
        // Each row lists hours before Now; a record's total is its index, 0, 1, 2.
        QTest::addColumn<QList<qint64>>("hoursBeforeNow"); // one record each, oldest first
        QTest::newRow("one point") << QList<qint64>{0};
        QTest::newRow("same day") << QList<qint64>{5, 0};
        QTest::newRow("one day") << QList<qint64>{24, 0};
        QTest::newRow("three days") << QList<qint64>{72, 30, 0};
        QTest::newRow("ten days") << QList<qint64>{240, 0};
        QTest::newRow("across a year") << QList<qint64>{24 * 200, 0};
    }
    void dateAxisNamesEachDayOnce()
    {
        QFETCH(QList<qint64>, hoursBeforeNow);
        QList<PenaltyRecord> records;
        for (qint64 hours : hoursBeforeNow)
            records.append({QUuid::createUuid(), Now.addSecs(-hours * 3600), float(records.size())});
        PenaltyChart chart;
        QVERIFY(showLaidOut(chart, records));
        // What the chart draws along its date axis, left to right.
        auto *view = chart.findChild<QChartView *>();
        // "M/d", or "yy.M.d" across years; the value axis's numbers have neither form.
        const QRegularExpression date(QStringLiteral("^(\\d{1,2}/\\d{1,2}|\\d\\d\\.\\d{1,2}\\.\\d{1,2})$"));
        QStringList labels;
        // Polls for up to five seconds until at least two date labels are visible; the tick labels
        // may appear after the first layout.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     QList<QPair<qreal, QString>> found;
                                     for (QGraphicsItem *item : view->scene()->items()) {
                                         auto *text = dynamic_cast<QGraphicsTextItem *>(item);
                                         if (text && text->isVisible() && date.match(text->toPlainText()).hasMatch())
                                             found.append({text->scenePos().x(), text->toPlainText()});
                                     }
                                     // Sorted by scene x, so labels come out left to right; equal
                                     // x falls back to the text.
                                     std::sort(found.begin(), found.end());
                                     labels.clear();
                                     for (const auto &[x, label] : found)
                                         labels << label;
                                     return labels.size() >= 2;
                                 }()),
                                 5000);
        QStringList distinct = labels;
        distinct.removeDuplicates();
        // No day may be named twice, whatever the span, from one point up to two hundred days.
        QVERIFY2(distinct == labels, qPrintable(labels.join(QLatin1Char(' '))));
        // At most five date labels even when the span is long.
        QVERIFY(labels.size() <= 5);
    }

    // The value axis's title is drawn whole whatever numbers the axis reads (narrow ones such as 0/2/4
    // left QtCharts too little room for it, and it drew a lone ellipsis).
    void valueAxisTitleIsWhole_data()
    {
        // Totals of one record each, oldest first, one day apart.
        QTest::addColumn<QList<float>>("totals"); // one record each, oldest first
        QTest::newRow("one entry of 2") << QList<float>{2, 2};
        QTest::newRow("one entry of 3") << QList<float>{3, 3};
        QTest::newRow("1, 3, 3") << QList<float>{1, 3, 3};
        QTest::newRow("nothing") << QList<float>{0};
        QTest::newRow("merits") << QList<float>{-2, -2};
        QTest::newRow("both signs") << QList<float>{4, -1, 4};
        QTest::newRow("halves") << QList<float>{0.5, 0.5};
        QTest::newRow("hundreds") << QList<float>{120, 340};
        QTest::newRow("very large") << QList<float>{1234567, 1234567};
    }
    void valueAxisTitleIsWhole()
    {
        QFETCH(QList<float>, totals);
        QList<PenaltyRecord> records;
        for (float total : totals)
            records.append({QUuid::createUuid(), Now.addDays(records.size() - totals.size()), total});
        PenaltyChart chart;
        QVERIFY(showLaidOut(chart, records));
        auto *view = chart.findChild<QChartView *>();

        // Nothing is drawn upright along the axis inside the chart (where QtCharts put its shortened title),
        // and no text there is shortened; the date axis keeps its title...
        QStringList drawn;
        QStringList shortened;
        bool dateTitle = false;
        for (QGraphicsItem *item : view->scene()->items()) {
            auto *text = dynamic_cast<QGraphicsTextItem *>(item);
            if (!text || !text->isVisible())
                continue;
            // A rotation that is not a multiple of 180 degrees means text turned on its side; 90
            // and 270 count, 0 and 180 do not.
            if (!qFuzzyIsNull(std::fmod(text->rotation(), 180.0)))
                drawn << text->toPlainText();
            // Both three dots and the single ellipsis character count as shortened text.
            if (text->toPlainText().contains(QStringLiteral("...")) || text->toPlainText().contains(QChar(0x2026)))
                shortened << text->toPlainText();
            dateTitle = dateTitle || text->toPlainText() == QStringLiteral("일자");
        }
        QCOMPARE(drawn, QStringList{});
        QCOMPARE(shortened, QStringList{});
        QVERIFY(dateTitle);
        // ...the title stands beside it, whole: as tall as its text is long in its own font.
        const QString title = QStringLiteral("총 벌점");
        // A separate widget beside the QtCharts view, not a text item in its scene.
        RotatedTitle *shown = chart.valueTitle();
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->text(), title);
        QCOMPARE(shown->accessibleName(), title);
        const QFontMetricsF metrics(shown->font());
        const QRectF text = shown->textRect();
        // The title stands on its side, so its height must cover the text's advance and its width
        // the font's height.
        QVERIFY2(text.height() >= metrics.horizontalAdvance(title),
                 qPrintable(QStringLiteral("%1 < %2").arg(text.height()).arg(metrics.horizontalAdvance(title))));
        QVERIFY(text.width() >= metrics.height());
        QVERIFY(QRectF(shown->rect()).contains(text));
        // Level with the plot's middle, left of the axis's numbers.
        const QRectF plot = view->chart()->plotArea();
        // The plot's vertical middle is mapped from the viewport to the chart, then into the
        // title's coordinates, so both centres are compared in one frame.
        const QPoint plotMiddle =
            shown->mapFrom(&chart, view->viewport()->mapTo(&chart, QPoint(0, qRound(plot.center().y()))));
        // One pixel allowed for the rounding in the mapping.
        QVERIFY2(qAbs(text.center().y() - plotMiddle.y()) <= 1,
                 qPrintable(QStringLiteral("%1 vs %2").arg(text.center().y()).arg(plotMiddle.y())));
        // The plot area is in the view's coordinates, so the view's left edge is added to compare
        // it in chart coordinates.
        QVERIFY(shown->geometry().right() < view->geometry().left() + plot.left());
    }

    // Two records both at 2: a flat line still needs a value range with height.
    void equalTotalsGetARange()
    {
        PenaltyChart chart;
        chart.setRecords({{QUuid::createUuid(), Now.addDays(-3), 2}, {QUuid::createUuid(), Now, 2}});
        // The range reaches 0 at the bottom and rises above 2 at the top, so the flat line stands
        // clear of the top edge.
        QVERIFY(chart.valueAxis()->min() <= 0);
        QVERIFY(chart.valueAxis()->max() > 2);
    }
};

// Builds main with the application object that widgets need and runs each private slot in turn,
// with init before each one; the moc include is needed because Q_OBJECT is declared in this file.
QTEST_MAIN(TestPenaltyView)
#include "TestPenaltyView.moc"
