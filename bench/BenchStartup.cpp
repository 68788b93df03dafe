// What the app's start costs beside a bare Qt program, on the same machine in the same run:
//  - exec -> first frame at the X server: the real zarnapp (signed in, opening on a page without web
//    content) against a Qt Widgets window showing a line of Korean text in the regular and the bold
//    face, as the app's first window does (the Korean font is most of what drawing any text costs: some
//    5 MiB of font file pages and 2 MiB of FreeType's and HarfBuzz's tables for two faces of 65,535
//    glyphs); and, for reference, against a window that draws no text at all. The frame is seen by a
//    DAMAGE watcher in this process (FirstFrameWatcher), the same way for every side; the first expose
//    each program reports from inside (StartupProbe) comes earlier, before anything is drawn, and is
//    printed beside it. The app and the Korean window are each timed twice: without a session bus, and
//    on a session bus of the benchmark's own (as on every desktop), where the app claims its name on
//    the bus before its window and Qt itself looks for the accessibility bus;
//  - a second launch that hands its link to the running window and ends, on both paths: over the running
//    window's socket (no bus), against a QCoreApplication that starts and ends; and on the session bus,
//    against a bare Qt program that makes the same one D-Bus call to the same running window;
//  - idle private memory (Private_Clean + Private_Dirty of smaps_rollup) of the running app before any
//    web page, against the same two windows.
// Nothing of the harness runs while a side is timed: the parent blocks on the X connection (or on the
// child's pipe, or its end) and turns its event loop, which serves the fake service, only between timed
// windows. A request
// the app sends before its first frame waits for that; the first frame never needs an answer.
// The sides run in turn, so a busy machine weighs on all. Medians are printed with their spread
// (lowest-highest), and ratios of the medians, with the load average before and after.
// Run it under a display (Xvfb); with QT_QPA_PLATFORM=offscreen only the in-process expose is timed.

#include "FirstFrameWatcher.h"
#include "client/BuildConfig.h"
#include "platform/LinkHandOver.h"
#include "support/ServiceFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>

namespace {

const QString Link = QStringLiteral("zarnapp://home");

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Lets the fake service answer for `ms`; only ever between timed windows.
void serve(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Spread {
    double median = 0, lowest = 0, highest = 0;
};

Spread spread(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return {n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values.front(), values.back()};
}

// CPU time of the process so far, in ms: all its threads, those that have already ended included (a
// thread that did its work before the first frame and ended is no longer under /proc/<pid>/task).
double cpuMs(qint64 pid)
{
    clockid_t clock{};
    timespec used{};
    if (clock_getcpuclockid(pid_t(pid), &clock) != 0 || clock_gettime(clock, &used) != 0)
        return 0;
    return used.tv_sec * 1e3 + used.tv_nsec / 1e6;
}

struct Shown {
    std::unique_ptr<QProcess> process;
    double frameMs = 0; // the first frame at the X server (the expose, without one)
    double cpu = 0;     // the process's CPU time up to that frame
    double exposeMs = 0;
};

// Starts `program` and blocks until its first frame reaches the X server, then reads the "shown <ns>"
// line of its first expose from its stderr; the process keeps running.
std::optional<Shown> startUntilShown(FirstFrameWatcher &watcher, const QString &program, const QStringList &args,
                                     const QProcessEnvironment &env)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->setReadChannel(QProcess::StandardError);
    watcher.arm();
    const qint64 start = monotonicNs();
    p->start(program, args);
    std::optional<Shown> shown;
    if (watcher.isReady()) {
        const std::optional<qint64> frame = watcher.waitForFirstFrame(30000);
        if (frame)
            shown = Shown{nullptr, (*frame - start) / 1e6, cpuMs(p->processId()), 0};
    }
    QByteArray err;
    for (;;) {
        const qsizetype at = err.indexOf("shown ");
        const qsizetype end = at >= 0 ? err.indexOf('\n', at) : -1;
        if (end > at) {
            const double exposeMs = (err.mid(at + 6, end - at - 6).toLongLong() - start) / 1e6;
            if (!watcher.isReady())
                shown = Shown{nullptr, exposeMs, cpuMs(p->processId()), 0};
            if (!shown)
                break;
            shown->exposeMs = exposeMs;
            shown->process = std::move(p);
            return shown;
        }
        if (!p->waitForReadyRead(30000))
            break;
        err += p->readAllStandardError();
    }
    std::fprintf(stderr, "%s did not report a shown window or no frame was seen:\n%s\n", qPrintable(program),
                 err.constData());
    return std::nullopt;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

// Runs `program` to its end, blocked on it; the time, or nothing when it did not end well.
std::optional<double> runToEnd(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    const qint64 start = monotonicNs();
    p.start(program, args);
    const bool ended = p.waitForFinished(30000);
    const double ms = (monotonicNs() - start) / 1e6;
    if (!ended || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s %s did not end well (exit %d)\n", qPrintable(program), qPrintable(args.join(u' ')),
                     p.exitCode());
        return std::nullopt;
    }
    return ms;
}

// Private_Clean + Private_Dirty in KiB; with `dirtyOnly`, Private_Dirty alone (what the process itself
// wrote: heap, stacks, its data; clean library and font pages count as private only while no other
// process maps them).
double privateKiB(qint64 pid, bool dirtyOnly = false)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    double kib = 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if ((!dirtyOnly && line.startsWith("Private_Clean:")) || line.startsWith("Private_Dirty:"))
            kib += line.split(':').at(1).trimmed().split(' ').first().toDouble();
    }
    return kib;
}

