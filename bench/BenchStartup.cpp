// What the app's start costs beside a bare Qt program, on the same machine in the same run:
//  - exec -> first window shown: the real zarnapp (signed in, opening on a page without web content)
//    against a Qt Widgets window showing a line of Korean text in the regular and the bold face, as the
//    app's first window does (the Korean font is most of what drawing any text costs: some 5 MiB of
//    font file pages and 2 MiB of FreeType's and HarfBuzz's tables for two faces of 65,535 glyphs);
//    and, for reference, against a window that draws no text at all;
//  - a second launch that hands its link to the running window and ends, against a QCoreApplication
//    that starts and ends;
//  - idle private memory (Private_Clean + Private_Dirty of smaps_rollup) of the running app before any
//    web page, against the same two windows.
// The sides run in turn, so a busy machine weighs on all. Ratios of the medians are printed.
// Run it under a display (Xvfb) or with QT_QPA_PLATFORM=offscreen; see README.

#include "client/BuildConfig.h"
#include "support/ServiceFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Keeps the fake service answering while waiting.
void spin(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Shown {
    std::unique_ptr<QProcess> process;
    double ms = 0;
};

// Starts `program` and waits for its "shown <ns>" line; the process keeps running.
std::optional<Shown> startUntilShown(const QString &program, const QStringList &args,
                                     const QProcessEnvironment &env)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 start = monotonicNs();
    p->start(program, args);
    QByteArray err;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && p->state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        err += p->readAllStandardError();
        const qsizetype at = err.indexOf("shown ");
        if (at >= 0 && err.indexOf('\n', at) > at) {
            const qint64 shownAt = err.mid(at + 6, err.indexOf('\n', at) - at - 6).toLongLong();
            return Shown{std::move(p), (shownAt - start) / 1e6};
        }
        QThread::usleep(200);
    }
    std::fprintf(stderr, "%s did not report a shown window:\n%s\n", qPrintable(program), err.constData());
    return std::nullopt;
}

double runToEnd(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 start = monotonicNs();
    p.start(program, args);
    QDeadlineTimer deadline(30000);
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        p.waitForFinished(1);
        QCoreApplication::processEvents();
    }
    return (monotonicNs() - start) / 1e6;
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
            const std::vector<double> &floor)
{
    const double a = median(app), b = median(floor);
    std::printf("%-34s zarnapp %8.1f %s   %-13s %8.1f %s   ratio %.2fx\n", what, a, unit, floorName, b, unit, a / b);
}

// One side's samples: the window's start, its idle memory and the part of it written.
struct Samples {
    std::vector<double> shown, memory, dirty;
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

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZARNAPP_BUILD_CONFIG", fixture.buildConfigPath());
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_DATA_HOME", fixture.configDir() + QStringLiteral("/data"));
    env.insert("XDG_CACHE_HOME", fixture.configDir() + QStringLiteral("/cache"));
    env.insert("XDG_RUNTIME_DIR", fixture.configDir());
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + fixture.configDir() + "/no-bus");
    env.insert("ZARNAPP_REPORT_SHOWN", "1");

    Samples zarnappSide, textWindow, emptyWindow;
    std::vector<double> appHandOff, bareExit;
    bool webMapped = false;
    // Starts one side's window, lets it settle and samples it; `whileRunning` runs before it is stopped.
    const auto sample = [&](const QString &program, const QStringList &args, Samples *into,
                            const std::function<void(qint64 pid)> &whileRunning) {
        auto shown = startUntilShown(program, args, env);
        if (!shown)
            return false;
        spin(1500); // idle: the user record has arrived, the window has settled
        const qint64 pid = shown->process->processId();
        const double memory = privateKiB(pid), dirty = privateKiB(pid, true);
        whileRunning(pid);
        stop(*shown->process);
        if (into) {
            into->shown.push_back(shown->ms);
            into->memory.push_back(memory / 1024);
            into->dirty.push_back(dirty / 1024);
        }
        return true;
    };
    // One unmeasured round of each warms the page cache; the order turns each round.
    for (int round = -1; round < rounds; ++round) {
        const bool measured = round >= 0;
        for (int turn = 0; turn < 3; ++turn) {
            bool ok = true;
            switch ((turn + round + 3) % 3) {
            case 0:
                ok = sample(zarnapp, {}, measured ? &zarnappSide : nullptr, [&](qint64 pid) {
                    webMapped |= webEngineMapped(pid);
                    const double handOff = runToEnd(zarnapp, {QStringLiteral("zarnapp://home")}, env);
                    if (measured)
                        appHandOff.push_back(handOff);
                });
                break;
            case 1:
                ok = sample(bareWindow, {QStringLiteral("--korean-text")}, measured ? &textWindow : nullptr,
                            [&](qint64) {
                                const double exit = runToEnd(bareCore, {}, env);
                                if (measured)
                                    bareExit.push_back(exit);
                            });
                break;
            default:
                ok = sample(bareWindow, {}, measured ? &emptyWindow : nullptr, [](qint64) {});
                break;
            }
            if (!ok)
                return 1;
        }
    }

    std::printf("%d rounds, medians (platform %s)\n", rounds, qPrintable(env.value("QT_QPA_PLATFORM", "default")));
    report("exec -> first window shown", "ms ", zarnappSide.shown, "Korean text", textWindow.shown);
    report("", "ms ", zarnappSide.shown, "no text", emptyWindow.shown);
    report("second launch hand-off / exit", "ms ", appHandOff, "bare program", bareExit);
    report("idle private memory", "MiB", zarnappSide.memory, "Korean text", textWindow.memory);
    report("", "MiB", zarnappSide.memory, "no text", emptyWindow.memory);
    report("  of it written (Private_Dirty)", "MiB", zarnappSide.dirty, "Korean text", textWindow.dirty);
    report("", "MiB", zarnappSide.dirty, "no text", emptyWindow.dirty);
    std::printf("web engine mapped before any web page: %s\n", webMapped ? "YES (fault)" : "no");
    return webMapped ? 1 : 0;
}
