// The local demo of the school's service: the test fake, seeded with demo data, on a fixed port.
// Writes the build configuration the app needs to talk to it.
#include "DemoData.h"
#include "DemoReserve.h"
#include "support/FakeRealtimeServer.h"
#include "support/FakeService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

// Another program (often a demo already running) holds the port: say how to pick another.
constexpr const char *OtherPortHint =
    " (in use?); choose other ports with ZARNAPP_DEMO_PORT=<port> ./scripts/run-demo (it uses <port> and <port>+1)\n";

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption portOption("port", "Port to listen on (127.0.0.1).", "port", "8443");
    QCommandLineOption configOption("config-out", "Where to write the app's build configuration.", "file");
    parser.addOptions({portOption, configOption});
    parser.process(app);

    FakeService service;
    if (!service.start(parser.value(portOption).toUShort())) {
        std::fprintf(stderr, "demo service: cannot listen on port %s%s", qPrintable(parser.value(portOption)),
                     OtherPortHint);
        return 1;
    }
    // The realtime relay of the seat map, on the next port.
    FakeRealtimeServer realtime;
    if (!realtime.start(service.port() + 1)) {
        std::fprintf(stderr, "demo service: cannot listen on port %d%s", service.port() + 1, OtherPortHint);
        return 1;
    }
    seedDemoData(service, seedDemoReserve(service, realtime));

    if (parser.isSet(configOption)) {
        const QJsonObject config{
            {"serviceHost", service.host()},
            {"docsHost", service.host()},
            {"avatarHost", service.host()},
            {"oauthClientId", "demoClient000001"},
            {"oauthClientSecret", "demoSecret00000000000000001"},
            {"realtimeKey", "demo-key"},
            {"realtimeCluster", "demo"},
            {"realtimeHost", realtime.host()},
            {"extraCaCertificates", service.caCertificatePath()},
        };
        QFile file(parser.value(configOption));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "demo service: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        file.write(QJsonDocument(config).toJson());
    }
    QObject::connect(&service, &FakeService::requestReceived, [](const RecordedRequest &r) {
        std::printf("%s %s\n", r.method.constData(), r.target.constData());
        std::fflush(stdout);
    });
    std::printf("demo service on https://%s\n", qPrintable(service.host()));
    std::fflush(stdout);
    return app.exec();
}
