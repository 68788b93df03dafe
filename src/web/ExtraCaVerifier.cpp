#include "web/ExtraCaVerifier.h"

#include <QCryptographicHash>
#include <QHash>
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
    return verifiesChain(error.certificateChain(), error.url().host());
}

bool ExtraCaVerifier::verifiesChain(const QList<QSslCertificate> &presented, const QString &host) const
{
    if (m_extraCa.isEmpty() || presented.isEmpty())
        return false;
    QByteArray key = host.toUtf8();
    for (const QSslCertificate &c : presented)
        key += '|' + c.digest(QCryptographicHash::Sha256);
    key += "|trusting";
    for (const QSslCertificate &c : m_extraCa)
        key += '|' + c.digest(QCryptographicHash::Sha256);
    // GUI thread only, like the engine's signals.
    static QHash<QByteArray, bool> answers;
    if (const auto known = answers.constFind(key); known != answers.cend())
        return *known;

    // The root is looked up among the trusted authorities, never taken from the server; the leaf stays,
    // so that a self-signed leaf named among them verifies as its own root.
    QList<QSslCertificate> chain = presented.mid(0, 1);
    for (qsizetype i = 1; i < presented.size(); ++i) {
        if (!m_extraCa.contains(presented[i]))
            chain.append(presented[i]);
    }
    // QSslCertificate::verify() trusts the default configuration's authorities; add ours only for
    // this one check (GUI thread; requests copy their configuration when they are made).
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration withExtra = saved;
    withExtra.addCaCertificates(m_extraCa);
    QSslConfiguration::setDefaultConfiguration(withExtra);
    const QList<QSslError> errors = QSslCertificate::verify(chain, host);
    QSslConfiguration::setDefaultConfiguration(saved);
    const bool trusted = errors.isEmpty();
    answers.insert(key, trusted);
    return trusted;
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
