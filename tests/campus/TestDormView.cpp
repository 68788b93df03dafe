/*
 * Tests the dorm request page against a scripted service. Each test loads the page from a fake GET
 * of the reservations list, then drives it through its public accessors or real mouse clicks.
 * Covered are the row order, the editor's draft when a row is chosen, cancel, save (a POST to the
 * row's own path followed by a reload), failed saves, the merge of toggles with stored flag values
 * and the day titles. One ServiceFixture lives for the whole run. Its routes and recorded requests
 * are emptied before every test, and again after each page load, so counts only see what the test
 * itself triggers.
 */
#include "campus/DormRowDelegate.h"
#include "campus/DormService.h"
#include "campus/DormView.h"
#include "client/DateFormat.h"
#include "support/Contrast.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"

#include <QCheckBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Builds one list entry; with no flags the "data" key is left out, which the page shows as a day
// not filed.
QJsonObject request(const QString &date, const QString &type, const QJsonArray &flags)
{
    QJsonObject object{{"date", date}, {"type", type}};
    if (!flags.isEmpty())
        object.insert("data", flags);
    return object;
}

// Two days, a Saturday one filed and a Sunday one not, the two defaults as rows too, and the defaults.
QJsonObject dormAnswer()
{
    return {{"data", QJsonArray{request("20240518", "sat", {1, 0, 1, 0, 0}), request("20240519", "sun", {}),
                                request("sat", "sat", {0, 1, 0, 0, 0}), request("sun", "sun", {0, 0, 0, 1, 1})}},
            {"default", QJsonObject{{"sat", QJsonArray{0, 1, 0, 0, 0}}, {"sun", QJsonArray{0, 0, 0, 1, 1}}}}};
}

// Renders each list item as one text line. A request row becomes "date | flags | type text", using
// the not-filed placeholder when the item has no flags value at all. Every other kind of row
// (empty or error message, section title, footer) contributes its plain text.
QStringList rowLines(QListWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        if (item->data(DormRowDelegate::KindRole).toInt() == DormRowDelegate::Request) {
            QStringList flags;
            const QVariant value = item->data(DormRowDelegate::FlagsRole);
            for (const QVariant &flag : value.toList())
                flags << flag.toString();
            lines << QStringLiteral("%1 | %2 | %3")
                         .arg(item->data(DormRowDelegate::DateRole).toString(),
                              value.isValid() ? flags.join(',') : QStringLiteral("신청하지 않음"),
                              item->data(DormRowDelegate::TypeTextRole).toString());
        } else {
            lines << item->text();
        }
    }
    return lines;
}

// Checked state of each editor checkbox, in the order the view returns them, so it can be compared
// with draft().
QList<bool> toggles(const DormView &view)
{
    QList<bool> states;
    for (QCheckBox *toggle : view.toggles())
        states << toggle->isChecked();
    return states;
}

} // namespace