bool webEngineMapped(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
}

void stop(QProcess &p)
{
    p.terminate();
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

void report(const char *what, const char *unit, const std::vector<double> &app, const char *floorName,
            const std::vector<double> &floor, double target = 0)
{
    const Spread a = spread(app), b = spread(floor);
    std::printf("%-34s zarnapp %7.1f %s (%6.1f-%6.1f)   %-13s %7.1f %s (%6.1f-%6.1f)   ratio %.2fx", what, a.median,
                unit, a.lowest, a.highest, floorName, b.median, unit, b.lowest, b.highest, a.median / b.median);
    if (target > 0)
        std::printf("  (target <= %.1f)", target);
    std::printf("\n");
}

// One side's samples: the first frame, the CPU time to it, the first expose, the idle memory and the
// part of it written.
struct Samples {
    std::vector<double> shown, cpu, expose, memory, dirty;
};

// A session bus of the benchmark's own, for as long as it lives.
class PrivateBus {
public:
    bool start()
    {
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                       QStringLiteral("--print-address=1")});
        while (!m_address.contains('\n') && m_daemon.waitForReadyRead(10000))
            m_address += m_daemon.readAllStandardOutput();
        m_address = m_address.trimmed();
        return !m_address.isEmpty();
    }
    ~PrivateBus() { stop(m_daemon); }
    QString address() const { return QString::fromUtf8(m_address); }

