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

// How to pick other ports, when the one asked for cannot be used.
constexpr const char *OtherPortHint =
    "choose other ports with ZARNAPP_DEMO_PORT=<port> ./scripts/run-demo (it uses <port> and <port>+1)\n";

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption portOption("port", "Port to listen on (127.0.0.1).", "port", "8443");
    QCommandLineOption configOption("config-out", "Where to write the app's build configuration.", "file");
    parser.addOptions({portOption, configOption});
    parser.process(app);

    // The realtime relay takes the next port, so the last one is not ours to give; 0 would be a random one.
    bool isNumber = false;
    const uint port = parser.value(portOption).toUInt(&isNumber);
    if (!isNumber || port == 0 || port >= 65535) {
        std::fprintf(stderr, "demo service: the port must be a number from 1 to 65534, not \"%s\"; %s",
                     qPrintable(parser.value(portOption)), OtherPortHint);
        return 1;
    }
    FakeService service;
    if (!service.start(quint16(port))) {
        std::fprintf(stderr, "demo service: cannot listen on port %u (in use?); %s", port, OtherPortHint);
        return 1;
    }
    FakeRealtimeServer realtime;
    if (!realtime.start(service.port() + 1)) {
        std::fprintf(stderr, "demo service: cannot listen on port %d (in use?); %s", service.port() + 1,
                     OtherPortHint);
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
