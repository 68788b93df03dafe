#pragma once

#include <QSslConfiguration>

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A throwaway certificate authority and a server certificate for "localhost"
// and 127.0.0.1, made with the openssl command once per process. The client
// under test trusts the CA only through its extra CA certificates, exactly as
// it would trust a private deployment, so no TLS check is ever switched off.
//
// The files live in a temporary directory that lasts as long as the process,
// or in the directory named by ZARNAPP_TESTCA_DIR, where files that are still
// valid are reused (the demo service and the app it serves then agree on one
// CA across runs).
class TestCertificates {
public:
    // Makes (or finds) the certificates; cheap after the first call.
    static bool ensure(QString *error = nullptr);

    static QString caCertificatePath();
    static QSslCertificate caCertificate();
    static QSslCertificate serverCertificate();
    static QSslKey serverKey();
    // A server-side TLS configuration with the test server certificate (call ensure() first).
    static QSslConfiguration serverConfiguration();
};
