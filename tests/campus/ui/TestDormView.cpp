#include "campus/ui/DormRowDelegate.h"
#include "campus/DormService.h"
#include "campus/ui/DormView.h"
#include "client/AuthManager.h"
#include "client/DateFormat.h"
#include "client/FetcherError.h"
#include "client/UserService.h"
#include "client/ZARNClient.h"
#include "support/Contrast.h"
#include "support/PaintedText.h"
#include "support/RequestSentinel.h"
#include "support/ServiceFixture.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"
#include "support/WriteEnding.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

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

QList<bool> toggles(const DormView &view)
{
    QList<bool> states;
    for (QCheckBox *toggle : view.toggles())
        states << toggle->isChecked();
    return states;
}

} // namespace

class TestDormView : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    FakeService &fake() { return m_fixture->service(); }

    std::unique_ptr<DormView> loadedView(const QJsonObject &body = dormAnswer())
    {
        fake().setAnswer("GET", "/api/v1/dormreservations", ScriptedAnswer::json(200, body));
        auto view = std::make_unique<DormView>();
        view->resize(900, 600);
        view->show();
        // What follows reads the laid-out rows; without a window they are not worth looking at.
        if (!QTest::qWaitForWindowExposed(view.get()))
            QTest::qFail("the page was never exposed", __FILE__, __LINE__);
        runTask(view->loadOnAppear());
        QCoreApplication::processEvents(); // let the list lay out its rows
        fake().clearRequests();
        return view;
    }

    QList<QJsonValue> posted(const QByteArray &path)
    {
        QList<QJsonValue> bodies;
        for (const RecordedRequest &r : fake().requests()) {
            if (r.method == "POST" && r.path() == path)
                bodies << r.json();
        }
        return bodies;
    }

    // Everything sent before this has reached the fake, whichever connection carried it.
    void flushRequests() { QVERIFY(RequestSentinel::flush(fake())); }

    // The service as it is: GET lists what it stores, a save of a day stores its flags unless `ending`
    // says it was not taken.
    QJsonObject m_stored;
    void serveStored()
    {
        m_stored = dormAnswer();
        fake().setHandler("GET", "/api/v1/dormreservations",
                          [this](const RecordedRequest &) { return ScriptedAnswer::json(200, m_stored); });
        const QList<std::pair<QString, QString>> days{{"20240518", "sat"}, {"20240519", "sun"}};
        for (int row = 0; row < days.size(); ++row) {
            const auto [date, type] = days.at(row);
            answerSaveWith(date, {ScriptedAnswer::json(200, QJsonObject{}), true});
        }
    }
    void answerSaveWith(const QString &date, const WriteEnding &ending)
    {
        fake().setHandler("POST", "/api/v1/dormreservations/" + date.toLatin1(),
                          [this, date, ending](const RecordedRequest &sent) {
                              QJsonArray rows = m_stored["data"].toArray();
                              for (qsizetype row = 0; row < rows.size() && ending.taken; ++row) {
                                  if (rows.at(row)["date"].toString() == date)
                                      rows[row] = request(date, rows.at(row)["type"].toString(),
                                                          sent.json()["data"].toArray());
                              }
                              m_stored["data"] = rows;
                              return ending.answer;
                          });
    }
    // The rows of the days as the service stores them, as rowLines() shows them.
    QStringList storedLines()
    {
        QStringList lines;
        for (const QJsonValue &row : m_stored["data"].toArray()) {
            const QString date = row["date"].toString();
            if (date == QStringLiteral("sat") || date == QStringLiteral("sun"))
                continue;
            QStringList flags;
            for (const QJsonValue &flag : row["data"].toArray())
                flags << QString::number(flag.toInt());
            lines << QStringLiteral("%1 | %2 | %3")
                         .arg(date, flags.isEmpty() ? QStringLiteral("신청하지 않음") : flags.join(','),
                              row["type"].toString() == QStringLiteral("sat") ? QStringLiteral("토요일")
                                                                              : QStringLiteral("일요일/공휴일"));
        }
        return lines;
    }
    // The day's rows as the page lists them, without the error line a failed load puts above them.
    static QStringList dayLines(QListWidget *list)
    {
        QStringList lines = rowLines(list);
        lines.removeAll(QStringLiteral("데이터를 불러오는 중 오류가 발생했습니다."));
        return lines.mid(0, 2);
    }
    // Answers to dormitory loads the client has read so far.
    int m_loadAnswers = 0;

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        connect(&ZARNClient::network(), &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
            if (reply->url().path() == QStringLiteral("/api/v1/dormreservations"))
                ++m_loadAnswers; // the only requests of that path are loads
        });
    }
    void init()
    {
        fake().clearRoutes();
        fake().clearRequests();
    }
    void cleanup() { fake().releaseHeld(); }

    void rowsAndSections()
    {
        auto view = loadedView();
        QVERIFY(!view->displayLoading());
        QVERIFY(!view->isLoading());
        QCOMPARE(rowLines(view->list()), (QStringList{
                                             "20240518 | 1,0,1,0,0 | 토요일",
                                             "20240519 | 신청하지 않음 | 일요일/공휴일",
                                             "기본값 설정",
                                             "sat | 0,1,0,0,0 | 토요일",
                                             "sun | 0,0,0,1,1 | 일요일/공휴일",
                                             "전날 18시까지 신청하지 않을 경우 기본값으로 자동 신청됩니다.",
                                         }));
        QCOMPARE(view->list()->item(3)->data(DormRowDelegate::TitleRole).toString(), QStringLiteral("토요일 기본값"));
        // The school's day, whatever the machine's zone (this runs under several TZ values).
        QVERIFY(view->list()->item(0)->data(DormRowDelegate::TitleRole).toString().startsWith(
            QStringLiteral("5월 18일 토요일")));
        QVERIFY(view->list()->item(1)->data(DormRowDelegate::TitleRole).toString().startsWith(
            QStringLiteral("5월 19일 일요일")));
        QVERIFY(!view->isInspectorPresented());
        QVERIFY(!view->editor()->isVisible());
    }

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
        QVERIFY(!view.refreshButton()->isEnabled()); // the page starts loading
        runTask(view.loadOnAppear());
        QVERIFY(view.refreshButton()->isEnabled());
        QVERIFY(!view.displayLoading());
        QVERIFY(!view.presentError()); // a failed load shows no alert
        QCOMPARE(rowLines(view.list()),
                 (QStringList{first, "기본값 설정", "전날 18시까지 신청하지 않을 경우 기본값으로 자동 신청됩니다."}));
    }

    // A row opens with its own flags, else the default of its weekday type; the labels use accent/white.
    void openingARow_data()
    {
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
        QCOMPARE(view->draft(), QList<bool>(5, false));
        flushRequests();
        QCOMPARE(fake().requests().size(), 1); // the sentinel's own
    }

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
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(4)).center());
        QCOMPARE(view->selection(), std::optional<QString>(QStringLiteral("sun")));
        QCOMPARE(view->draft(), (QList<bool>{false, false, false, true, true}));
    }

    // The arrow keys go from day to day over the section title and the footer: the chosen row and its
    // editor follow the keys and never fall onto a title.
    void keysStepOverTitles_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("down onto the defaults") << "20240519" << int(Qt::Key_Down) << "sat";
        QTest::newRow("up from the defaults") << "sat" << int(Qt::Key_Up) << "20240519";
        QTest::newRow("down at the last row") << "sun" << int(Qt::Key_Down) << "sun";
        QTest::newRow("end") << "20240518" << int(Qt::Key_End) << "sun";
        QTest::newRow("page down") << "20240518" << int(Qt::Key_PageDown) << "sun";
        QTest::newRow("home") << "sun" << int(Qt::Key_Home) << "20240518";
    }
    void keysStepOverTitles()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        auto view = loadedView();
        view->list()->setFocus();
        view->setSelection(from);
        QVERIFY(view->isInspectorPresented());
        QTest::keyClick(view->list(), Qt::Key(key));
        QCOMPARE(view->selection(), std::optional<QString>(to));
        QVERIFY(view->isInspectorPresented());
        QCOMPARE(view->list()->currentItem()->data(DormRowDelegate::DateRole).toString(), to);
        QCOMPARE(view->editor()->findChild<QLabel *>(QStringLiteral("dormEditorTitle"))->text(), formatDormDay(to));
    }

    // By keyboard alone: the arrows walk to a day (the editor follows, the focus stays in the list),
    // Return takes the focus to its first slot, and Return on any slot saves what the slots show.
    void keyboardEditsADay_data()
    {
        QTest::addColumn<int>("slot");
        QTest::newRow("first slot") << 0;
        QTest::newRow("middle slot") << 2;
        QTest::newRow("last slot") << 4;
    }
    void keyboardEditsADay()
    {
        QFETCH(int, slot);
        auto view = loadedView();
        const QByteArray path("/api/v1/dormreservations/20240519");
        fake().setAnswer("POST", path, ScriptedAnswer::json(200, QJsonObject{}));
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        view->list()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view->list(), Qt::Key_Down); // from the first day, which the focus made current
        QCOMPARE(view->selection(), std::optional<QString>(QStringLiteral("20240519")));
        QVERIFY(view->editor()->isVisible());
        QCOMPARE(QApplication::focusWidget(), view->list());

        QTest::keyClick(view->list(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), view->toggles().first());
        for (int step = 0; step < slot; ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), view->toggles().at(slot));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        QJsonArray sent{0, 0, 0, 1, 1}; // the day had nothing filed: it opened with the Sunday default
        sent[slot] = 1 - sent.at(slot).toInt();
        QTRY_COMPARE(posted(path), (QList<QJsonValue>{QJsonObject{{"data", sent}}}));
    }

    void slotColours()
    {
        const QPalette palette;
        const QColor accent = DormRowDelegate::slotColor(true, false, palette);
        // The set slots stand out in an accent that still reads on the row.
        QVERIFY(contrastRatio(accent, palette.color(QPalette::Base)) >= 4.5);
        QCOMPARE(DormRowDelegate::slotColor(true, true, palette), palette.color(QPalette::HighlightedText));
        QVERIFY(DormRowDelegate::slotColor(false, false, palette) != accent);
        // On the selection only its text colour reads, set or not.
        QCOMPARE(DormRowDelegate::slotColor(false, true, palette), palette.color(QPalette::HighlightedText));
    }

    void choosingWhileLoadingSelectsNothing()
    {
        auto view = loadedView();
        ScriptedAnswer slow = ScriptedAnswer::json(200, dormAnswer());
        slow.delayMs = 100;
        fake().setAnswer("GET", "/api/v1/dormreservations", slow);
        QCoro::Task<void> task = view->refreshableReload();
        QVERIFY(view->isLoading());
        QVERIFY(!view->refreshButton()->isEnabled());
        view->setSelection(QStringLiteral("20240518"));
        QVERIFY(!view->selection());
        QVERIFY(!view->isInspectorPresented());
        runTask(std::move(task));
        QVERIFY(view->refreshButton()->isEnabled());
    }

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
        fake().setAnswer("POST", path, ScriptedAnswer::json(200, QJsonObject{}));
        view->setSelection(date);
        for (int slot = 0; slot < 5; ++slot)
            view->setDraftFlag(slot, draft.at(slot));
        QCOMPARE(view->draft(), draft);

        QCoro::Task<void> task = view->saveDormRequest();
        QVERIFY(view->isSaving());
        QVERIFY(!view->form()->isEnabled());
        runTask(std::move(task));

        const QList<QJsonValue> expected{QJsonObject{{"data", sent}}};
        QCOMPARE(posted(path), expected);
        QCOMPARE(fake().count("GET", "/api/v1/dormreservations"), 1); // reloaded after the save

        QVERIFY(!view->isSaving());
        QVERIFY(!view->isInspectorPresented());
        QVERIFY(!view->selection());
        QCOMPARE(view->draft(), QList<bool>(5, false));
        QVERIFY(!view->presentError());
    }

    // Two days saved one after the other: the first save's reload, late, comes back after the second
    // save's own. It tells what the service held before the second save, so the list keeps the newer one.
    void aLateReloadNeverUndoesALaterSave()
    {
        auto view = loadedView();
        // The service's own store: each answer is what it held when the request came.
        QJsonObject stored = dormAnswer();
        fake().setHandler("GET", "/api/v1/dormreservations",
                          [&](const RecordedRequest &) { return ScriptedAnswer::json(200, stored); });
        const QList<std::pair<QString, QString>> days{{"20240518", "sat"}, {"20240519", "sun"}};
        for (int row = 0; row < days.size(); ++row) {
            const auto [date, type] = days.at(row);
            fake().setHandler("POST", "/api/v1/dormreservations/" + date.toLatin1(),
                              [&, row, date, type](const RecordedRequest &sent) {
                                  QJsonArray rows = stored["data"].toArray();
                                  rows[row] = request(date, type, sent.json()["data"].toArray());
                                  stored["data"] = rows;
                                  return ScriptedAnswer::json(200, QJsonObject{});
                              });
        }
        const auto saveDay = [&](const QString &date, const QList<bool> &draft) {
            view->setSelection(date);
            for (int slot = 0; slot < 5; ++slot)
                view->setDraftFlag(slot, draft.at(slot));
            return view->saveDormRequest();
        };
        const QStringList saved{"20240518 | 0,0,0,1,0 | 토요일", "20240519 | 1,1,0,0,0 | 일요일/공휴일"};

        fake().holdNext("GET", "/api/v1/dormreservations");
        QCoro::Task<void> first = saveDay(QStringLiteral("20240518"), {false, false, false, true, false});
        QVERIFY(waitUntil([&] { return fake().heldCount() == 1; }));
        runTask(saveDay(QStringLiteral("20240519"), {true, true, false, false, false}));
        QCOMPARE(rowLines(view->list()).mid(0, 2), saved);

        fake().releaseHeld();
        runTask(std::move(first));
        QCOMPARE(rowLines(view->list()).mid(0, 2), saved);
        QCOMPARE(fake().count("GET", "/api/v1/dormreservations"), 2);
        QVERIFY(!view->presentError());
    }

    // While a save runs the form is disabled, and 취소 is drawn so: as grey as 저장, not in its red.
    void cancelIsDrawnDisabledWhileSaving()
    {
        auto view = loadedView();
        fake().setAnswer("POST", "/api/v1/dormreservations/20240518",
                         ScriptedAnswer::held(ScriptedAnswer::json(200, QJsonObject{})));
        view->setSelection(QStringLiteral("20240518"));
        const auto colourOf = [&view](const QString &text) {
            for (const PaintedText::Run &run : PaintedText::of(view.get()))
                if (run.text == text)
                    return run.colour;
            return QColor();
        };
        QVERIFY(colourOf(QStringLiteral("취소")) != colourOf(QStringLiteral("저장")));
        QCoro::Task<void> task = view->saveDormRequest();
        WAIT_COMPARE(fake().heldCount(), 1);
        QVERIFY(!view->cancelButton()->isEnabled());
        QVERIFY(colourOf(QStringLiteral("저장")).isValid());
        QCOMPARE(colourOf(QStringLiteral("취소")), colourOf(QStringLiteral("저장")));
        fake().releaseHeld();
        runTask(std::move(task));
    }

    void saveFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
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

    // A slot stored as any value but 0 is set: the editor shows it on, leaving it alone sends the stored
    // value back, turning it off sends 0, turning one on sends 1. Flags past the fifth go back as stored.
    void setSlotsStaySet_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QJsonArray>("sent");
        QTest::newRow("untouched") << QList<int>{} << QJsonArray{2, 1, 0, 2, 0, 7};
        QTest::newRow("a 2 turned off") << QList<int>{0} << QJsonArray{0, 1, 0, 2, 0, 7};
        QTest::newRow("a 2 turned off and on again") << QList<int>{3, 3} << QJsonArray{2, 1, 0, 2, 0, 7};
        QTest::newRow("a 0 turned on") << QList<int>{2} << QJsonArray{2, 1, 1, 2, 0, 7};
    }
    void setSlotsStaySet()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QJsonArray, sent);
        QJsonObject body = dormAnswer();
        body["data"] = QJsonArray{request("20240518", "sat", {2, 1, 0, 2, 0, 7})};
        auto view = loadedView(body);
        fake().setAnswer("POST", "/api/v1/dormreservations/20240518", ScriptedAnswer::json(200, QJsonObject{}));
        view->setSelection(QStringLiteral("20240518"));
        QCOMPARE(toggles(*view), (QList<bool>{true, true, false, true, false}));
        for (int slot : clicks)
            view->toggles().at(slot)->click();
        view->saveButton()->click();
        WAIT_VERIFY(!view->isSaving());
        const QList<QJsonValue> expected{QJsonObject{{"data", sent}}};
        QCOMPARE(posted("/api/v1/dormreservations/20240518"), expected);
    }

    // The student opens another day while a save runs: the answer, whatever it is, leaves that day's
    // editor as the student has it; a failure says which day it was for and keeps what was typed for it.
    void saveActsOnItsOwnDay_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("alert");
        QTest::newRow("saved") << ScriptedAnswer::json(200, QJsonObject{}) << QString();
        QTest::newRow("closed") << ScriptedAnswer::json(406, QJsonObject{})
                                << "5월 18일 토요일: 신청할 수 없는 날짜이거나 신청이 마감되었습니다.";
        QTest::newRow("server error") << ScriptedAnswer::json(500, QJsonObject{})
                                      << "5월 18일 토요일: 알 수 없는 오류가 발생했습니다.";
        QTest::newRow("cut off") << ScriptedAnswer::cutOff(ScriptedAnswer::json(200, QJsonObject{{"ok", true}}), 3,
                                                           ScriptedAnswer::Ending::Reset)
                                 << "5월 18일 토요일: 알 수 없는 오류가 발생했습니다.";
    }
    void saveActsOnItsOwnDay()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, alert);
        auto view = loadedView();
        answer.delayMs = 50;
        fake().setAnswer("POST", "/api/v1/dormreservations/20240518", answer);
        // The reload after a good save brings the saved day's new flags.
        QJsonObject saved = dormAnswer();
        QJsonArray days = saved["data"].toArray();
        days[0] = request("20240518", "sat", {1, 0, 1, 0, 1});
        saved["data"] = days;
        fake().setAnswer("GET", "/api/v1/dormreservations", ScriptedAnswer::json(200, saved));
        view->setSelection(QStringLiteral("20240518"));
        view->toggles().at(4)->click();
        view->saveButton()->click();
        QVERIFY(!view->form()->isEnabled());
        view->saveButton()->click(); // a second click on the running save does nothing

        // Another day, opened and changed while the save runs, can be edited.
        view->setSelection(QStringLiteral("20240519"));
        QVERIFY(view->isInspectorPresented());
        QVERIFY(view->form()->isEnabled());
        view->toggles().at(0)->click();
        const QList<bool> typed{true, false, false, true, true};
        QCOMPARE(toggles(*view), typed);

        if (alert.isEmpty())
            WAIT_COMPARE(rowLines(view->list()).value(0), QStringLiteral("20240518 | 1,0,1,0,1 | 토요일"));
        else
            WAIT_VERIFY(view->presentError());
        flushRequests();

        QCOMPARE(posted("/api/v1/dormreservations/20240518").size(), 1);
        QCOMPARE(view->selection(), std::optional<QString>(QStringLiteral("20240519")));
        QVERIFY(view->isInspectorPresented());
        QVERIFY(view->form()->isEnabled());
        QCOMPARE(view->draft(), typed);
        QCOMPARE(toggles(*view), typed);
        QCOMPARE(view->presentError(), !alert.isEmpty());
        if (!alert.isEmpty())
            QCOMPARE(view->errorAlert()->text(), alert);
        QVERIFY(posted("/api/v1/dormreservations/20240519").isEmpty());

        // Back on the saved day: after a failure it shows what the student tried to save, ready to retry.
        view->setSelection(QStringLiteral("20240518"));
        QCOMPARE(toggles(*view), (QList<bool>{true, false, true, false, true}));
        if (!alert.isEmpty()) {
            fake().setAnswer("POST", "/api/v1/dormreservations/20240518", ScriptedAnswer::json(200, QJsonObject{}));
            view->saveButton()->click();
            WAIT_VERIFY(!view->isInspectorPresented());
            const QList<QJsonValue> twice(2, QJsonObject{{"data", QJsonArray{1, 0, 1, 0, 1}}});
            QCOMPARE(posted("/api/v1/dormreservations/20240518"), twice);
        }
    }

    // A draft kept after a failed save was typed over the day's stored flags. A load that brings other
    // flags for that day drops it: the editor opens with what the service holds, and a save left as
    // opened sends those. A load that brings the same flags keeps it.
    void keptDraftLivesWhileItsFlagsDo_data()
    {
        QTest::addColumn<QJsonArray>("reloaded");
        QTest::addColumn<QList<bool>>("reopened");
        QTest::addColumn<QJsonArray>("sent");
        QTest::newRow("flags changed") << QJsonArray{1, 1, 1, 1, 1} << QList<bool>(5, true) << QJsonArray{1, 1, 1, 1, 1};
        QTest::newRow("nothing filed now: the saturday default")
            << QJsonArray{} << QList<bool>{false, true, false, false, false} << QJsonArray{0, 1, 0, 0, 0};
        QTest::newRow("same flags") << QJsonArray{1, 0, 1, 0, 0} << QList<bool>{false, true, true, true, false}
                                    << QJsonArray{0, 1, 1, 1, 0};
    }
    void keptDraftLivesWhileItsFlagsDo()
    {
        QFETCH(QJsonArray, reloaded);
        QFETCH(QList<bool>, reopened);
        QFETCH(QJsonArray, sent);
        const QByteArray path("/api/v1/dormreservations/20240518");
        auto view = loadedView();
        fake().setAnswer("POST", path, ScriptedAnswer::held(ScriptedAnswer::json(500, QJsonObject{})));
        view->setSelection(QStringLiteral("20240518"));
        for (int slot : {0, 1, 3})
            view->toggles().at(slot)->click();
        view->saveButton()->click();
        WAIT_COMPARE(fake().heldCount(), 1);
        view->setSelection(QStringLiteral("20240519"));
        fake().releaseHeld();
        WAIT_VERIFY(view->presentError());
        view->errorAlert()->close();

        QJsonObject changed = dormAnswer();
        QJsonArray days = changed["data"].toArray();
        days[0] = request("20240518", "sat", reloaded);
        changed["data"] = days;
        fake().setAnswer("GET", "/api/v1/dormreservations", ScriptedAnswer::json(200, changed));
        runTask(view->refresh());
        QStringList shown;
        for (const QJsonValue &flag : reloaded)
            shown << QString::number(flag.toInt());
        QCOMPARE(rowLines(view->list()).value(0).section(QStringLiteral(" | "), 1, 1),
                 reloaded.isEmpty() ? QStringLiteral("신청하지 않음") : shown.join(','));

        view->setSelection(QStringLiteral("20240518"));
        QCOMPARE(toggles(*view), reopened);
        fake().setAnswer("POST", path, ScriptedAnswer::json(200, QJsonObject{}));
        view->saveButton()->click();
        WAIT_VERIFY(!view->isInspectorPresented());
        const QList<QJsonValue> bodies = posted(path);
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(bodies.last(), QJsonValue(QJsonObject{{"data", sent}}));
    }

    // A load that fails after a good one says so above the list it keeps; the next good one takes the
    // line away.
    void failedReloadShowsTheErrorLine_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<ScriptedAnswer>("answer");
        const ScriptedAnswer cut = ScriptedAnswer::cutOff(ScriptedAnswer::json(200, dormAnswer()), 20,
                                                          ScriptedAnswer::Ending::Close);
        QTest::newRow("refresh, server error") << false << ScriptedAnswer::json(500, QJsonObject{});
        QTest::newRow("refresh, cut off") << false << cut;
        QTest::newRow("quiet reload, server error") << true << ScriptedAnswer::json(500, QJsonObject{});
        QTest::newRow("quiet reload, cut off") << true << cut;
    }
    void failedReloadShowsTheErrorLine()
    {
        QFETCH(bool, quiet);
        QFETCH(ScriptedAnswer, answer);
        auto view = loadedView();
        const QStringList shown = rowLines(view->list());
        fake().setAnswer("GET", "/api/v1/dormreservations", answer);
        runTask(quiet ? view->refreshableReload() : view->refresh());

        QVERIFY(!view->displayLoading());
        QVERIFY(view->refreshButton()->isEnabled());
        QCOMPARE(rowLines(view->list()), QStringList{"데이터를 불러오는 중 오류가 발생했습니다."} + shown);
        QVERIFY(!view->presentError()); // a line, no alert

        fake().setAnswer("GET", "/api/v1/dormreservations", ScriptedAnswer::json(200, dormAnswer()));
        runTask(quiet ? view->refreshableReload() : view->refresh());
        QCOMPARE(rowLines(view->list()), shown);
    }

    void flagsToSend_data()
    {
        QTest::addColumn<QList<bool>>("draft");
        QTest::addColumn<QList<qint64>>("opened");
        QTest::addColumn<QList<qint64>>("sent");
        QTest::newRow("plain") << QList<bool>{true, false, true, false, false} << QList<qint64>{0, 0, 1, 0, 0}
                               << QList<qint64>{1, 0, 1, 0, 0};
        QTest::newRow("short list") << QList<bool>{true, false, false, false, true} << QList<qint64>{1}
                                    << QList<qint64>{1, 0, 0, 0, 1};
        QTest::newRow("a 2 left on") << QList<bool>{true, false, false, false, false} << QList<qint64>{2, 0, 0, 0, 0}
                                     << QList<qint64>{2, 0, 0, 0, 0};
        QTest::newRow("a 2 turned off") << QList<bool>{false, false, false, false, false}
                                        << QList<qint64>{2, 0, 0, 0, 0} << QList<qint64>{0, 0, 0, 0, 0};
    }
    void flagsToSend()
    {
        QFETCH(QList<bool>, draft);
        QFETCH(QList<qint64>, opened);
        QFETCH(QList<qint64>, sent);
        QCOMPARE(DormView::flagsToSend(draft, opened), sent);
    }

    // What one session loaded is never shown to the next when the next one's first load fails: neither
    // the stays it showed nor the answer to a load of it that comes late.
    void theNextSessionNeverSeesTheLastOnesStays_data()
    {
        QTest::addColumn<bool>("lateAnswer");
        QTest::newRow("the stays the ended session showed") << false;
        QTest::newRow("an answer of the ended session, late") << true;
    }
    void theNextSessionNeverSeesTheLastOnesStays()
    {
        QFETCH(bool, lateAnswer);
        fake().setAnswer("GET", "/api/v1/userinfo", ScriptedAnswer::json(200, QJsonObject{{"name", "홍길동"}}));
        fake().setAnswer("GET", "/api/v1/dormreservations", ScriptedAnswer::json(200, dormAnswer()));
        UserService session;
        runTask(session.refreshUser());
        QVERIFY(session.loggedIn());
        // The page as the window makes it: on the session's data.
        auto view = std::make_unique<DormView>(DormService::of(session));
        runTask(view->loadOnAppear());
        QCOMPARE(dayLines(view->list()).size(), 2);
        std::optional<QCoro::Task<void>> late;
        if (lateAnswer) {
            fake().holdNext("GET", "/api/v1/dormreservations");
            late = view->refresh();
            WAIT_COMPARE(fake().heldCount(), 1);
        }
        // Signed out (the page goes with the main list), then in again; the new session's first load fails.
        view.reset();
        session.logout();
        AuthManager::shared().setAccessToken(QStringLiteral("second-token"));
        runTask(session.refreshUser());
        QVERIFY(session.loggedIn());
        fake().answerNextWith("GET", "/api/v1/dormreservations", ScriptedAnswer::json(500, QJsonObject{}));
        view = std::make_unique<DormView>(DormService::of(session));
        runTask(view->loadOnAppear());
        if (late) {
            fake().releaseHeld();
            runTask(std::move(*late));
        }
        flushRequests();
        QCOMPARE(rowLines(view->list()), (QStringList{"데이터를 불러오는 중 오류가 발생했습니다.", "기본값 설정",
                                                      "전날 18시까지 신청하지 않을 경우 기본값으로 자동 신청됩니다."}));
    }

    // Day titles are the school's days, whatever the machine's zone (this runs under several TZ values).
    void dayTitles()
    {
        const QDateTime now = QDateTime(QDate(2024, 5, 17), QTime(23, 30), seoulTimeZone());
        QCOMPARE(formatDormDay(QStringLiteral("20240518"), now), QStringLiteral("5월 18일 토요일 (내일)"));
        QCOMPARE(formatDormDay(QStringLiteral("20240519"), now), QStringLiteral("5월 19일 일요일"));
        QCOMPARE(formatDormDay(QStringLiteral("sun"), now), QStringLiteral("일요일 기본값"));
    }

    // A save, whatever its ending, with one answer on its way that the service holds back and lets go
    // while the save is still on its way or after it: the page ends on what the service stores, its
    // loading ended, and a save left as opened sends what the row shows. What is on its way: an earlier
    // save's own reload (the save under test is of another day), the save's own reload while a refresh
    // fails (a refresh cannot be on its way when a save starts: it closes the editor), or a page made
    // anew (the student left and came back) while the save's answer or its reload is on its way.
    void saveSettles_data()
    {
        QTest::addColumn<WriteEnding>("ending");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("releasedDuring");
        const auto endings = WriteEnding::each(ScriptedAnswer::json(406, QJsonObject{}));
        const QList<std::pair<const char *, bool>> whens{{"during it", true}, {"after it", false}};
        for (const auto &[endingName, ending] : endings) {
            for (const char *meanwhile : {"earlier save's reload", "refresh fails", "first load"}) {
                for (const auto &[when, during] : whens)
                    QTest::addRow("%s, %s released %s", endingName, meanwhile, when)
                        << ending << QString::fromLatin1(meanwhile) << during;
            }
        }
    }
    void saveSettles()
    {
        QFETCH(WriteEnding, ending);
        QFETCH(QString, meanwhile);
        QFETCH(bool, releasedDuring);
        serveStored();
        DormService service;
        const auto shownPage = [&] {
            auto view = std::make_unique<DormView>(service);
            view->resize(900, 600);
            view->show();
            if (!QTest::qWaitForWindowExposed(view.get()))
                qWarning("page not exposed");
            return view;
        };
        auto view = shownPage();
        runTask(view->loadOnAppear());
        const auto saveDay = [&](const QString &date, const QList<bool> &draft) {
            view->setSelection(date);
            for (int slot = 0; slot < 5; ++slot)
                view->setDraftFlag(slot, draft.at(slot));
            view->saveButton()->click();
        };
        const QByteArray load("/api/v1/dormreservations");
        const QString day = meanwhile == QStringLiteral("earlier save's reload") ? QStringLiteral("20240519")
                                                                                  : QStringLiteral("20240518");
        const QByteArray path = "/api/v1/dormreservations/" + day.toLatin1();
        const int answersBefore = m_loadAnswers;

        if (meanwhile == QStringLiteral("earlier save's reload")) {
            // 12/18 saved and taken; its reload is slow, and the save of 12/19 goes meanwhile.
            fake().holdNext("GET", load);
            saveDay(QStringLiteral("20240518"), {true, false, true, false, true});
            WAIT_COMPARE(fake().heldCount(), 1);
            answerSaveWith(day, ending);
            fake().holdNext("POST", path);
            saveDay(day, {true, true, false, false, false});
            WAIT_COMPARE(fake().heldCount(), 2);
            if (releasedDuring) {
                // The reload asked before the save of 12/19 answers while it is on its way: it is dropped.
                const QStringList shown = rowLines(view->list());
                fake().releaseHeld("GET", load);
                WAIT_COMPARE(m_loadAnswers, answersBefore + 1);
                flushRequests();
                QCOMPARE(rowLines(view->list()), shown);
                QVERIFY(view->isSaving());
                fake().releaseHeld("POST", path);
            } else {
                fake().releaseHeld("POST", path);
                WAIT_VERIFY(service.isSettled());
                fake().releaseHeld("GET", load);
                WAIT_COMPARE(m_loadAnswers, answersBefore + 2);
            }
        } else if (meanwhile == QStringLiteral("refresh fails")) {
            // 12/18 saved; its reload is slow, and a refresh pressed meanwhile fails.
            answerSaveWith(day, ending);
            fake().holdNext("GET", load);
            saveDay(day, {true, false, true, false, true});
            WAIT_COMPARE(fake().heldCount(), 1);
            fake().answerNextWith("GET", load, ScriptedAnswer::json(500, QJsonObject{}));
            if (releasedDuring) {
                view->refreshButton()->click();
                WAIT_COMPARE(m_loadAnswers, answersBefore + 1);
                flushRequests();
                // The failed refresh is no ending while the reload that may land is on its way.
                QVERIFY(view->displayLoading());
                fake().releaseHeld("GET", load);
            } else {
                fake().releaseHeld("GET", load);
                WAIT_VERIFY(service.isSettled());
                view->refreshButton()->click();
            }
        } else {
            // 12/18 saved, then the student leaves the page and comes back while the service holds the
            // save's answer, or its reload.
            answerSaveWith(day, ending);
            fake().holdNext(releasedDuring ? "POST" : "GET", releasedDuring ? path : load);
            saveDay(day, {true, false, true, false, true});
            WAIT_COMPARE(fake().heldCount(), 1);
            view.reset();
            const int asked = fake().count("GET", load);
            view = shownPage();
            QCoro::Task<void> first = view->loadOnAppear();
            flushRequests();
            // Made while the save's answer is on its way, the page waits for the load after it and asks
            // nothing itself.
            if (releasedDuring) {
                QVERIFY(view->displayLoading());
                QCOMPARE(fake().count("GET", load), asked);
            }
            fake().releaseHeld();
            runTask(std::move(first));
        }
        // Every load has been answered: the page made anew while the save's answer was on its way asked
        // nothing itself, the save's reload answered for it.
        const bool pageWaited = meanwhile == QStringLiteral("first load") && releasedDuring;
        WAIT_COMPARE(m_loadAnswers, answersBefore + (pageWaited ? 1 : 2));
        WAIT_VERIFY(service.isSettled() && !view->displayLoading() && !view->isLoading() && !view->isSaving());
        flushRequests();

        const QStringList stored = storedLines();
        QCOMPARE(dayLines(view->list()), stored);
        QVERIFY(view->refreshButton()->isEnabled());
        // The day opens with what the service stores, and a save left as opened sends what it shows. A
        // refused save of a day the refresh closed keeps what the student tried, to retry.
        if (view->errorAlert())
            view->errorAlert()->close();
        fake().clearRequests();
        answerSaveWith(QStringLiteral("20240518"), {ScriptedAnswer::json(200, QJsonObject{}), true});
        view->setSelection(QStringLiteral("20240518"));
        const QList<bool> shown = toggles(*view);
        const bool keptDraft = !ending.taken && meanwhile == QStringLiteral("refresh fails") && releasedDuring;
        QJsonArray flags;
        for (const QString &flag : stored.first().section(QStringLiteral(" | "), 1, 1).split(QLatin1Char(',')))
            flags.append(flag.toInt());
        QJsonArray shownFlags;
        for (const bool on : shown)
            shownFlags.append(on ? 1 : 0);
        if (keptDraft)
            QCOMPARE(shownFlags, (QJsonArray{1, 0, 1, 0, 1}));
        else
            QCOMPARE(shownFlags, flags);
        view->saveButton()->click();
        WAIT_VERIFY(!view->isInspectorPresented());
        const QList<QJsonValue> sent{QJsonObject{{"data", shownFlags}}};
        QCOMPARE(posted("/api/v1/dormreservations/20240518"), sent);
    }
};

QTEST_MAIN(TestDormView)
#include "TestDormView.moc"
