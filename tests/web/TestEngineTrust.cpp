/*
 * Builds certificates with openssl in a temporary folder, lists the test CA and two self-signed
 * ones as the build configuration's extra certificates, installs that configuration, and starts
 * one FakeService per kind of certificate. Each row of pageOverCertificate loads a page in a
 * WebView against one server, then compares whether the load succeeded, the request count, the
 * handshakes and whether a certificate error was signalled. trustIsNotStored asks NSS whether the
 * extra certificates were stored for good, and checks that the engine's database sits in the
 * throwaway HOME that main sets. initTestCase must run first, because it fills m_dir, m_servers
 * and the installed build configuration that the other tests read.
 */
#include "client/BuildConfig.h"
#include "support/ServiceFixture.h"
#include "web/WebAuthSession.h"
#include "web/WebView.h"

#include <cert.h>
#include <nss.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <map>
#include <memory>

namespace {

// Milliseconds each row waits for the engine's loadFinished signal before the row fails.
constexpr int engineTimeoutMs = 60000;

// Load and its callers return a default Identity on any failure, and initTestCase catches that by
// checking for a null certificate.
struct Identity {
    QSslCertificate certificate;
    QSslKey key;
};

// Our own openssl configuration: the certificates do not depend on the machine's openssl.cnf.
const char OpensslConfig[] = R"([req]
distinguished_name = dn
prompt = no

[dn]
CN = zarnapp test

# The keys are P-256: made in an instant, where RSA keys cost the run a noticeable part of its time.
# What a plain "openssl req -x509" makes: the certificate says it is an authority.
[authority_server]
basicConstraints = critical, CA:TRUE
subjectAltName = DNS:localhost, IP:127.0.0.1

[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
)";

} // namespace

