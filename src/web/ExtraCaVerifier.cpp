#include "web/ExtraCaVerifier.h"

#include <QSslConfiguration>
#include <QWebEngineCertificateError>

ExtraCaVerifier ExtraCaVerifier::fromFile(const QString &pemPath)
{
    if (pemPath.isEmpty())
        return ExtraCaVerifier();
    return ExtraCaVerifier(QSslCertificate::fromPath(pemPath));
}

bool ExtraCaVerifier::verifies(const QWebEngineCertificateError &error) const
{
    // Only an unknown authority is ever overridden: a wrong host name, an expired or revoked
    // certificate never is.
    if (m_extraCa.isEmpty() || error.type() != QWebEngineCertificateError::CertificateAuthorityInvalid)
        return false;
    QList<QSslCertificate> chain = error.certificateChain();
    // The root is looked up among the trusted authorities, never taken from the server.
    chain.removeIf([&](const QSslCertificate &c) { return m_extraCa.contains(c); });
    if (chain.isEmpty())
        return false;
    // QSslCertificate::verify() trusts the default configuration's authorities; add ours only for
    // this one check (GUI thread; requests copy their configuration when they are made).
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration withExtra = saved;
    withExtra.addCaCertificates(m_extraCa);
    QSslConfiguration::setDefaultConfiguration(withExtra);
    const QList<QSslError> errors = QSslCertificate::verify(chain, error.url().host());
    QSslConfiguration::setDefaultConfiguration(saved);
    return errors.isEmpty();
}

void ExtraCaVerifier::decide(const QWebEngineCertificateError &error) const
{
    // The error is a shared handle: answering a copy answers the engine.
    QWebEngineCertificateError decision = error;
    if (verifies(error))
        decision.acceptCertificate();
    else
        decision.rejectCertificate();
}