private:
    QProcess m_daemon;
    QByteArray m_address;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const QDir here(QCoreApplication::applicationDirPath());
    const QString zarnapp = here.filePath(QStringLiteral("../zarnapp"));
    const QString bareWindow = here.filePath(QStringLiteral("BareWindow"));
    const QString bareCore = here.filePath(QStringLiteral("BareCore"));
    const QString bareBusCall = here.filePath(QStringLiteral("BareBusCall"));

    // Signed in: the token is in the app-group store (no secret service here), the user answers.
    ServiceFixture fixture;
    FakeService &fake = fixture.service();
    fake.setAnswer("GET", "/api/v1/userinfo", ScriptedAnswer::json(200, QJsonObject{{"name", "홍길동"}}));
    fake.setAnswer("GET", "/api/v1/devices/iosversion", ScriptedAnswer::json(200, QJsonObject{{"has_update", false}}));
    const QString config = fixture.configDir() + QStringLiteral("/config");
    QDir().mkpath(config + QStringLiteral("/zarnapp"));
    {
        QFile token(config + QStringLiteral("/zarnapp/") + BuildConfig::current().appGroupId + QStringLiteral(".json"));
        if (!token.open(QIODevice::WriteOnly))
            return 1;
        token.write(QJsonDocument(QJsonObject{{"accessToken", "bench-token"}}).toJson());
    }
    PrivateBus bus;
    if (!bus.start()) {
        std::fprintf(stderr, "no session bus: dbus-daemon did not start\n");
        return 1;
    }

    QProcessEnvironment noBus = QProcessEnvironment::systemEnvironment();
    noBus.insert("ZARNAPP_BUILD_CONFIG", fixture.buildConfigPath());
    noBus.insert("XDG_CONFIG_HOME", config);
    noBus.insert("XDG_DATA_HOME", fixture.configDir() + QStringLiteral("/data"));
    noBus.insert("XDG_CACHE_HOME", fixture.configDir() + QStringLiteral("/cache"));
    noBus.insert("XDG_RUNTIME_DIR", fixture.configDir());
    noBus.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + fixture.configDir() + "/no-bus");
    noBus.insert("ZARNAPP_REPORT_SHOWN", "1");
    QProcessEnvironment onBus = noBus;
    onBus.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    // The same call the program's hand-over makes with one link.
    const QStringList busCall{LinkHandOver::defaultServiceName(), LinkHandOver::objectPath(),
                              LinkHandOver::interfaceName(), Link};

    FirstFrameWatcher watcher;
    const QByteArray loadBefore = loadAverage();
    Samples appNoBus, appOnBus, textWindow, textWindowOnBus, emptyWindow;
    std::vector<double> socketHandOff, bareExit, busHandOff, bareCall;
    bool webMapped = false;
    bool handOffsWell = true;
    // Starts one side's window, lets it settle and samples it; `whileRunning` runs before it is stopped.
    const auto sample = [&](const QString &program, const QStringList &args, const QProcessEnvironment &env,
                            Samples *into, const std::function<void(qint64 pid)> &whileRunning) {
        auto shown = startUntilShown(watcher, program, args, env);
        if (!shown)
            return false;
        serve(1500); // idle: the user record has arrived, the window has settled
        const qint64 pid = shown->process->processId();
        const double memory = privateKiB(pid), dirty = privateKiB(pid, true);
        whileRunning(pid);
        stop(*shown->process);
        if (into) {
            into->shown.push_back(shown->frameMs);
            into->cpu.push_back(shown->cpu);
            into->expose.push_back(shown->exposeMs);
            into->memory.push_back(memory / 1024);
            into->dirty.push_back(dirty / 1024);
        }
        return true;
    };
    // Two hand-offs to the same running window, in an order that turns with the round.
    const auto handOffs = [&](bool measured, bool appFirst, const std::function<std::optional<double>()> &appSide,
                              std::vector<double> &appInto, const std::function<std::optional<double>()> &floorSide,
                              std::vector<double> &floorInto) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool appTurn = (turn == 0) == appFirst;
            const std::optional<double> ms = appTurn ? appSide() : floorSide();
            handOffsWell = handOffsWell && ms.has_value();
            if (measured && ms)
                (appTurn ? appInto : floorInto).push_back(*ms);
            serve(200); // what the link made the window do is answered before the next one
        }
    };
    // One unmeasured round of each warms the page cache; the order turns each round.
    for (int round = -1; round < rounds; ++round) {
        const bool measured = round >= 0;
        for (int turn = 0; turn < 5; ++turn) {
            bool ok = true;
            switch ((turn + round + 5) % 5) {
            case 0:
                ok = sample(zarnapp, {}, noBus, measured ? &appNoBus : nullptr, [&](qint64 pid) {
                    webMapped |= webEngineMapped(pid);
                    handOffs(
                        measured, round % 2 == 0, [&] { return runToEnd(zarnapp, {Link}, noBus); }, socketHandOff,
                        [&] { return runToEnd(bareCore, {}, noBus); }, bareExit);
                });
                break;
            case 1:
                ok = sample(zarnapp, {}, onBus, measured ? &appOnBus : nullptr, [&](qint64 pid) {
                    webMapped |= webEngineMapped(pid);
                    handOffs(
                        measured, round % 2 != 0, [&] { return runToEnd(zarnapp, {Link}, onBus); }, busHandOff,
                        [&] { return runToEnd(bareBusCall, busCall, onBus); }, bareCall);
                });
                break;
            case 2:
                ok = sample(bareWindow, {QStringLiteral("--korean-text")}, noBus, measured ? &textWindow : nullptr,
                            [](qint64) {});
                break;
            case 3:
                ok = sample(bareWindow, {QStringLiteral("--korean-text")}, onBus,
                            measured ? &textWindowOnBus : nullptr, [](qint64) {});
                break;
            default:
                ok = sample(bareWindow, {}, noBus, measured ? &emptyWindow : nullptr, [](qint64) {});
                break;
            }
            if (!ok || !handOffsWell)
                return 1;
        }
    }

    std::printf("%d rounds, medians (lowest-highest) (platform %s; first frame seen %s)\n", rounds,
                qPrintable(noBus.value("QT_QPA_PLATFORM", "default")),
                watcher.isReady() ? "at the X server" : "NOT at the X server: in-process expose only");
    std::printf("load average before %s, after %s\n", loadBefore.constData(), loadAverage().constData());
    report("exec -> first frame, no bus", "ms ", appNoBus.shown, "Korean text", textWindow.shown, 1.2);
    report("  both on a session bus", "ms ", appOnBus.shown, "Korean text", textWindowOnBus.shown, 1.2);
    report("  (reference)", "ms ", appNoBus.shown, "no text", emptyWindow.shown);
    report("CPU to the first frame, no bus", "ms ", appNoBus.cpu, "Korean text", textWindow.cpu);
    report("  both on a session bus", "ms ", appOnBus.cpu, "Korean text", textWindowOnBus.cpu);
    report("exec -> first expose (in process)", "ms ", appNoBus.expose, "Korean text", textWindow.expose);
    report("second launch hand-off, socket", "ms ", socketHandOff, "bare exit", bareExit, 1.5);
    report("second launch hand-off, bus", "ms ", busHandOff, "bare D-Bus call", bareCall, 1.5);
    report("idle private memory", "MiB", appNoBus.memory, "Korean text", textWindow.memory);
    report("", "MiB", appNoBus.memory, "no text", emptyWindow.memory);
    report("  of it written (Private_Dirty)", "MiB", appNoBus.dirty, "Korean text", textWindow.dirty);
    report("", "MiB", appNoBus.dirty, "no text", emptyWindow.dirty);
    std::printf("web engine mapped before any web page: %s\n", webMapped ? "YES (fault)" : "no");
    return webMapped ? 1 : 0;
}