// The web engine trusts the extra certificates of the build configuration by itself: a page over them
// loads without a certificate error, and nothing else becomes trusted.
class TestEngineTrust : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceFixture> m_fixture;
    // Holds openssl.cnf, extra.pem and each generated .key, .pem and .csr. openssl runs with this
    // as its working directory, so the bare file names passed to it land here.
    QTemporaryDir m_dir;
    Identity m_selfSignedAuthority;
    Identity m_selfSignedServer;
    Identity m_signedBySelfSignedServer;
    // Keyed by the server names used in pageOverCertificate_data, and kept alive until the test
    // object is destroyed.
    std::map<QString, std::unique_ptr<FakeService>> m_servers;

    // Returns true only if openssl finished by itself with exit code 0, so a timeout (process
    // still running) or a crash counts as failure.
    bool openssl(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral("openssl"), arguments);
        process.waitForFinished(60000);
        return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    // The key is parsed as a PEM EC private key, which matches the P-256 keys that selfSigned and
    // signedBy make. A missing .key file gives an empty Identity, and a missing .pem gives a null
    // certificate through value(0) on an empty list.
    Identity load(const QString &name)
    {
        QFile key(m_dir.filePath(name + ".key"));
        if (!key.open(QIODevice::ReadOnly))
            return Identity();
        return {QSslCertificate::fromPath(m_dir.filePath(name + ".pem")).value(0),
                QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey)};
    }

    // The extensions argument picks a section of OpensslConfig: authority_server marks the
    // certificate as an authority, while server marks it as a leaf for serverAuth. It is valid for
    // two days, enough for one run.
    Identity selfSigned(const QString &name, const QString &extensions)
    {
        const QString config = m_dir.filePath("openssl.cnf");
        if (!openssl({"req", "-x509", "-config", config, "-extensions", extensions, "-newkey", "ec",
                      "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", name + ".key", "-out", name + ".pem", "-days", "2", "-subj",
                      "/CN=" + name}))
            return Identity();
        return load(name);
    }

    // Works in two steps: first a key and a request, then the issuer signs the request with the
    // server section. The issuer's .pem and .key must already exist in m_dir.
    Identity signedBy(const QString &name, const QString &issuer)
    {
        const QString config = m_dir.filePath("openssl.cnf");
        if (!openssl({"req", "-new", "-config", config, "-newkey", "ec", "-pkeyopt",
                      "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                      name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name}) ||
            !openssl({"x509", "-req", "-in", name + ".csr", "-CA", issuer + ".pem", "-CAkey", issuer + ".key",
                      "-set_serial", "7", "-days", "2", "-extfile", config, "-extensions", "server", "-out",
                      name + ".pem"}))
            return Identity();
        return load(name);
    }

    // The fallback identity is set before the own certificate, and servers given a default
    // Identity rely on it alone. Every server answers GET /page with the same small page.
    FakeService *startServer(const QString &name, const Identity &identity,
                             TestCertificates::Identity fallback = TestCertificates::Identity::Trusted)
    {
        auto server = std::make_unique<FakeService>();
        server->setIdentity(fallback);
        server->setOwnCertificate(identity.certificate, identity.key);
        if (!server->start())
            return nullptr;
        server->setAnswer("GET", "/page",
                          ScriptedAnswer::raw(200, "<!DOCTYPE html><html><body>page</body></html>",
                                              "text/html; charset=utf-8"));
        // Reusing a name replaces the earlier server and destroys it, which would leave its
        // returned pointer dangling.
        return (m_servers[name] = std::move(server)).get();
    }

private Q_SLOTS:
    // The order is required: openssl.cnf must be written before selfSigned and signedBy read it,
    // and the self-signed server must exist before signedBy uses it as the issuer.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_fixture = std::make_unique<ServiceFixture>();
        QString error;
        QVERIFY2(TestCertificates::ensureAll(&error), qPrintable(error));
        QFile config(m_dir.filePath("openssl.cnf"));
        QVERIFY(config.open(QIODevice::WriteOnly) && config.write(OpensslConfig) > 0);
        config.close();
        m_selfSignedAuthority = selfSigned("self-signed-authority", "authority_server");
        m_selfSignedServer = selfSigned("self-signed-server", "server");
        m_signedBySelfSignedServer = signedBy("signed-by-self-signed-server", "self-signed-server");
        QVERIFY(!m_selfSignedAuthority.certificate.isNull() && !m_selfSignedServer.certificate.isNull() &&
                !m_signedBySelfSignedServer.certificate.isNull());

        // The extra certificates: the test CA and both self-signed certificates, named directly.
        QFile extra(m_dir.filePath("extra.pem"));
        QVERIFY(extra.open(QIODevice::WriteOnly));
        // The certificate signed by the self-signed server is not listed, so its row checks that
        // naming a non-authority does not extend trust to what it signs.
        for (const QSslCertificate &c :
             QList<QSslCertificate>{TestCertificates::caCertificate(), m_selfSignedAuthority.certificate,
                                    m_selfSignedServer.certificate})
            extra.write(c.toPem());
        extra.close();
        // The build configuration points extraCaCertificates at extra.pem. install makes it active
        // before any WebView is created.
        const auto built = BuildConfig::loadFile(
            m_fixture->writeBuildConfig({{QStringLiteral("extraCaCertificates"), extra.fileName()}}), &error);
        QVERIFY2(built, qPrintable(error));
        BuildConfig::install(*built);

        // The "test CA" row uses the fixture's own service, so that service needs the /page answer
        // too.
        m_fixture->service().setAnswer("GET", "/page",
                                       ScriptedAnswer::raw(200,
                                                           "<!DOCTYPE html><html><body>page</body></html>",
                                                           "text/html; charset=utf-8"));
        QVERIFY(startServer("self-signed authority", m_selfSignedAuthority));
        QVERIFY(startServer("self-signed server", m_selfSignedServer));
        QVERIFY(startServer("signed by self-signed server", m_signedBySelfSignedServer));
        // These two have no own certificate and serve the named TestCertificates fallback
        // identity.
        QVERIFY(startServer("unknown authority", Identity(), TestCertificates::Identity::UnknownCa));
        QVERIFY(startServer("wrong name", Identity(), TestCertificates::Identity::WrongName));
    }

    void pageOverCertificate_data()
    {
        QTest::addColumn<QString>("server"); // empty: the fixture's, with the test CA's certificate
        QTest::addColumn<bool>("loads");
        QTest::addColumn<bool>("errorReachesHandler");

        // Each row holds the server name, whether loadFinished reports success, and whether a
        // certificateError signal reached the counter.
        QTest::newRow("test CA") << QString() << true << false;
        QTest::newRow("self-signed authority named directly") << "self-signed authority" << true << false;
        // Not an authority, so the engine cannot trust it by itself without trusting whatever its key signs;
        // our own check accepts it, for itself only.
        QTest::newRow("self-signed server certificate named directly")
            << "self-signed server" << true << true;
        // The issuer is trusted only as itself and not as an authority, so this chain is refused.
        QTest::newRow("signed by the self-signed server certificate")
            << "signed by self-signed server" << false << true;
        QTest::newRow("unknown authority") << "unknown authority" << false << true;
        QTest::newRow("test CA, wrong host name") << "wrong name" << false << true;
    }

    void pageOverCertificate()
    {
        QFETCH(QString, server);
        QFETCH(bool, loads);
        QFETCH(bool, errorReachesHandler);
        // at throws for an unknown name, so a row naming a server that was not started fails at
        // once.
        FakeService &fake = server.isEmpty() ? m_fixture->service() : *m_servers.at(server);
        fake.clearRequests();
        // The servers are shared across rows and their counters keep growing, so this row compares
        // against values taken before its view is made.
        const int handshakesBefore = fake.handshakeCount();
        const int connectionsBefore = fake.connectionCount();

        WebView view(EmbeddedPage{QUrl("https://" + fake.host() + "/page"), {}, true, std::nullopt});
        view.show();
        // The view's own handler is connected already; this one only counts.
        int errors = 0;
        connect(view.view()->page(), &QWebEnginePage::certificateError, this,
                [&errors](const QWebEngineCertificateError &) { ++errors; });
        QSignalSpy finished(view.view()->page(), &QWebEnginePage::loadFinished);
        // Only the first loadFinished is awaited; its first argument is the ok flag compared
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), engineTimeoutMs);

        QCOMPARE(finished.first().first().toBool(), loads);
        // When the page did not load, the server saw no request, which confirms the refusal came
        // before any HTTP.
        QCOMPARE(fake.count("GET", "/page"), loads ? 1 : 0);
        QCOMPARE(errors > 0, errorReachesHandler);
        // The engine reached the server each time; a certificate refused for good ended the handshake,
        // so no connection was ever made.
        QVERIFY(fake.handshakeCount() > handshakesBefore);
        if (!loads)
            QCOMPARE(fake.connectionCount(), connectionsBefore);
    }

    // Held in memory only: neither the engine's database nor any other has them, and the engine still
    // opened its own database in the home folder.
    void trustIsNotStored()
    {
        QVERIFY(NSS_IsInitialized());
        for (const QSslCertificate &c :
             QList<QSslCertificate>{TestCertificates::caCertificate(), m_selfSignedAuthority.certificate}) {
            // der stays in a local variable so that data() remains valid while NSS reads item.
            QByteArray der = c.toDer();
            SECItem item{siDERCertBuffer, reinterpret_cast<unsigned char *>(der.data()),
                         unsigned(der.size())};
            // The reference found must be released with CERT_DestroyCertificate, so isperm is read
            // before that release.
            CERTCertificate *found = CERT_FindCertByDERCert(CERT_GetDefaultCertDB(), &item);
            QVERIFY(found);
            const bool stored = found->isperm;
            CERT_DestroyCertificate(found);
            QVERIFY(!stored);
        }
        // cert9.db is the NSS SQL database file; its presence shows the engine opened a database
        // under the temporary HOME.
        QVERIFY(QFile::exists(qEnvironmentVariable("HOME") + "/.pki/nssdb/cert9.db"));
    }
};

int main(int argc, char *argv[])
{
    // The engine keeps its certificate database in the home folder: a throwaway one here.
    QTemporaryDir home;
    // HOME is set before QApplication and the engine start, so the engine's database goes into the
    // temporary folder, which is removed when main returns.
    qputenv("HOME", home.path().toUtf8());
    // Registered before the application object exists, since the engine accepts custom URL schemes
    // only before then.
    WebAuthSession::registerUrlScheme(QByteArrayLiteral("zarnapp"));
    QApplication app(argc, argv);
    TestEngineTrust test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestEngineTrust.moc"
