#pragma once

#include <QSslConfiguration>

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A throwaway certificate authority and a server certificate for "localhost"
// and 127.0.0.1, made with the openssl command. The client under test trusts
// the CA only through its extra CA certificates, exactly as it would trust a
// private deployment, so no TLS check is ever switched off.
//
// A CTest fixture makes the files once per test run in the directory named by
// ZARNAPP_TESTCA_DIR, and every test process reads them from there (files that
// are still valid are reused, so the demo service and the app it serves also
// agree on one CA across runs). A test executable run alone, without the
// variable, makes its own in a temporary directory that lasts as long as the
// process.
//
// Besides the trusted server certificate there are two that a client must
// refuse, for certificate-refusal tests: one for the same names signed by a
// second throwaway CA that nobody trusts, and one signed by the test CA for
// another host name only.
class TestCertificates {
public:
    enum class Identity {
        Trusted,   // the test CA's certificate for "localhost" and 127.0.0.1
        UnknownCa, // the same names, signed by an authority nobody trusts
        WrongName, // signed by the test CA for WrongHostName only
    };
    static constexpr const char *WrongHostName = "wrong-name.invalid";

    // Makes (or finds) the trusted set; cheap after the first call.
    static bool ensure(QString *error = nullptr);
    // Makes (or finds) every certificate, the ones to refuse included.
    static bool ensureAll(QString *error = nullptr);

    static QString caCertificatePath();
    static QSslCertificate caCertificate();
    static QSslCertificate serverCertificate();
    static QSslKey serverKey();
    // A server-side TLS configuration showing the identity's certificate. Empty
    // when the certificates cannot be made (ensureAll() tells why).
    static QSslConfiguration serverConfiguration(Identity identity = Identity::Trusted);
};
