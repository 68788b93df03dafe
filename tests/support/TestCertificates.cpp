/*
 * Makes the test certificates with the openssl command and loads them, once per process. ensure()
 * runs prepare() a single time under the State mutex and keeps its result and error text for later
 * callers. ensureAll() first needs ensure() to succeed, then does the same for the certificates to
 * refuse through prepareRefused(). Both sets are loaded from files if they are present and not
 * near expiry; otherwise they are generated and read back. With ZARNAPP_TESTCA_DIR set, that work
 * runs under a QLockFile in the shared directory; without it, a private QTemporaryDir is used. The
 * accessors return empty values whenever ensure() fails.
 */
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

#include <functional>
#include <memory>
#include <optional>

namespace {

// loadIdentity() rejects a certificate that expires within a day, so a shared set made with 30
// days is reused for about 29 days and then regenerated.
constexpr int ValidityDays = 30;
// Bounds each openssl run. It also sets the stale time of the shared lock, at twice this value.
constexpr int OpensslTimeoutMs = 60'000;

// A certificate and its private key, read from one pair of PEM files.
struct Identity {
    QSslCertificate certificate;
    QSslKey key;
};

// Process-wide state. The mutex guards the done/ok flags of both sets. The done flags are set
// before the work starts, so a failed attempt is never retried, and its error text stays here for
// every later caller. tempDir is non-null only in private mode, and underLock() uses that to skip
// the file lock. dir names the files in either mode.
struct State {
    QMutex mutex;
    bool done = false;
    bool ok = false;
    QString error;
    // The same for the certificates to refuse, made only when a test asks for them.
    bool refusedDone = false;
    bool refusedOk = false;
    QString refusedError;
    std::unique_ptr<QTemporaryDir> tempDir;
    QString dir;
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey key;
    Identity unknownCa;
    Identity wrongName;
};

// A function-local static is built on first use and lives until exit. Its QTemporaryDir is
// therefore removed only when the process ends.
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

// The certificates to refuse: a second authority with its server, and the test CA's wrong-name server.
QString otherCaCertFile(const QString &dir)
{
    return dir + QStringLiteral("/other-ca.pem");
}
QString otherCaKeyFile(const QString &dir)
{
    return dir + QStringLiteral("/other-ca.key");
}
QString unknownCaCertFile(const QString &dir)
{
    return dir + QStringLiteral("/unknown-ca-server.pem");
}
QString unknownCaKeyFile(const QString &dir)
{
    return dir + QStringLiteral("/unknown-ca-server.key");
}
QString wrongNameCertFile(const QString &dir)
{
    return dir + QStringLiteral("/wrong-name-server.pem");
}
QString wrongNameKeyFile(const QString &dir)
{
    return dir + QStringLiteral("/wrong-name-server.key");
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

[wrong_name_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:wrong-name.invalid
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
)";

// Runs one openssl subcommand in `dir` and returns true only on a normal exit with code 0. The
// failure checks run in order: still running after the timeout (it is killed), could not start,
// then crash or non-zero exit, which reports openssl's trimmed stderr. `error` must not be null.
// The first argument names the subcommand in messages, e.g. "openssl req failed (exit code 1):
// ...".
bool runOpenssl(const QString &dir, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    // Keeps stderr apart from stdout, so the failure message holds only openssl's diagnostics.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() is false both on a timeout and when openssl was
    // already done, so the outcome is read from state() and the exit code.
    process.waitForFinished(OpensslTimeoutMs);
    // Kill, then wait again, so no openssl process outlives this call.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        *error = QStringLiteral("openssl %1 did not finish in time").arg(arguments.value(0));
        return false;
    }
    // A missing openssl binary also leaves the state NotRunning. This check reports that case
    // before the exit code is read.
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

// Empty on any read failure. An empty PEM then gives loadIdentity() an empty certificate list or a
// null key, so the pair counts as missing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// nullopt when the file has no certificate, the key is not an RSA PEM private key, or the first
// certificate expires within one day from now. Only the first certificate in the file is used.
std::optional<Identity> loadIdentity(const QString &certFile, const QString &keyFile)
{
    const QList<QSslCertificate> certificate = QSslCertificate::fromData(readFile(certFile), QSsl::Pem);
    // RSA matches the rsa:2048 keys that makeCa() and makeServer() ask openssl for.
    const QSslKey key(readFile(keyFile), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    if (certificate.isEmpty() || key.isNull() ||
        certificate.first().expiryDate() < QDateTime::currentDateTimeUtc().addDays(1))
        return std::nullopt;
    return Identity{certificate.first(), key};
}

// Loads the files of `dir`; false when any is missing, unreadable, or the
// server certificate is about to expire.
bool load(State &s, const QString &dir)
{
    // The CA key is loaded only as a check, because generateRefused() later signs the wrong-name
    // certificate with it. State is assigned only when every file loads, so a partial set leaves
    // it unchanged.
    const auto ca = loadIdentity(caCertFile(dir), caKeyFile(dir));
    const auto server = loadIdentity(serverCertFile(dir), serverKeyFile(dir));
    if (!ca || !server)
        return false;
    s.ca = ca->certificate;
    s.server = server->certificate;
    s.key = server->key;
    return true;
}

// The same for the certificates to refuse.
bool loadRefused(State &s, const QString &dir)
{
    // The other CA is not kept, but it must load too. If any one of the files is missing or near
    // expiry, the whole refused set is regenerated.
    const auto otherCa = loadIdentity(otherCaCertFile(dir), otherCaKeyFile(dir));
    const auto unknownCa = loadIdentity(unknownCaCertFile(dir), unknownCaKeyFile(dir));
    const auto wrongName = loadIdentity(wrongNameCertFile(dir), wrongNameKeyFile(dir));
    if (!otherCa || !unknownCa || !wrongName)
        return false;
    s.unknownCa = *unknownCa;
    s.wrongName = *wrongName;
    return true;
}

// QSaveFile writes to a temporary file and renames it on commit, so openssl never reads a
// half-written config. Both generators rewrite it with the same text.
bool writeConfig(const QString &config, QString *error)
{
    QSaveFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(OpensslConfig) < 0 || !file.commit()) {
        *error = QStringLiteral("cannot write %1").arg(config);
        return false;
    }
    return true;
}

// A self-signed authority.
bool makeCa(const QString &dir, const QString &config, const QString &certFile, const QString &keyFile,
            const QString &name, QString *error)
{
    // -nodes leaves the key unencrypted, so QSslKey can load it without a passphrase. -subj
    // overrides the CN from the config's dn section.
    return runOpenssl(dir,
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-config"), config,
                       QStringLiteral("-extensions"), QStringLiteral("ca_ext"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyFile,
                       QStringLiteral("-out"), certFile, QStringLiteral("-days"), QString::number(ValidityDays),
                       QStringLiteral("-sha256"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name},
                      error);
}

// A server certificate signed by the authority, with the names of the config's `extensions` section.
bool makeServer(const QString &dir, const QString &config, const QString &caCert, const QString &caKey,
                const QString &certFile, const QString &keyFile, const QString &extensions,
                const QString &commonName, QString *error)
{
    // The signing request is a temporary file next to the certificate.
    const QString csr = certFile + QStringLiteral(".csr");
    // A random serial for each server certificate, shifted right by one to stay below 2^63. For
    // example, an all-ones draw gives 0x7fffffffffffffff.
    const QString serial = QStringLiteral("0x%1").arg(QRandomGenerator::global()->generate64() >> 1, 0, 16);
    const bool ok =
        runOpenssl(dir,
                   {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-config"), config,
                    QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"), csr, QStringLiteral("-subj"),
                    QStringLiteral("/CN=") + commonName},
                   error) &&
        runOpenssl(dir,
                   {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr,
                    QStringLiteral("-CA"), caCert, QStringLiteral("-CAkey"), caKey, QStringLiteral("-set_serial"),
                    serial, QStringLiteral("-days"), QString::number(ValidityDays), QStringLiteral("-sha256"),
                    QStringLiteral("-extfile"), config, QStringLiteral("-extensions"), extensions,
                    QStringLiteral("-out"), certFile},
                   error);
    // The request is removed whether or not signing succeeded.
    QFile::remove(csr);
    return ok;
}

// The order is required: the config first, then the CA, then the server certificate signed with
// the CA files just written. && stops at the first failure and keeps that step's error.
bool generate(const QString &dir, QString *error)
{
    const QString config = dir + QStringLiteral("/openssl.cnf");
    return writeConfig(config, error) &&
           makeCa(dir, config, caCertFile(dir), caKeyFile(dir), QStringLiteral("zarnapp test CA"), error) &&
           makeServer(dir, config, caCertFile(dir), caKeyFile(dir), serverCertFile(dir), serverKeyFile(dir),
                      QStringLiteral("server_ext"), QStringLiteral("localhost"), error);
}

// Needs the trusted set made first: the wrong-name certificate comes from the test CA.
bool generateRefused(const QString &dir, QString *error)
{
    // Runs after generate() or load() has left the test CA's files in the same directory.
    const QString config = dir + QStringLiteral("/openssl.cnf");
    return writeConfig(config, error) &&
           makeCa(dir, config, otherCaCertFile(dir), otherCaKeyFile(dir), QStringLiteral("zarnapp untrusted CA"),
                  error) &&
           makeServer(dir, config, otherCaCertFile(dir), otherCaKeyFile(dir), unknownCaCertFile(dir),
                      unknownCaKeyFile(dir), QStringLiteral("server_ext"), QStringLiteral("localhost"), error) &&
           makeServer(dir, config, caCertFile(dir), caKeyFile(dir), wrongNameCertFile(dir), wrongNameKeyFile(dir),
                      QStringLiteral("wrong_name_ext"), QString::fromLatin1(TestCertificates::WrongHostName),
                      error);
}

// Runs `work` in the shared directory under its lock, so several test processes never write the
// same files at once; in a private temporary directory it just runs.
bool underLock(const State &s, QString *error, const std::function<bool()> &work)
{
    // A private temporary directory is used by this process alone, so no file lock is taken.
    if (s.tempDir)
        return work();
    QLockFile lock(s.dir + QStringLiteral("/.lock"));
    // A lock left by a process that died is taken over after 120 s.
    lock.setStaleLockTime(2 * OpensslTimeoutMs);
    // lock() blocks while another process holds the lock. The lock is released when `lock` goes
    // out of scope after `work` returns.
    if (!lock.lock()) {
        *error = QStringLiteral("cannot lock %1").arg(s.dir);
        return false;
    }
    return work();
}

// Reuses a valid refused set, or generates one and reads it back. If the read-back fails, openssl
// wrote files that cannot be loaded.
bool prepareRefused(State &s, QString *error)
{
    return underLock(s, error, [&] {
        if (loadRefused(s, s.dir))
            return true;
        if (!generateRefused(s.dir, error))
            return false;
        if (!loadRefused(s, s.dir)) {
            *error = QStringLiteral("openssl wrote certificates that cannot be read back");
            return false;
        }
        return true;
    });
}

bool prepare(State &s, QString *error)
{
    // An unset or empty variable selects private mode.
    const QString shared = qEnvironmentVariable("ZARNAPP_TESTCA_DIR");
    if (shared.isEmpty()) {
        // Kept in State, so the directory and its files last as long as the process.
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
    // mkpath() also succeeds when the directory already exists.
    if (!QDir().mkpath(s.dir)) {
        *error = QStringLiteral("cannot create %1").arg(s.dir);
        return false;
    }
    // Several test processes may share the directory; one makes the files
    // while the others wait, so nobody reads a half-written set.
    return underLock(s, error, [&] {
        if (load(s, s.dir))
            return true;
        if (!generate(s.dir, error))
            return false;
        if (!load(s, s.dir)) {
            *error = QStringLiteral("openssl wrote certificates that cannot be read back");
            return false;
        }
        return true;
    });
}

} // namespace

// The first call does the work, and later calls return its cached result and error. The mutex
// makes a concurrent first caller wait instead of running prepare() twice.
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

// The mutex is taken again only after ensure() has released it, since QMutex does not allow a
// second lock by the same thread. The refused set needs the test CA files that ensure() provides.
bool TestCertificates::ensureAll(QString *error)
{
    if (!ensure(error))
        return false;
    State &s = state();
    QMutexLocker locker(&s.mutex);
    if (!s.refusedDone) {
        s.refusedDone = true;
        s.refusedOk = prepareRefused(s, &s.refusedError);
    }
    if (!s.refusedOk && error)
        *error = s.refusedError;
    return s.refusedOk;
}

// Like the other accessors, this returns an empty value when ensure() fails. ensure(&error) tells
// why.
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

// Only the trusted identity avoids ensureAll(), so the refused certificates are generated only for
// tests that ask for them.
QSslConfiguration TestCertificates::serverConfiguration(Identity identity)
{
    if (identity == Identity::Trusted ? !ensure() : !ensureAll())
        return {};
    const State &s = state();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    switch (identity) {
    case Identity::Trusted:
        config.setLocalCertificate(s.server);
        config.setPrivateKey(s.key);
        break;
    case Identity::UnknownCa:
        config.setLocalCertificate(s.unknownCa.certificate);
        config.setPrivateKey(s.unknownCa.key);
        break;
    case Identity::WrongName:
        config.setLocalCertificate(s.wrongName.certificate);
        config.setPrivateKey(s.wrongName.key);
        break;
    }
    // The server neither requests nor checks a client certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    return config;
}
