// What the app's start costs beside a bare Qt program, on the same machine in the same run:
//  - exec -> first window shown: the real zarnapp (signed in, opening on a page without web content)
//    against a Qt Widgets window and nothing else;
//  - a second launch that hands its link to the running window and ends, against a QCoreApplication
//    that starts and ends;
//  - idle private memory (Private_Clean + Private_Dirty of smaps_rollup) of the running app before any
//    web page, against the bare window.
// The two sides run alternately, so a busy machine weighs on both. Ratios of the medians are printed.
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
std::optional<Shown> startUntilShown(const QString &program, const QProcessEnvironment &env)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 start = monotonicNs();
    p->start(program, {});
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

void report(const char *what, const char *unit, const std::vector<double> &app, const std::vector<double> &bare)
{
    const double a = median(app), b = median(bare);
    std::printf("%-34s zarnapp %8.1f %s   bare %8.1f %s   ratio %.2fx\n", what, a, unit, b, unit, a / b);
}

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

    std::vector<double> appShown, bareShown, appHandOff, bareExit, appMemory, bareMemory, appDirty, bareDirty;
    bool webMapped = false;
    // One unmeasured round of each warms the page cache.
    for (int round = -1; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool appSide = (side == 0) == (round % 2 == 0);
            if (appSide) {
                auto shown = startUntilShown(zarnapp, env);
                if (!shown)
                    return 1;
                spin(1500); // idle: the user record has arrived, the window has settled
                const double memory = privateKiB(shown->process->processId());
                const double dirty = privateKiB(shown->process->processId(), true);
                webMapped |= webEngineMapped(shown->process->processId());
                const double handOff = runToEnd(zarnapp, {QStringLiteral("zarnapp://home")}, env);
                stop(*shown->process);
                if (round >= 0) {
                    appShown.push_back(shown->ms);
                    appMemory.push_back(memory / 1024);
                    appDirty.push_back(dirty / 1024);
                    appHandOff.push_back(handOff);
                }
            } else {
                auto shown = startUntilShown(bareWindow, env);
                if (!shown)
                    return 1;
                spin(1500);
                const double memory = privateKiB(shown->process->processId());
                const double dirty = privateKiB(shown->process->processId(), true);
                const double exit = runToEnd(bareCore, {}, env);
                stop(*shown->process);
                if (round >= 0) {
                    bareShown.push_back(shown->ms);
                    bareMemory.push_back(memory / 1024);
                    bareDirty.push_back(dirty / 1024);
                    bareExit.push_back(exit);
                }
            }
        }
    }

    std::printf("%d rounds, medians (platform %s)\n", rounds, qPrintable(env.value("QT_QPA_PLATFORM", "default")));
    report("exec -> first window shown", "ms ", appShown, bareShown);
    report("second launch hand-off / exit", "ms ", appHandOff, bareExit);
    report("idle private memory", "MiB", appMemory, bareMemory);
    report("  of it written (Private_Dirty)", "MiB", appDirty, bareDirty);
    std::printf("web engine mapped before any web page: %s\n", webMapped ? "YES (fault)" : "no");
    return webMapped ? 1 : 0;
}
