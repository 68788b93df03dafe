#include "TestCertificates.h"

#include <QSslSocket>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int ValidityDays = 30;
constexpr int OpensslTimeoutMs = 60'000;

struct State {
    QMutex mutex;
    bool done = false;
    bool ok = false;
    QString error;
    std::unique_ptr<QTemporaryDir> tempDir;
    QString dir;
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey key;
};

State &state()
{
    static State s;
    return s;
}

QString caCertFile(const QString &dir)
{
    return dir + QStringLiteral("/ca.pem");
}
QString caKeyFile(const QString &dir)
{
    return dir + QStringLiteral("/ca.key");
}
QString serverCertFile(const QString &dir)
{
    return dir + QStringLiteral("/server.pem");
}
QString serverKeyFile(const QString &dir)
{
    return dir + QStringLiteral("/server.key");
}

// Our own openssl configuration, so the result does not depend on the
// machine's openssl.cnf and its default extensions.
const char OpensslConfig[] = R"([req]
distinguished_name = dn
prompt = no

[dn]
CN = zarnapp test

[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[server_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
)";

bool runOpenssl(const QString &dir, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() is false both on a timeout and when openssl was
    // already done, so the outcome is read from state() and the exit code.
    process.waitForFinished(OpensslTimeoutMs);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        *error = QStringLiteral("openssl %1 did not finish in time").arg(arguments.value(0));
        return false;
    }
    if (process.error() == QProcess::FailedToStart) {
        *error = QStringLiteral("could not start openssl: %1").arg(process.errorString());
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 failed (exit code %2): %3")
                     .arg(arguments.value(0))
                     .arg(process.exitCode())
                     .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Loads the files of `dir`; false when any is missing, unreadable, or the
// server certificate is about to expire.
bool load(State &s, const QString &dir)
{
    const QList<QSslCertificate> ca = QSslCertificate::fromData(readFile(caCertFile(dir)), QSsl::Pem);
    const QList<QSslCertificate> server = QSslCertificate::fromData(readFile(serverCertFile(dir)), QSsl::Pem);
    const QSslKey key(readFile(serverKeyFile(dir)), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    if (ca.isEmpty() || server.isEmpty() || key.isNull() || !QFile::exists(caKeyFile(dir)))
        return false;
    const QDateTime soon = QDateTime::currentDateTimeUtc().addDays(1);
    if (server.first().expiryDate() < soon || ca.first().expiryDate() < soon)
        return false;
    s.ca = ca.first();
    s.server = server.first();
    s.key = key;
    return true;
}

bool generate(const QString &dir, QString *error)
{
    const QString config = dir + QStringLiteral("/openssl.cnf");
    {
        QSaveFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write(OpensslConfig) < 0 || !file.commit()) {
            *error = QStringLiteral("cannot write %1").arg(config);
            return false;
        }
    }
    const QString days = QString::number(ValidityDays);
    const QString serverCsr = dir + QStringLiteral("/server.csr");
    const QString serial = QStringLiteral("0x%1").arg(QRandomGenerator::global()->generate64() >> 1, 0, 16);

    const bool ok =
        runOpenssl(dir,
                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-config"), config,
                    QStringLiteral("-extensions"), QStringLiteral("ca_ext"), QStringLiteral("-newkey"),
                    QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                    caKeyFile(dir), QStringLiteral("-out"), caCertFile(dir), QStringLiteral("-days"), days,
                    QStringLiteral("-sha256"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=zarnapp test CA")},
                   error) &&
        runOpenssl(dir,
                   {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-config"), config,
                    QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), serverKeyFile(dir), QStringLiteral("-out"), serverCsr,
                    QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
                   error) &&
        runOpenssl(dir,
                   {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), serverCsr,
                    QStringLiteral("-CA"), caCertFile(dir), QStringLiteral("-CAkey"), caKeyFile(dir),
                    QStringLiteral("-set_serial"), serial, QStringLiteral("-days"), days,
                    QStringLiteral("-sha256"), QStringLiteral("-extfile"), config,
                    QStringLiteral("-extensions"), QStringLiteral("server_ext"), QStringLiteral("-out"),
                    serverCertFile(dir)},
                   error);
    QFile::remove(serverCsr);
    return ok;
}

bool prepare(State &s, QString *error)
{
    const QString shared = qEnvironmentVariable("ZARNAPP_TESTCA_DIR");
    if (shared.isEmpty()) {
        s.tempDir = std::make_unique<QTemporaryDir>();
        if (!s.tempDir->isValid()) {
            *error = QStringLiteral("cannot create a temporary directory: %1").arg(s.tempDir->errorString());
            return false;
        }
        s.dir = s.tempDir->path();
        if (!generate(s.dir, error))
            return false;
        if (!load(s, s.dir)) {
            *error = QStringLiteral("openssl wrote certificates that cannot be read back");
            return false;
        }
        return true;
    }

    s.dir = QDir(shared).absolutePath();
    if (!QDir().mkpath(s.dir)) {
        *error = QStringLiteral("cannot create %1").arg(s.dir);
        return false;
    }
    // Several test processes may share the directory; one makes the files
    // while the others wait, so nobody reads a half-written set.
    QLockFile lock(s.dir + QStringLiteral("/.lock"));
    lock.setStaleLockTime(2 * OpensslTimeoutMs);
    if (!lock.lock()) {
        *error = QStringLiteral("cannot lock %1").arg(s.dir);
        return false;
    }
    if (load(s, s.dir))
        return true;
    if (!generate(s.dir, error))
        return false;
    if (!load(s, s.dir)) {
        *error = QStringLiteral("openssl wrote certificates that cannot be read back");
        return false;
    }
    return true;
}

} // namespace

bool TestCertificates::ensure(QString *error)
{
    State &s = state();
    QMutexLocker locker(&s.mutex);
    if (!s.done) {
        s.done = true;
        s.ok = prepare(s, &s.error);
    }
    if (!s.ok && error)
        *error = s.error;
    return s.ok;
}

QString TestCertificates::caCertificatePath()
{
    return ensure() ? caCertFile(state().dir) : QString();
}

QSslCertificate TestCertificates::caCertificate()
{
    return ensure() ? state().ca : QSslCertificate();
}

QSslCertificate TestCertificates::serverCertificate()
{
    return ensure() ? state().server : QSslCertificate();
}

QSslKey TestCertificates::serverKey()
{
    return ensure() ? state().key : QSslKey();
}

QSslConfiguration TestCertificates::serverConfiguration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(serverCertificate());
    config.setPrivateKey(serverKey());
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    return config;
}
