// Text from outside that the program writes to its console (the links it is handed, a link's out-request
// id, the relay's error texts and close reasons) can neither start a line of its own nor send the terminal
// control or direction sequences: every such character is written as "\xNN" or "\uNNNN".

#include "ManualScheduler.h"

#include "app/ContentView.h"
#include "app/MainList.h"
#include "app/MainWindow.h"
#include "client/Meal.h"
#include "client/TokenStore.h"
#include "client/UserService.h"
#include "client/ZARNClient.h"
#include "outrequest/ui/OutSelection.h"
#include "outrequest/OutRequestService.h"
#include "outrequest/ui/OutView.h"
#include "reserve/ui/ReserveDetailView.h"
#include "reserve/ReserveService.h"
#include "support/FakeRealtimeServer.h"
#include "support/ServiceFixture.h"
#include "support/SidebarOptions.h"
#include "support/StderrCapture.h"
#include "support/TaskRunner.h"
#include "support/TestCertificates.h"
#include "support/WaitUntil.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QLoggingCategory>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

QStringList g_console;

// Characters that must never reach a terminal as they are, each between "a" and "b".
const QStringList Inserted{QStringLiteral("\x1b[2J"), QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\a"),
                           QString(QChar(0x9b)), QString(QChar(0x202e)), QString(QChar(0x2066))};

bool printsRaw(const QString &console, const QString &inserted)
{
    return std::any_of(inserted.cbegin(), inserted.cend(), [&](QChar c) {
        return (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) && console.contains(c);
    });
}

// Each character as inserted into a text from outside, and as the console must show it.
QList<std::pair<const char *, std::pair<QString, QString>>> controlCharacters()
{
    return {
        {"ESC", {QStringLiteral("\x1b[2J"), QStringLiteral("\\x1b[2J")}},
        {"CR", {QStringLiteral("\rforged"), QStringLiteral("\\x0dforged")}},
        {"LF", {QStringLiteral("\nzarnapp: forged line"), QStringLiteral("\\x0azarnapp: forged line")}},
        {"BEL", {QStringLiteral("\a"), QStringLiteral("\\x07")}},
        {"C1 CSI", {QString(QChar(0x9b)) + QStringLiteral("31m"), QStringLiteral("\\x9b31m")}},
        {"right-to-left override", {QString(QChar(0x202e)), QStringLiteral("\\u202e")}},
        {"left-to-right isolate", {QString(QChar(0x2066)), QStringLiteral("\\u2066")}},
    };
}

void captureConsole(QtMsgType, const QMessageLogContext &, const QString &text) { g_console.append(text); }

bool logged(const ReserveService &service, const QString &part)
{
    const QList<ReserveLog> &lines = service.logs();
    return std::any_of(lines.cbegin(), lines.cend(), [&](const ReserveLog &line) { return line.text.contains(part); });
}

} // namespace

