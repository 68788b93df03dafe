#include "platform/ClaimLock.h"
#include "platform/SingleInstance.h"
#include "support/RuntimeDir.h"
#include "support/SessionBus.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstring>
#include <limits>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

enum class Transport { Bus, Socket };
Q_DECLARE_METATYPE(Transport)
Q_DECLARE_METATYPE(QList<Transport>)
Q_DECLARE_METATYPE(ClaimLock::Holder)

namespace {

constexpr int handedOver = 0;
constexpr int becamePrimary = 3;
constexpr int failed = 4;
constexpr int unanswered = 5;
constexpr int notTaken = 6;

// The helper is built beside this test, so a copied or moved build tree runs its own helper.
QString helperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/SingleInstanceHelper");
}

} // namespace

#define SKIP_WITHOUT_BUS(transport)                                                                      \
    if ((transport) == Transport::Bus && !QDBusConnection::sessionBus().isConnected())                  \
    QSKIP("needs a session bus (run under dbus-run-session)")

// Waits, with the event loop running, until the launch has ended, then checks how.
#define QCOMPARE_EXIT(process, status)                                                                  \
    do {                                                                                                \
        QTRY_COMPARE_WITH_TIMEOUT((process)->state(), QProcess::NotRunning, 15000);                     \
        QCOMPARE((process)->error(), QProcess::UnknownError);                                           \
        QCOMPARE((process)->exitStatus(), QProcess::NormalExit);                                        \
        QCOMPARE((process)->exitCode(), status);                                                        \
    } while (false)

class TestSingleInstance : public QObject {
    Q_OBJECT
    RuntimeDir m_runtimeDir;
    int m_names = 0;
    std::optional<QDBusConnection> m_noBus;

    // A fresh name per test, so a leftover of one test cannot answer in the next.
    QString freshName()
    {
        return QStringLiteral("com.zarn.zarnapp.test%1.n%2").arg(QCoreApplication::applicationPid()).arg(++m_names);
    }

    QDBusConnection busFor(Transport transport) const
    {
        return transport == Transport::Bus ? QDBusConnection::sessionBus() : *m_noBus;
    }

    // Starts a later launch; the caller keeps the event loop running (QTRY) until it has ended. `wait` is
    // how long it waits for a busy instance and how long it gives one connection ("<ms>,<ms>").
    std::unique_ptr<QProcess> launch(Transport transport, const QString &name, const QStringList &links,
                                     bool keepErrors = false, const QString &wait = {},
                                     const QStringList &extraEnvironment = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &variable : extraEnvironment)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        if (!wait.isEmpty())
            environment.insert(QStringLiteral("ZARNAPP_TEST_HAND_OVER_WAIT"), wait);
        if (transport == Transport::Socket) {
            // No session bus, and nothing libdbus could start one with.
            environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
            environment.remove(QStringLiteral("DISPLAY"));
        }
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(keepErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        process->start(helperPath(), QStringList {name} + links);
        return process;
    }

