#pragma once

#include <QList>
#include <QSslCertificate>

// The web engine does not use Qt's TLS configuration: it takes its certificate trust from the system's
// NSS library. The extra authorities of the build configuration (the local stand-in service's own CA)
// are handed to NSS here as temporary certificates trusted for TLS servers, so the engine accepts their
// chains itself, without a certificate error. They live in this process's memory only: nothing is
// written to any certificate database, and the user's own (~/.pki/nssdb) stays as it is.
//
// Must run before the engine verifies its first certificate, i.e. before the first web profile is made.
// GUI thread only.
class EngineTrust {
public:
    // Trusts, for TLS servers, every certificate of `certificates` that says it is a certificate
    // authority. Any other certificate (a plain self-signed server certificate) is left out: the engine
    // can only trust an authority, and one may sign certificates for any name, so such a certificate
    // stays with ExtraCaVerifier, which trusts it for itself only. Adding a certificate again does
    // nothing. False when NSS could not be made ready; nothing is trusted then.
    static bool trustAuthorities(const QList<QSslCertificate> &certificates);
};