class TestConsoleEscaping : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    QtMessageHandler m_previous = nullptr;

    // What loading the meals prints on standard error when the service answers `answer`.
    QByteArray printedLoadingMeals(const QJsonObject &answer)
    {
        m_fixture->service().setAnswer("GET", "/api/v1/meals", ScriptedAnswer::json(200, answer));
        QTemporaryDir dir;
        StderrCapture capture(dir.filePath(QStringLiteral("stderr")));
        runTask(ZARNClient::getMeals());
        return capture.text();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fixture = std::make_unique<ServiceFixture>();
        QLoggingCategory::setFilterRules(QStringLiteral("zarn.reserve.debug=true"));
    }
    void init()
    {
        g_console.clear();
        m_previous = qInstallMessageHandler(captureConsole);
    }
    void cleanup() { qInstallMessageHandler(m_previous); }

    void outsideTextIsEscaped_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("printed");
        for (const char *source : {"link id", "relay error", "close reason", "navigation address",
                                   "long relay error"}) {
            for (const auto &[name, texts] : controlCharacters())
                QTest::addRow("%s, %s", source, name) << source << texts.first << texts.second;
        }
    }
    void outsideTextIsEscaped()
    {
        QFETCH(QString, source);
        QFETCH(QString, inserted);
        QFETCH(QString, printed);
        QString text = QStringLiteral("a") + inserted + QStringLiteral("b");

        if (source == QStringLiteral("navigation address")) {
            // The seat map's page navigates; the screen prints the address on standard output.
            PusherClient::Options realtime;
            realtime.key = QStringLiteral("testkey");
            ReserveService service(realtime);
            ReserveDetailView detail(service, QDateTime::currentDateTimeUtc(), ReserveSettings());
            QTemporaryDir dir;
            StreamCapture capture(stdout, dir.filePath(QStringLiteral("stdout")));
            detail.handleMapNavigation(QUrl(QStringLiteral("zarnapp://map?id=") + text));
            g_console << QString::fromUtf8(capture.text()).split(u'\n');
        } else if (source == QStringLiteral("link id")) {
            // The service fails the request: the page prints that it failed to load.
            m_fixture->service().setAnswer("GET", "/api/v1/outrequests/" + QUrl::toPercentEncoding(text),
                                           ScriptedAnswer::json(500, QJsonObject{}));
            OutRequestService service;
            OutSelection selection;
            selection.setValue(text);
            OutView view(service, selection.binding());
            view.setSwitchDelay(std::chrono::milliseconds(0));
            view.show();
            view.activate();
            WAIT_VERIFY(view.runningTasks() == 0 && !g_console.filter(QStringLiteral("failed to load")).isEmpty());
        } else {
            FakeRealtimeServer relay;
            QVERIFY(relay.start());
            PusherClient::Options realtime;
            realtime.key = QStringLiteral("testkey");
            realtime.host = relay.host();
            realtime.extraCaCertificates = TestCertificates::caCertificatePath();
            ReserveService service(realtime);
            service.connectRealtime();
            WAIT_COMPARE(service.connectionState(), QStringLiteral("connected"));
            if (source.contains(QStringLiteral("relay error"))) {
                // Within the client's limit for one message (256 KiB), two hundred times the console's bound.
                if (source.startsWith(QStringLiteral("long")))
                    text += QString(200 * 1000, u'x');
                relay.sendError(std::nullopt, text);
                WAIT_VERIFY(logged(service, QStringLiteral("오류: ")));
            } else {
                relay.closeConnections(4300, text, false);
                WAIT_VERIFY(logged(service, QStringLiteral("오프라인")));
            }
        }

        const QString console = g_console.join(QStringLiteral(" | "));
        // An address keeps the C0 controls percent-encoded itself; everything else is escaped here.
        QString encoded;
        for (const QChar c : inserted)
            encoded += c.unicode() < 0x20 ? u'%' + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper() : c;
        const bool asAddress = source == QStringLiteral("navigation address") &&
                               console.contains(QStringLiteral("zarnapp://map?id=a") + encoded + QStringLiteral("b"));
        QVERIFY2(asAddress || console.contains(QStringLiteral("a") + printed + QStringLiteral("b")),
                 qPrintable(console.left(2000)));
        QVERIFY(!printsRaw(console, inserted));
        // Each line carries at most about a thousand characters of the outside text.
        for (const QString &line : std::as_const(g_console))
            QVERIFY2(line.size() <= 1000 + 40, qPrintable(line.left(100)));
    }

    // Every link the window is handed is printed: by the main list, which takes it, or by the window,
    // which drops it while another screen shows.
    void printedLinksAreEscaped_data()
    {
        QTest::addColumn<bool>("listShown");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("printed");
        for (const bool listShown : {true, false}) {
            for (const auto &[name, texts] : controlCharacters())
                QTest::addRow("%s, %s", listShown ? "handled" : "dropped", name)
                    << listShown << texts.first << texts.second;
        }
    }
    void printedLinksAreEscaped()
    {
        QFETCH(bool, listShown);
        QFETCH(QString, inserted);
        QFETCH(QString, printed);
        // A host no link goes to: nothing but the printing happens.
        const QString link = QStringLiteral("zarnapp://elsewhere/a") + inserted + QStringLiteral("b");

        QTemporaryDir dir;
        QString console;
        if (listShown) {
            FakeRealtimeServer relay;
            QVERIFY(relay.start());
            UserService users;
            MainList list(users, sidebarOptions(relay));
            StreamCapture capture(stdout, dir.filePath(QStringLiteral("stdout")));
            list.handleOpenURL(link);
            console = QString::fromUtf8(capture.text());
        } else {
            TokenStore::instance().setToken(QString());
            ManualScheduler clock;
            MainWindow window;
            // The sign-in screen drops what it is handed (the launch screen keeps it for the main list).
            QTRY_VERIFY(!window.userService().isLoading());
            clock.advance(1300ms);
            QCOMPARE(window.contentView().screen(), ContentView::Screen::Login);
            StreamCapture capture(stdout, dir.filePath(QStringLiteral("stdout")));
            window.handleAppLink(link);
            console = QString::fromUtf8(capture.text());
        }
        // One line, its own line break the only control character in it; a dropped link is said so.
        QCOMPARE(console, (listShown ? QString() : QStringLiteral("dropped: ")) + QStringLiteral("zarnapp://elsewhere/a") +
                              printed + QStringLiteral("b\n"));
    }

    // The meals answer is written to the console as JSON text; the service's texts in it are escaped
    // too (JSON escapes only the C0 controls itself).
    void mealsAnswerIsEscaped()
    {
        QJsonObject answer;
        for (qsizetype i = 0; i < Inserted.size(); ++i)
            answer.insert(QStringLiteral("2024030%1").arg(i + 1),
                          QJsonArray{QStringLiteral("a") + Inserted.at(i) + QStringLiteral("b"), "", ""});
        const QByteArray printed = printedLoadingMeals(answer);
        // The answer's line, from its first day to the end of the last.
        const QString all = QString::fromUtf8(printed);
        const qsizetype start = all.indexOf(QStringLiteral("{\"20240301\":[\"a"));
        const qsizetype end = all.indexOf(QStringLiteral("b\",\"\",\"\"]}"), start);
        QVERIFY2(start >= 0 && end > start, qPrintable(all));
        const QString console = all.mid(start, end - start + 1);
        for (const QString &inserted : Inserted)
            QVERIFY2(!printsRaw(console, inserted), qPrintable(console));
        QVERIFY(console.contains(QStringLiteral("a\\x9bb")));
        QVERIFY(console.contains(QStringLiteral("a\\u202eb")));
    }

    // An answer of any size prints one line of about a thousand characters, cut with "…".
    void mealsAnswerIsBounded()
    {
        const QJsonObject answer{{QStringLiteral("20240301"), QJsonArray{QString(1 << 20, u'x'), "", ""}}};
        const QByteArray printed = printedLoadingMeals(answer);
        const QStringList lines = QString::fromUtf8(printed).split(u'\n');
        const auto dump = std::find_if(lines.cbegin(), lines.cend(),
                                       [](const QString &line) { return line.startsWith(QStringLiteral("{\"20240301\"")); });
        QVERIFY2(dump != lines.cend(), printed.left(2000).constData());
        QVERIFY2(dump->size() <= 1000 + 1, qPrintable(dump->left(100)));
        QVERIFY(dump->endsWith(u'…'));
        QVERIFY(printed.size() < 10000);
    }
};

QTEST_MAIN(TestConsoleEscaping)
#include "TestConsoleEscaping.moc"