    // Hands one ticket over the way any local client of this user could, deadline included, and says
    // whether the running instance answered it as taken.
    bool handOverRaw(Transport transport, const QString &name, const QString &id, qint64 deadline,
                     const QStringList &links)
    {
        if (transport == Transport::Bus) {
            QDBusConnection client =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("raw"));
            QDBusMessage call =
                QDBusMessage::createMethodCall(name, SingleInstance::objectPath(),
                                               SingleInstance::interfaceName(), QStringLiteral("HandOver"));
            call << id << qlonglong(deadline) << links;
            // Not blocking: the instance answers from this thread's event loop.
            const QDBusPendingCall reply = client.asyncCall(call, 5000);
            return QTest::qWaitFor([&] { return reply.isFinished(); }, 10000) && !reply.isError();
        }
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketPathFor(name));
        QByteArray message;
        QDataStream out(&message, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << LinkHandOver::socketMagic << id << deadline << links;
        socket.write(message);
        const bool ended = QTest::qWaitFor(
            [&] { return socket.bytesAvailable() > 0 || socket.state() == QLocalSocket::UnconnectedState; },
            10000);
        return ended && socket.read(1) == QByteArray(1, LinkHandOver::socketAcknowledgement);
    }

    // The links a spy on linkReceived has seen, in order.
    static QStringList linksOf(const QSignalSpy &received)
    {
        QStringList links;
        for (const QList<QVariant> &signal : received)
            links << signal.at(0).toString();
        return links;
    }

    static void addTransports()
    {
        QTest::addColumn<Transport>("transport");
        QTest::newRow("session bus") << Transport::Bus;
        QTest::newRow("local socket") << Transport::Socket;
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION_BUS();
        QVERIFY(m_runtimeDir.isValid());
        // The socket fallback lives in the runtime directory; keep it away from the real one. Later
        // launches inherit it.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir.path()));
        QVERIFY2(QFileInfo::exists(helperPath()), qPrintable(helperPath()));
        m_noBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=%1/no-bus").arg(m_runtimeDir.path()),
                                                QStringLiteral("no-bus"));
        QVERIFY(!m_noBus->isConnected());
    }

    void cleanupTestCase()
    {
        m_noBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
    }

    void laterLaunchHandsItsLinkOver_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<QString>("link");
        for (const auto &[transport, tag] : {std::pair {Transport::Bus, "bus"}, std::pair {Transport::Socket, "socket"}}) {
            QTest::addRow("%s: open link", tag) << transport << "zarnapp://open/penalty";
            QTest::addRow("%s: text kept exactly", tag) << transport << "ZARNAPP://NOTI-/Meal?id&x=%2F";
            QTest::addRow("%s: korean", tag) << transport << "zarnapp://open/급식";
            QTest::addRow("%s: web link", tag) << transport << "https://service.example/dorm";
        }
    }

    void laterLaunchHandsItsLinkOver()
    {
        QFETCH(Transport, transport);
        QFETCH(QString, link);
        SKIP_WITHOUT_BUS(transport);
        const QString name = freshName();
        SingleInstance primary(name, busFor(transport));
        QCOMPARE(primary.claimOrForward({}), SingleInstance::Role::Primary);
        QCOMPARE(primary.listensOnBus(), transport == Transport::Bus);
        QVERIFY(primary.listensOnSocket());
        QSignalSpy received(&primary, &SingleInstance::linkReceived);
        QSignalSpy activated(&primary, &SingleInstance::activationRequested);

        auto later = launch(transport, name, {link});
        QCOMPARE_EXIT(later, handedOver);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toString(), link);
        QCOMPARE(activated.size(), 0);
    }

    void laterLaunchWithSeveralArguments_data() { addTransports(); }
    void laterLaunchWithSeveralArguments()
    {
        QFETCH(Transport, transport);
        SKIP_WITHOUT_BUS(transport);
        const QString name = freshName();
        SingleInstance primary(name, busFor(transport));
        QCOMPARE(primary.claimOrForward({}), SingleInstance::Role::Primary);
        QSignalSpy received(&primary, &SingleInstance::linkReceived);

        auto later = launch(transport, name, {"zarnapp://open/meal", "--verbose", "zarnapp://logout"});
        QCOMPARE_EXIT(later, handedOver);
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("zarnapp://open/meal"));
        QCOMPARE(received.at(1).at(0).toString(), QStringLiteral("zarnapp://logout"));
    }

    void laterLaunchWithoutLinkAsksForTheWindow_data() { addTransports(); }
    void laterLaunchWithoutLinkAsksForTheWindow()
    {
        QFETCH(Transport, transport);
        SKIP_WITHOUT_BUS(transport);
        const QString name = freshName();
        SingleInstance primary(name, busFor(transport));
        QCOMPARE(primary.claimOrForward({}), SingleInstance::Role::Primary);
        QSignalSpy received(&primary, &SingleInstance::linkReceived);
        QSignalSpy activated(&primary, &SingleInstance::activationRequested);

        auto later = launch(transport, name, {});
        QCOMPARE_EXIT(later, handedOver);
        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(received.size(), 0);
    }

    void firstLaunchKeepsItsLinks_data() { addTransports(); }
    void firstLaunchKeepsItsLinks()
    {
        QFETCH(Transport, transport);
        SKIP_WITHOUT_BUS(transport);
        SingleInstance primary(freshName(), busFor(transport));
        QCOMPARE(primary.claimOrForward({"zarnapp://open/meal", "--verbose"}), SingleInstance::Role::Primary);
        QCOMPARE(primary.takePendingLinks(), QStringList {"zarnapp://open/meal"});
        QCOMPARE(primary.takePendingLinks(), QStringList {});
    }

    void launchAloneBecomesPrimary_data() { addTransports(); }
    void launchAloneBecomesPrimary()
    {
        QFETCH(Transport, transport);
        SKIP_WITHOUT_BUS(transport);
        const QString name = freshName();
        {
            // An instance that has ended leaves nothing that answers for it.
            SingleInstance ended(name, busFor(transport));
            QCOMPARE(ended.claimOrForward({}), SingleInstance::Role::Primary);
        }
        auto alone = launch(transport, name, {"zarnapp://open/meal"});
        QCOMPARE_EXIT(alone, becamePrimary);
        // …and, having ended in turn, it left the name free again.
        SingleInstance next(name, busFor(transport));
        QCOMPARE(next.claimOrForward({}), SingleInstance::Role::Primary);
    }

    // A running instance that does not take the link is asked again; then the launch says so, prints the
    // link and ends non-zero, without a window of its own.
    void ownerThatDoesNotTakeTheLinkMeansFailure_data() { addTransports(); }
    void ownerThatDoesNotTakeTheLinkMeansFailure()
    {
        QFETCH(Transport, transport);
        SKIP_WITHOUT_BUS(transport);
        const QString name = freshName();
        // Something else holds the name (or the socket) but never takes a link: the launch must not
        // report the link as handed over.
        std::optional<QDBusConnection> squatter;
        QLocalServer silent;
        if (transport == Transport::Bus) {
            squatter = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("squatter"));
            QVERIFY(squatter->registerService(name));
        } else {
            silent.setSocketOptions(QLocalServer::UserAccessOption);
            QVERIFY(silent.listen(SingleInstance::socketPathFor(name)));
        }
        int asked = 0;
        connect(&silent, &QLocalServer::newConnection, this, [&] {
            while (silent.nextPendingConnection())
                ++asked;
        });
        auto later = launch(transport, name, {QStringLiteral("zarnapp://open/meal?x=\x1b[2J\n")}, true,
                            QStringLiteral("1000,300"));
        QCOMPARE_EXIT(later, unanswered);
        const QString said = QString::fromUtf8(later->readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("did not answer")) && !said.contains(QStringLiteral("did not take")),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("  zarnapp://open/meal?x=\\x1b[2J\\x0a\n")), qPrintable(said));
        QVERIFY(!said.contains(QChar(0x1b)));
        if (transport == Transport::Socket)
            QVERIFY(asked >= 2); // asked again on new connections while it waited
        if (squatter) {
            squatter->unregisterService(name);
            squatter.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("squatter"));
        }
    }

    // A window that takes no link now (signed out) answers so: the launch says the link was not opened, in
    // other words than for a window that does not answer, and ends non-zero; the window never gets it, not
    // even once it takes links again. A launch without a link still asks for the window.
    void windowThatTakesNoLinkSaysSo_data() { addTransports(); }
    void windowThatTakesNoLinkSaysSo()
    {
        QFETCH(Transport, transport);
        SKIP_WITHOUT_BUS(transport);
        const QString name = freshName();
        SingleInstance primary(name, busFor(transport));
        QCOMPARE(primary.claimOrForward({}), SingleInstance::Role::Primary);
        bool takesLinks = false;
        primary.setTakesLinks([&takesLinks] { return takesLinks; });
        QSignalSpy received(&primary, &SingleInstance::linkReceived);
        QSignalSpy activated(&primary, &SingleInstance::activationRequested);
        QSignalSpy notTakenLinks(&primary, &SingleInstance::linkNotTaken);

        const QString link = QStringLiteral("zarnapp://open/dorm");
        auto later = launch(transport, name, {link}, true);
        QCOMPARE_EXIT(later, notTaken);
        QCOMPARE(linksOf(notTakenLinks), QStringList {link});
        const QString said = QString::fromUtf8(later->readAllStandardError());
        QCOMPARE(said, QStringLiteral("zarnapp: the running window answered and did not take the link; not opened:\n  ") +
                           link + u'\n');
        auto bare = launch(transport, name, {});
        QCOMPARE_EXIT(bare, handedOver);
        QTRY_COMPARE(activated.size(), 1);

        takesLinks = true;
        const QString sentinel = QStringLiteral("zarnapp://open/meal");
        auto next = launch(transport, name, {sentinel});
        QCOMPARE_EXIT(next, handedOver);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(linksOf(received), QStringList {sentinel});
    }

    // The running window is stopped for longer than one connection's wait: the launch asks again on new
    // connections, and the window opens the link once. Stopped until the launch has given up, it never opens
    // it: the launch's report ("not opened" or handed over) is what happens.
    void busyInstanceOpensAHandOverAtMostOnce_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<bool>("pastTheWait");
        for (const auto &[transport, tag] : {std::pair {Transport::Bus, "bus"}, std::pair {Transport::Socket, "socket"}}) {
            QTest::addRow("%s: busy for a while", tag) << transport << false;
            QTest::addRow("%s: busy past the launch's wait", tag) << transport << true;
        }
    }

    void busyInstanceOpensAHandOverAtMostOnce()
    {
        QFETCH(Transport, transport);
        QFETCH(bool, pastTheWait);
        SKIP_WITHOUT_BUS(transport);
        const QString name = freshName();
        SingleInstance primary(name, busFor(transport));
        QCOMPARE(primary.claimOrForward({}), SingleInstance::Role::Primary);
        QSignalSpy received(&primary, &SingleInstance::linkReceived);

        const QString link = QStringLiteral("zarnapp://noti-42/penalty");
        auto later = launch(transport, name, {link}, true, pastTheWait ? QStringLiteral("600,200") : QStringLiteral("10000,400"));
        // The window does not run its event loop meanwhile.
        if (pastTheWait) {
            QVERIFY(later->waitForFinished(15000));
        } else {
            QVERIFY(later->waitForStarted());
            QThread::msleep(1200);
        }
        QCOMPARE_EXIT(later, pastTheWait ? unanswered : handedOver);
        const QByteArray said = later->readAllStandardError();
        QCOMPARE(said.contains("not opened:\n  " + link.toUtf8()), pastTheWait);

        // A later hand-over, answered, comes after every copy of the first.
        const QString sentinel = QStringLiteral("zarnapp://open/meal");
        auto next = launch(transport, name, {sentinel});
        QCOMPARE_EXIT(next, handedOver);
        const QStringList expected = pastTheWait ? QStringList {sentinel} : QStringList {link, sentinel};
        QTRY_COMPARE(received.size(), expected.size());
        QCOMPARE(linksOf(received), expected);
    }

    // A window on the session bus listens on the socket as well, and one without the bus is still found by
    // a launch that has it: whichever bus the launch has, there is one window and the link opens once.
    void launchOnAnotherTransportFindsTheWindow_data()
    {
        QTest::addColumn<Transport>("window");
        QTest::addColumn<Transport>("later");
        QTest::newRow("window on the bus, launch without it") << Transport::Bus << Transport::Socket;
        QTest::newRow("window without the bus, launch on it") << Transport::Socket << Transport::Bus;
    }
    void launchOnAnotherTransportFindsTheWindow()
    {
        QFETCH(Transport, window);
        QFETCH(Transport, later);
        const QString name = freshName();
        SingleInstance primary(name, busFor(window));
        QCOMPARE(primary.claimOrForward({}), SingleInstance::Role::Primary);
        QSignalSpy received(&primary, &SingleInstance::linkReceived);

        const QString link = QStringLiteral("zarnapp://open/penalty");
        auto launched = launch(later, name, {link});
        QCOMPARE_EXIT(launched, handedOver);
        // The launch left the name to the window.
        if (later == Transport::Bus)
            QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value());
        const QString sentinel = QStringLiteral("zarnapp://open/meal");
        auto next = launch(window, name, {sentinel});
        QCOMPARE_EXIT(next, handedOver);
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(linksOf(received), QStringList({link, sentinel}));
    }

    // Another user's socket where ours goes is never replaced nor talked to; the launch says on the console
    // that later launches without the bus will not find it (on the bus, it still runs as the window).
    void foreignSocketIsSaid_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("without the bus") << Transport::Socket << failed;
        QTest::newRow("on the bus") << Transport::Bus << becamePrimary;
    }
    void foreignSocketIsSaid()
    {
        QFETCH(Transport, transport);
        QFETCH(int, exitCode);
        if (::getuid() != 0)
            QSKIP("planting another user's socket needs root");
        const QString name = freshName();
        const QString path = SingleInstance::socketPathFor(name);
        {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
            QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
            QCOMPARE(::listen(fd, 1), 0);
            ::close(fd);
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        auto launched = launch(transport, name, {}, true);
        QCOMPARE_EXIT(launched, exitCode);
        QCOMPARE(QString::fromUtf8(launched->readAllStandardError()),
                 QStringLiteral("zarnapp: cannot listen for later launches on ") + path +
                     QStringLiteral(": a socket of another user is there\n"));
        QCOMPARE(QFileInfo(path).ownerId(), 65534u);
        QFile::remove(path);
    }

    // A ticket's deadline is the sender's number: one far off (the largest there is) is taken once and
    // kept, so another hand-over in between does not let its copies open the link again, on either way in.
    void farDeadlineIsOpenedOnce_data()
    {
        QTest::addColumn<QList<Transport>>("ways"); // first, other, first again, sentinel
        QTest::newRow("socket") << QList<Transport>{Transport::Socket, Transport::Socket, Transport::Socket,
                                                    Transport::Socket};
        QTest::newRow("bus") << QList<Transport>{Transport::Bus, Transport::Bus, Transport::Bus,
                                                 Transport::Bus};
        QTest::newRow("socket, then bus")
            << QList<Transport>{Transport::Socket, Transport::Bus, Transport::Bus, Transport::Socket};
    }
    void farDeadlineIsOpenedOnce()
    {
        QFETCH(QList<Transport>, ways);
        const QString name = freshName();
        SingleInstance primary(name, QDBusConnection::sessionBus());
        QCOMPARE(primary.claimOrForward({}), SingleInstance::Role::Primary);
        QSignalSpy received(&primary, &SingleInstance::linkReceived);

        constexpr qint64 farOff = std::numeric_limits<qint64>::max();
        const QString first = QStringLiteral("zarnapp://noti-42/penalty");
        QVERIFY(handOverRaw(ways[0], name, QStringLiteral("far"), farOff, {first}));
        const QString other = QStringLiteral("zarnapp://open/dorm");
        QVERIFY(handOverRaw(ways[1], name, QStringLiteral("other"), LinkHandOver::monotonicNow() + 5000,
                            {other}));
        // Answered as taken (it was), but not opened again.
        QVERIFY(handOverRaw(ways[2], name, QStringLiteral("far"), farOff, {first}));
        const QString sentinel = QStringLiteral("zarnapp://open/meal");
        QVERIFY(handOverRaw(ways[3], name, QStringLiteral("sentinel"), LinkHandOver::monotonicNow() + 5000,
                            {sentinel}));
        QTRY_COMPARE(received.size(), 3);
        QCOMPARE(linksOf(received), QStringList({first, other, sentinel}));
    }

    // An id is opened once for the window's life: a copy that comes after the first deadline has passed,
    // carrying that deadline or a new one, is answered as taken but not opened again.
    void idIsOpenedOnceWhateverDeadlineItCarries_data() { addTransports(); }
    void idIsOpenedOnceWhateverDeadlineItCarries()
    {
        QFETCH(Transport, transport);
        SKIP_WITHOUT_BUS(transport);
        const QString name = freshName();
        SingleInstance primary(name, busFor(transport));
        QCOMPARE(primary.claimOrForward({}), SingleInstance::Role::Primary);
        qint64 now = LinkHandOver::monotonicNow();
        primary.setClock([&now] { return now; });
        QSignalSpy received(&primary, &SingleInstance::linkReceived);

        const QString link = QStringLiteral("zarnapp://noti-42/penalty");
        const qint64 firstDeadline = now + 200;
        QVERIFY(handOverRaw(transport, name, QStringLiteral("f"), firstDeadline, {link}));
        now += 2500;
        // A late copy of the same ticket: its deadline has passed, yet the link was opened.
        QVERIFY(handOverRaw(transport, name, QStringLiteral("f"), firstDeadline, {link}));
        QVERIFY(handOverRaw(transport, name, QStringLiteral("f"), now + 3000, {link}));
        const QString sentinel = QStringLiteral("zarnapp://open/meal");
        QVERIFY(handOverRaw(transport, name, QStringLiteral("sentinel"), now + 3000, {sentinel}));
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(linksOf(received), QStringList({link, sentinel}));
    }

    // The ids kept are bounded: the newest 256 of them.
    void idsKeptAreTheNewest()
    {
        QCOMPARE(SingleInstance::takenKept, 256);
        SKIP_WITHOUT_BUS(Transport::Bus);
        const QString name = freshName();
        SingleInstance primary(name, QDBusConnection::sessionBus());
        QCOMPARE(primary.claimOrForward({}), SingleInstance::Role::Primary);
        QSignalSpy received(&primary, &SingleInstance::linkReceived);
        const qint64 deadline = LinkHandOver::monotonicNow() + 60000;
        const QString link = QStringLiteral("zarnapp://open/meal?id=");
        // One connection's calls arrive in the order sent, so they can all be on their way at once.
        QDBusConnection client =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("many"));
        QList<QDBusPendingCall> replies;
        for (int id = 0; id <= SingleInstance::takenKept; ++id) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                name, SingleInstance::objectPath(), SingleInstance::interfaceName(), QStringLiteral("HandOver"));
            call << QString::number(id) << qlonglong(deadline) << QStringList {link + QString::number(id)};
            replies << client.asyncCall(call, 10000);
        }
        const auto allAnswered = [&replies] {
            return std::all_of(replies.cbegin(), replies.cend(),
                               [](const QDBusPendingCall &reply) { return reply.isFinished(); });
        };
        QVERIFY(QTest::qWaitFor(allAnswered, 20000));
        for (const QDBusPendingCall &reply : std::as_const(replies))
            QVERIFY(!reply.isError());
        QDBusConnection::disconnectFromBus(QStringLiteral("many"));
        // "1" is the oldest still kept; "0" has gone.
        QVERIFY(handOverRaw(Transport::Bus, name, QStringLiteral("1"), deadline, {link + u'1'}));
        QVERIFY(handOverRaw(Transport::Bus, name, QStringLiteral("0"), deadline, {link + u'0'}));
        const QString sentinel = link + QStringLiteral("sentinel");
        QVERIFY(handOverRaw(Transport::Bus, name, QStringLiteral("sentinel"), deadline, {sentinel}));
        QTRY_COMPARE(received.size(), SingleInstance::takenKept + 3);
        QCOMPARE(linksOf(received).mid(SingleInstance::takenKept),
                 QStringList({link + QString::number(SingleInstance::takenKept), link + u'0', sentinel}));
    }

    void socketIsOwnerOnly()
    {
        const QString name = freshName();
        SingleInstance primary(name, *m_noBus);
        QCOMPARE(primary.claimOrForward({}), SingleInstance::Role::Primary);
        const QFileInfo socket(SingleInstance::socketPathFor(name));
        QCOMPARE(socket.absolutePath(), QDir(m_runtimeDir.path()).absolutePath());
        QVERIFY(socket.exists());
        QCOMPARE(socket.ownerId(), ::getuid());
        QCOMPARE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                         | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
    }

    void leftoverSocketFileDoesNotStopTheNextStart()
    {
        const QString name = freshName();
        // What a crashed instance leaves behind: the file, with nobody listening.
        QFile leftover(SingleInstance::socketPathFor(name));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        SingleInstance primary(name, *m_noBus);
        QCOMPARE(primary.claimOrForward({}), SingleInstance::Role::Primary);
        QSignalSpy received(&primary, &SingleInstance::linkReceived);
        auto later = launch(Transport::Socket, name, {"zarnapp://open/dorm"});
        QCOMPARE_EXIT(later, handedOver);
        QTRY_COMPARE(received.size(), 1);
    }

    // Where there can be no session bus, a launch does not start D-Bus's thread (nor wait for it) to
    // find that out before its window.
    void claimWithoutBusStartsNothingOfDBus()
    {
        auto alone = launch(Transport::Socket, freshName(), {}, false, {}, {"ZARNAPP_TEST_LIST_THREADS=1"});
        QCOMPARE_EXIT(alone, becamePrimary);
        const QByteArray threads = alone->readAllStandardOutput();
        QVERIFY2(threads.startsWith("SingleInstanceH"), threads.constData());
        QVERIFY2(!threads.contains("QDBus"), threads.constData());
    }

    // Two launches claiming at once: the one that finds the claim taken never listens beside the other.
    void claimWaitsForAClaimInProgress()
    {
        const QString name = freshName();
        auto held = std::make_unique<ClaimLock>(SingleInstance::socketPathFor(name) + QStringLiteral(".lock"));
        QVERIFY(held->tryLock(0));
        auto blocked = launch(Transport::Socket, name, {});
        QCOMPARE_EXIT(blocked, 4); // failed: it waited, then ran on without a socket of its own
        QVERIFY(!QFileInfo::exists(SingleInstance::socketPathFor(name)));
        held.reset();
        auto next = launch(Transport::Socket, name, {});
        QCOMPARE_EXIT(next, becamePrimary);
    }

    // In a shared temporary directory another user could put a link where the lock goes.
    void claimLockIsNeverTakenThroughALink()
    {
        const QString target = m_runtimeDir.filePath(QStringLiteral("elsewhere"));
        const QString path = m_runtimeDir.filePath(QStringLiteral("linked.lock"));
        QVERIFY(QFile::link(target, path));
        ClaimLock lock(path);
        QVERIFY(!lock.tryLock(0));
        QVERIFY(!QFileInfo::exists(target));
        ClaimLock plain(m_runtimeDir.filePath(QStringLiteral("plain.lock")));
        QVERIFY(plain.tryLock(0));
        ClaimLock second(m_runtimeDir.filePath(QStringLiteral("plain.lock")));
        QVERIFY(!second.tryLock(0));
    }

    // What a launch finds when it looks whether an instance runs: only a lock held says yes; only a
    // missing file or a lock nobody holds says no; anything else is left to the hand-over to find out.
    void probeSaysWhoHoldsTheLock_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<ClaimLock::Holder>("expected");
        QTest::newRow("no file") << QStringLiteral("missing") << ClaimLock::Holder::None;
        QTest::newRow("file, lock free") << QStringLiteral("free") << ClaimLock::Holder::None;
        QTest::newRow("lock held") << QStringLiteral("held") << ClaimLock::Holder::Someone;
        QTest::newRow("link to a held lock") << QStringLiteral("link") << ClaimLock::Holder::Unknown;
        QTest::newRow("directory") << QStringLiteral("directory") << ClaimLock::Holder::Unknown;
        QTest::newRow("pipe") << QStringLiteral("pipe") << ClaimLock::Holder::Unknown;
        QTest::newRow("another user's file") << QStringLiteral("foreign") << ClaimLock::Holder::Unknown;
    }
    void probeSaysWhoHoldsTheLock()
    {
        QFETCH(QString, kind);
        QFETCH(ClaimLock::Holder, expected);
        const QString path = m_runtimeDir.filePath(QStringLiteral("probe-%1.running").arg(kind));
        const QString target = m_runtimeDir.filePath(QStringLiteral("probe-target.running"));
        ClaimLock holder(kind == u"link" ? target : path);
        if (kind == u"free") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == u"held" || kind == u"link") {
            QVERIFY(holder.tryLock(0));
            if (kind == u"link")
                QVERIFY(QFile::link(target, path));
        } else if (kind == u"directory") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == u"pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); // opened as a file, it would wait
        } else if (kind == u"foreign") {
            if (::getuid() != 0)
                QSKIP("making another user's file needs root");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        QCOMPARE(ClaimLock::probe(path), expected);
        // Looking neither made the file nor kept its lock.
        QCOMPARE(QFileInfo::exists(path), kind != u"missing");
        if (kind == u"free") {
            ClaimLock after(path);
            QVERIFY(after.tryLock(0));
        }
    }

    // The primary holds the running lock for its whole life, on either transport, and holds nothing once
    // it has ended, also when it was killed (the kernel drops the lock).
    void primaryHoldsTheRunningLockUntilItEnds_data()
    {
        QTest::addColumn<Transport>("transport");
        QTest::addColumn<bool>("killed");
        for (const auto &[name, transport] : {std::pair {"session bus", Transport::Bus}, {"local socket", Transport::Socket}}) {
            QTest::addRow("%s, ends", name) << transport << false;
            QTest::addRow("%s, killed", name) << transport << true;
        }
    }
    void primaryHoldsTheRunningLockUntilItEnds()
    {
        QFETCH(Transport, transport);
        QFETCH(bool, killed);
        SKIP_WITHOUT_BUS(transport);
        const QString name = freshName();
        const QString running = LinkHandOver::runningPathFor(name);
        QCOMPARE(QFileInfo(running).absolutePath(), QDir(m_runtimeDir.path()).absolutePath());
        QCOMPARE(ClaimLock::probe(running), ClaimLock::Holder::None);
        if (killed) {
            auto primary = launch(transport, name, {}, false, {}, {"ZARNAPP_TEST_STAY_PRIMARY=1"});
            QTRY_VERIFY_WITH_TIMEOUT(primary->canReadLine() || primary->state() == QProcess::NotRunning, 15000);
            QCOMPARE(primary->readLine(), QByteArray("primary\n"));
            QCOMPARE(ClaimLock::probe(running), ClaimLock::Holder::Someone);
            primary->kill();
            QVERIFY(primary->waitForFinished(15000));
            QCOMPARE(primary->exitStatus(), QProcess::CrashExit);
        } else {
            SingleInstance primary(name, busFor(transport));
            QCOMPARE(primary.claimOrForward({}), SingleInstance::Role::Primary);
            QCOMPARE(ClaimLock::probe(running), ClaimLock::Holder::Someone);
            const QFileInfo file(running);
            QCOMPARE(file.ownerId(), ::getuid());
            QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                     QFile::Permissions());
            QSignalSpy received(&primary, &SingleInstance::linkReceived);
            auto later = launch(transport, name, {"zarnapp://open/meal"});
            QCOMPARE_EXIT(later, handedOver);
            QTRY_COMPARE(received.size(), 1);
            QCOMPARE(ClaimLock::probe(running), ClaimLock::Holder::Someone);
        }
        QCOMPARE(ClaimLock::probe(running), ClaimLock::Holder::None);
    }

    void socketIsRemovedWhenThePrimaryEnds()
    {
        const QString name = freshName();
        {
            SingleInstance primary(name, *m_noBus);
            QCOMPARE(primary.claimOrForward({}), SingleInstance::Role::Primary);
            QVERIFY(QFileInfo::exists(SingleInstance::socketPathFor(name)));
        }
        QVERIFY(!QFileInfo::exists(SingleInstance::socketPathFor(name)));
    }

    // A runtime directory whose path leaves no room for the socket's: the launch runs on alone and
    // says why later launches will not find it.
    void socketPathTooLongIsSaid()
    {
        const QString name = freshName();
        const QString deep = m_runtimeDir.filePath(QString(60, u'd') + u'/' + QString(60, u'e'));
        QVERIFY(QDir().mkpath(deep));
        QVERIFY(QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
        const QString path = SingleInstance::socketPathFor(name);
        auto alone = launch(Transport::Socket, name, {}, true);
        qputenv("XDG_RUNTIME_DIR", runtime);
        QVERIFY(path.startsWith(deep));
        QCOMPARE_EXIT(alone, failed);
        const QString said = QString::fromUtf8(alone->readAllStandardError());
        QCOMPARE(said, QStringLiteral("zarnapp: cannot listen for later launches on ") + path +
                           QStringLiteral(": the path is longer than the 107 bytes a local socket allows\n"));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
