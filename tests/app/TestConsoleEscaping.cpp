// Text from outside that the program writes to its console (a link's out-request id, the relay's error
// texts and close reasons) can neither start a line of its own nor send the terminal control or
// direction sequences: every such character is written as "\xNN" or "\uNNNN".

#include "out/OutSelection.h"
#include "out/OutView.h"
#include "reserve/ReserveService.h"
#include "support/FakeRealtimeServer.h"
#include "support/ServiceFixture.h"
#include "support/TestCertificates.h"
#include "support/WaitUntil.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QtTest>

#include <memory>

namespace {

QStringList g_console;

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
        const QList<std::pair<const char *, std::pair<QString, QString>>> characters{
            {"ESC", {QStringLiteral("\x1b[2J"), QStringLiteral("\\x1b[2J")}},
            {"CR", {QStringLiteral("\rforged"), QStringLiteral("\\x0dforged")}},
            {"LF", {QStringLiteral("\nzarnapp: forged line"), QStringLiteral("\\x0azarnapp: forged line")}},
            {"BEL", {QStringLiteral("\a"), QStringLiteral("\\x07")}},
            {"C1 CSI", {QString(QChar(0x9b)) + QStringLiteral("31m"), QStringLiteral("\\x9b31m")}},
            {"right-to-left override", {QString(QChar(0x202e)), QStringLiteral("\\u202e")}},
            {"left-to-right isolate", {QString(QChar(0x2066)), QStringLiteral("\\u2066")}},
        };
        for (const char *source : {"link id", "relay error", "close reason"}) {
            for (const auto &[name, texts] : characters)
                QTest::addRow("%s, %s", source, name) << source << texts.first << texts.second;
        }
    }
    void outsideTextIsEscaped()
    {
        QFETCH(QString, source);
        QFETCH(QString, inserted);
        QFETCH(QString, printed);
        const QString text = QStringLiteral("a") + inserted + QStringLiteral("b");

        if (source == QStringLiteral("link id")) {
            // The service fails the request: the page prints that it failed to load.
            m_fixture->service().setAnswer("GET", "/api/v1/outrequests/" + QUrl::toPercentEncoding(text),
                                           ScriptedAnswer::json(500, QJsonObject{}));
            OutSelection selection;
            selection.setValue(text);
            OutView view(selection.binding());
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
            if (source == QStringLiteral("relay error")) {
                relay.sendError(std::nullopt, text);
                WAIT_VERIFY(logged(service, QStringLiteral("오류: ")));
            } else {
                relay.closeConnections(4300, text, false);
                WAIT_VERIFY(logged(service, QStringLiteral("오프라인")));
            }
        }

        const QString console = g_console.join(QStringLiteral(" | "));
        QVERIFY2(console.contains(QStringLiteral("a") + printed + QStringLiteral("b")), qPrintable(console));
        for (const QChar c : inserted) {
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
                QVERIFY2(!console.contains(c), qPrintable(QStringLiteral("U+%1 printed as it is").arg(c.unicode(), 4, 16)));
        }
    }
};

QTEST_MAIN(TestConsoleEscaping)
#include "TestConsoleEscaping.moc"
