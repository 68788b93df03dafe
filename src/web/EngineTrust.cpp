#include "web/EngineTrust.h"

#include <cert.h>
#include <certdb.h>
#include <nss.h>
#include <secitem.h>

#include <QCryptographicHash>
#include <QHash>

namespace {

SECItem derItem(QByteArray &der)
{
    return SECItem{siDERCertBuffer, reinterpret_cast<unsigned char *>(der.data()),
                   static_cast<unsigned>(der.size())};
}

// NSS must be initialised before it can hold a certificate. The engine initialises it only when it
// verifies its first certificate, and then on the spot, so it would never see trust added afterwards.
// A context of our own, without any database, readies NSS first; the engine's own initialisation
// still opens its databases as it always does (a context does not count as the traditional
// initialisation that would make the engine's a no-op). The context stays for the process: the engine
// uses NSS until the end.
bool nssReady()
{
    static const bool ready = [] {
        if (NSS_IsInitialized())
            return true;
        constexpr PRUint32 flags = NSS_INIT_READONLY | NSS_INIT_NOCERTDB | NSS_INIT_NOMODDB |
                                   NSS_INIT_FORCEOPEN | NSS_INIT_NOROOTINIT | NSS_INIT_OPTIMIZESPACE;
        static NSSInitContext *const context = NSS_InitContext("", "", "", "", nullptr, flags);
        return context != nullptr;
    }();
    return ready;
}

// Whether the certificate's own extensions make it an authority that may sign certificates.
bool isAuthority(CERTCertificate *certificate)
{
    SECItem value{siBuffer, nullptr, 0};
    if (CERT_FindCertExtension(certificate, SEC_OID_X509_BASIC_CONSTRAINTS, &value) != SECSuccess)
        return false;
    CERTBasicConstraints constraints{};
    const bool saysCa =
        CERT_DecodeBasicConstraintValue(&constraints, &value) == SECSuccess && constraints.isCA;
    SECITEM_FreeItem(&value, PR_FALSE);
    // Without a key usage extension the key may sign anything; with one, it must allow signing certificates.
    return saysCa && (!certificate->keyUsagePresent || (certificate->rawKeyUsage & KU_KEY_CERT_SIGN));
}

} // namespace

bool EngineTrust::trustAuthorities(const QList<QSslCertificate> &certificates)
{
    if (!nssReady())
        return false;
    // The temporary certificates are held (never released) for the process: NSS forgets one, trust
    // and all, when its last reference goes. By SHA-256 digest.
    static QHash<QByteArray, CERTCertificate *> trusted;
    for (const QSslCertificate &certificate : certificates) {
        const QByteArray digest = certificate.digest(QCryptographicHash::Sha256);
        if (trusted.contains(digest))
            continue;
        QByteArray der = certificate.toDer();
        SECItem item = derItem(der);
        CERTCertificate *held =
            CERT_NewTempCertificate(CERT_GetDefaultCertDB(), &item, nullptr, PR_FALSE, PR_TRUE);
        if (!held)
            continue;
        if (!isAuthority(held)) {
            CERT_DestroyCertificate(held);
            continue;
        }
        if (held->isperm) {
            // Already in a certificate database (the user's or the system's): its trust there is the
            // owner's to decide, and changing it would write to that database.
            CERT_DestroyCertificate(held);
            continue;
        }
        // An authority for TLS servers only ("C,,"): not for mail, not for code signing.
        CERTCertTrust trust{};
        trust.sslFlags = CERTDB_TRUSTED_CA | CERTDB_VALID_CA;
        if (CERT_ChangeCertTrust(CERT_GetDefaultCertDB(), held, &trust) != SECSuccess) {
            CERT_DestroyCertificate(held);
            continue;
        }
        trusted.insert(digest, held);
    }
    return true;
}