// The fixture is created once in initTestCase and shared. fake() returns its scripted service,
// whose answers and recorded requests the tests set and read.
class TestDormView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    FakeService &fake() { return m_fixture->service(); }

    // Shows and exposes the window before loading, because clickingARowSelectsIt needs real item
    // rectangles. It then runs the on-appear load to completion. Clearing the requests afterwards
    // keeps the initial GET out of later counts, so save() can expect exactly one GET, the reload
    // after the save.
    std::unique_ptr<DormView> loadedView(const QJsonObject &body = dormAnswer())
    {
        fake().setAnswer("GET", "/api/v1/dormreservations", ScriptedAnswer::json(200, body));
        auto view = std::make_unique<DormView>();
        view->resize(900, 600);
        view->show();
        // A window that never gets exposed only logs a warning; layout-dependent checks then fail
        // on their own.
        if (!QTest::qWaitForWindowExposed(view.get()))
            qWarning("page not exposed");
        runTask(view->loadOnAppear());
        QCoreApplication::processEvents(); // let the list lay out its rows
        fake().clearRequests();
        return view;
    }

    // JSON bodies of every recorded POST to exactly this path, in the order they were sent.
    QList<QJsonValue> posted(const QByteArray &path)
    {
        QList<QJsonValue> bodies;
        for (const RecordedRequest &r : fake().requests()) {
            if (r.method == "POST" && r.path() == path)
                bodies << r.json();
        }
        return bodies;
    }

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<ServiceFixture>(); }
    // Runs before every test so an answer scripted by one test never answers another.
    void init()
    {
        fake().clearRoutes();
        fake().clearRequests();
    }

    void rowsAndSections()
    {
        auto view = loadedView();
        QVERIFY(!view->displayLoading());
        QVERIFY(!view->isLoading());
        // Dated requests come first, then the section title, the two defaults keyed "sat" and
        // "sun", and the footer note last.
        QCOMPARE(rowLines(view->list()), (QStringList{
                                             "20240518 | 1,0,1,0,0 | 토요일",
                                             "20240519 | 신청하지 않음 | 일요일/공휴일",
                                             "기본값 설정",
                                             "sat | 0,1,0,0,0 | 토요일",
                                             "sun | 0,0,0,1,1 | 일요일/공휴일",
                                             "전날 18시까지 신청하지 않을 경우 기본값으로 자동 신청됩니다.",
                                         }));
        // Row 3 is the "sat" default, whose title is its weekday name plus the default label
        // rather than a calendar day.
        QCOMPARE(view->list()->item(3)->data(DormRowDelegate::TitleRole).toString(), QStringLiteral("토요일 기본값"));
        // The school's day, whatever the machine's zone (this runs under several TZ values).
        QVERIFY(view->list()->item(0)->data(DormRowDelegate::TitleRole).toString().startsWith(
            QStringLiteral("5월 18일 토요일")));
        // startsWith because dated titles can carry a suffix relative to now, such as the tomorrow
        // marker checked in dayTitles.
        QVERIFY(view->list()->item(1)->data(DormRowDelegate::TitleRole).toString().startsWith(
            QStringLiteral("5월 19일 일요일")));
        // Loading alone never selects a row or shows the editor.
        QVERIFY(!view->isInspectorPresented());
        QVERIFY(!view->editor()->isVisible());
    }

    // Both rows send the same empty lists; only the status picks whether the first line is the
    // no-results text (200) or the load error text (500).
    void emptyAnswerAndFailedFirstLoad_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("first");
        QTest::newRow("nothing filed") << 200 << "결과 없음";
        QTest::newRow("first load failed") << 500 << "데이터를 불러오는 중 오류가 발생했습니다.";
    }
    void emptyAnswerAndFailedFirstLoad()
    {
        QFETCH(int, status);
        QFETCH(QString, first);
        fake().setAnswer("GET", "/api/v1/dormreservations",
                         ScriptedAnswer::json(status, QJsonObject{{"data", QJsonArray{}},
                                                                  {"default", QJsonObject{}}}));
        DormView view;
        // Checked before loadOnAppear runs, so a freshly built page already counts as loading.
        QVERIFY(!view.refreshButton()->isEnabled()); // the page starts loading
        runTask(view.loadOnAppear());
        QVERIFY(view.refreshButton()->isEnabled());
        QVERIFY(!view.displayLoading());
        QVERIFY(!view.presentError()); // a failed load shows no alert
        // The section title and footer stay in the list even with no rows and after a failed load.
        QCOMPARE(rowLines(view.list()),
                 (QStringList{first, "기본값 설정", "전날 18시까지 신청하지 않을 경우 기본값으로 자동 신청됩니다."}));
    }

    // A row opens with its own flags, else the default of its weekday type; the labels use accent/white.
    void openingARow_data()
    {
        // The unfiled Sunday row and the unknown date both fall back to the "sun" default
        // 0,0,0,1,1. The "sat" default 0,1,0,0,0 becomes false,true,false,false,false.
        QTest::addColumn<QString>("date");
        QTest::addColumn<QList<bool>>("draft");
        QTest::newRow("own flags") << "20240518" << QList<bool>{true, false, true, false, false};
        QTest::newRow("nothing filed: sunday default") << "20240519" << QList<bool>{false, false, false, true, true};
        QTest::newRow("saturday default") << "sat" << QList<bool>{false, true, false, false, false};
        QTest::newRow("sunday default") << "sun" << QList<bool>{false, false, false, true, true};
        QTest::newRow("unknown day: sunday default") << "20991231" << QList<bool>{false, false, false, true, true};
    }
    void openingARow()
    {
        QFETCH(QString, date);
        QFETCH(QList<bool>, draft);
        auto view = loadedView();
        // Choosing by key opens the inspector and the editor at once, with checkboxes matching the
        // draft.
        view->setSelection(date);
        QVERIFY(view->isInspectorPresented());
        QVERIFY(view->editor()->isVisible());
        QCOMPARE(view->draft(), draft);
        QCOMPARE(toggles(*view), draft);

        // "취소" closes without sending and lets go of the row.
        view->cancelButton()->click();
        QVERIFY(!view->isInspectorPresented());
        QVERIFY(!view->selection());
        QVERIFY(view->list()->selectedItems().isEmpty());
        // Cancel also resets the draft to five unchecked slots.
        QCOMPARE(view->draft(), QList<bool>(5, false));
        // Empty because loadedView cleared the load's GET, so any request here would come from
        // cancel.
        QVERIFY(fake().requests().isEmpty());
    }

    // Uses real clicks at the centre of each item's visual rectangle, which is only valid once the
    // list is laid out.
    void clickingARowSelectsIt()
    {
        auto view = loadedView();
        QListWidget *list = view->list();
        QVERIFY(list->isVisible());
        QVERIFY2(list->visualItemRect(list->item(0)).isValid(), "row 0 laid out");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QCOMPARE(view->selection(), std::optional<QString>(QStringLiteral("20240518")));
        QVERIFY(view->isInspectorPresented());
        // The section title and the footer cannot be chosen, nor do they let go of the chosen row.
        for (int row : {2, 5}) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
            QCOMPARE(view->selection(), std::optional<QString>(QStringLiteral("20240518")));
        }
        // Row 4 is the "sun" default; choosing it loads that default's flags into the draft.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(4)).center());
        QCOMPARE(view->selection(), std::optional<QString>(QStringLiteral("sun")));
        QCOMPARE(view->draft(), (QList<bool>{false, false, false, true, true}));
    }

    // The first argument marks a set slot. With a set slot and the second argument false, the
    // accent must reach a 4.5:1 contrast ratio against the Base colour. With both true, the colour
    // is the palette's HighlightedText. For an unset slot, the second argument changes nothing.
    void slotColours()
    {
        const QPalette palette;
        const QColor accent = DormRowDelegate::slotColor(true, false, palette);
        // The set slots stand out in an accent that still reads on the row.
        QVERIFY(contrastRatio(accent, palette.color(QPalette::Base)) >= 4.5);
        QCOMPARE(DormRowDelegate::slotColor(true, true, palette), palette.color(QPalette::HighlightedText));
        QVERIFY(DormRowDelegate::slotColor(false, false, palette) != accent);
        QCOMPARE(DormRowDelegate::slotColor(false, true, palette), DormRowDelegate::slotColor(false, false, palette));
    }

    void choosingWhileLoadingSelectsNothing()
    {
        // The 100 ms delay keeps the reload in flight, so the view can be checked while it is
        // still loading.
        auto view = loadedView();
        ScriptedAnswer slow = ScriptedAnswer::json(200, dormAnswer());
        slow.delayMs = 100;
        fake().setAnswer("GET", "/api/v1/dormreservations", slow);
        // The task has begun and is waiting on the delayed answer when control returns here.
        QCoro::Task<void> task = view->refreshableReload();
        QVERIFY(view->isLoading());
        QVERIFY(!view->refreshButton()->isEnabled());
        // A choice made while loading is dropped, not queued for after the load.
        view->setSelection(QStringLiteral("20240518"));
        QVERIFY(!view->selection());
        QVERIFY(!view->isInspectorPresented());
        runTask(std::move(task));
        QVERIFY(view->refreshButton()->isEnabled());
    }

    // The path is the list path plus the row key, and each true toggle is sent as 1 and each false
    // one as 0.
    void save_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QList<bool>>("draft");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QJsonArray>("sent");
        QTest::newRow("one day") << "20240518" << QList<bool>{true, false, false, false, true}
                                 << QByteArray("/api/v1/dormreservations/20240518") << QJsonArray{1, 0, 0, 0, 1};
        QTest::newRow("sunday default") << "sun" << QList<bool>{false, true, false, true, true}
                                        << QByteArray("/api/v1/dormreservations/sun") << QJsonArray{0, 1, 0, 1, 1};
    }
    void save()
    {
        QFETCH(QString, date);
        QFETCH(QList<bool>, draft);
        QFETCH(QByteArray, path);
        QFETCH(QJsonArray, sent);
        auto view = loadedView();
        // The POST answer must be scripted before saving, or the fake has no route for the row's
        // path.
        fake().setAnswer("POST", path, ScriptedAnswer::json(200, QJsonObject{}));
        view->setSelection(date);
        for (int slot = 0; slot < 5; ++slot)
            view->setDraftFlag(slot, draft.at(slot));
        QCOMPARE(view->draft(), draft);

        QCoro::Task<void> task = view->saveDormRequest();
        // While the POST is pending, the view reports saving and disables the whole form.
        QVERIFY(view->isSaving());
        QVERIFY(!view->form()->isEnabled());
        runTask(std::move(task));

        // Exactly one POST, whose body wraps the five integers under "data".
        const QList<QJsonValue> expected{QJsonObject{{"data", sent}}};
        QCOMPARE(posted(path), expected);
        QCOMPARE(fake().count("GET", "/api/v1/dormreservations"), 1); // reloaded after the save

        // A successful save closes the editor, drops the selection and resets the draft.
        QVERIFY(!view->isSaving());
        QVERIFY(!view->isInspectorPresented());
        QVERIFY(!view->selection());
        QCOMPARE(view->draft(), QList<bool>(5, false));
        QVERIFY(!view->presentError());
    }

    void saveFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // 406 maps to the closed-or-unavailable message; any other failure, such as 500, maps to
        // the generic one.
        QTest::newRow("closed") << 406 << "신청할 수 없는 날짜이거나 신청이 마감되었습니다.";
        QTest::newRow("server error") << 500 << "알 수 없는 오류가 발생했습니다.";
    }
    void saveFailure()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        auto view = loadedView();
        fake().setAnswer("POST", "/api/v1/dormreservations/20240518", ScriptedAnswer::json(status, QJsonObject{}));
        view->setSelection(QStringLiteral("20240518"));
        // The row's own flags 1,0,1,0,0 plus slot 4 give the toggles checked further down.
        view->setDraftFlag(4, true);
        runTask(view->saveDormRequest());

        QVERIFY(view->presentError());
        QCOMPARE(view->errorMessage(), std::optional<QString>(text));
        QCOMPARE(view->errorAlert()->text(), text);
        QCOMPARE(view->errorAlert()->windowTitle(), QStringLiteral("오류"));
        // The form comes back with the student's toggles, ready to try again.
        QVERIFY(view->isInspectorPresented());
        QVERIFY(view->form()->isEnabled());
        QCOMPARE(toggles(*view), (QList<bool>{true, false, true, false, true}));
        QCOMPARE(view->selection(), std::optional<QString>(QStringLiteral("20240518")));
    }

    // Values other than 0 and 1 and flags past the fifth go back as stored unless their toggle changed.
    void untouchedValuesGoBackUnchanged()
    {
        QJsonObject body = dormAnswer();
        body["data"] = QJsonArray{request("20240518", "sat", {2, 1, 0, 2, 0, 7})};
        auto view = loadedView(body);
        fake().setAnswer("POST", "/api/v1/dormreservations/20240518", ScriptedAnswer::json(200, QJsonObject{}));
        view->setSelection(QStringLiteral("20240518"));
        // Only a stored 1 shows as checked; 2 and 0 both show unchecked, and the sixth value has
        // no toggle.
        QCOMPARE(view->draft(), (QList<bool>{false, true, false, false, false}));
        // Slots 3 and 2 change from unchecked to checked and are sent as 1. Slot 0 keeps its 2 and
        // the sixth value keeps its 7, giving 2,1,1,1,0,7.
        view->setDraftFlag(3, true); // a changed 2 becomes 1
        view->setDraftFlag(2, true);
        runTask(view->saveDormRequest());
        const QList<QJsonValue> expected{QJsonObject{{"data", QJsonArray{2, 1, 1, 1, 0, 7}}}};
        QCOMPARE(posted("/api/v1/dormreservations/20240518"), expected);
    }

    void flagsToSend_data()
    {
        QTest::addColumn<QList<bool>>("draft");
        QTest::addColumn<QList<qint64>>("opened");
        QTest::addColumn<QList<qint64>>("sent");
        // Plain: only slot 0 changed, to 1; slot 2 keeps its stored 1.
        QTest::newRow("plain") << QList<bool>{true, false, true, false, false} << QList<qint64>{0, 0, 1, 0, 0}
                               << QList<qint64>{1, 0, 1, 0, 0};
        // Short list: the one stored value stays 1 under a checked toggle, and the missing slots
        // are filled from the draft, 0 or 1.
        QTest::newRow("short list") << QList<bool>{true, false, false, false, true} << QList<qint64>{1}
                                    << QList<qint64>{1, 0, 0, 0, 1};
        // Two turned off: a stored 2 shows unchecked, so a checked toggle counts as a change and
        // sends 1.
        QTest::newRow("two turned off") << QList<bool>{true, false, false, false, false} << QList<qint64>{2, 0, 0, 0, 0}
                                        << QList<qint64>{1, 0, 0, 0, 0};
    }
    void flagsToSend()
    {
        QFETCH(QList<bool>, draft);
        QFETCH(QList<qint64>, opened);
        QFETCH(QList<qint64>, sent);
        // flagsToSend is static, so the merge is checked with no view or service involved.
        QCOMPARE(DormView::flagsToSend(draft, opened), sent);
    }

    // Day titles are the school's days, whatever the machine's zone (this runs under several TZ values).
    void dayTitles()
    {
        // 23:30 on the day before in Seoul, so the next day carries the tomorrow suffix and the
        // day after carries none.
        const QDateTime now = QDateTime(QDate(2024, 5, 17), QTime(23, 30), seoulTimeZone());
        QCOMPARE(formatDormDay(QStringLiteral("20240518"), now), QStringLiteral("5월 18일 토요일 (내일)"));
        QCOMPARE(formatDormDay(QStringLiteral("20240519"), now), QStringLiteral("5월 19일 일요일"));
        // A default key gives its weekday's default title, with no date.
        QCOMPARE(formatDormDay(QStringLiteral("sun"), now), QStringLiteral("일요일 기본값"));
    }
};

// QTEST_MAIN builds a full QApplication, which the widgets under test need.
QTEST_MAIN(TestDormView)
#include "TestDormView.moc"
