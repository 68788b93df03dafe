#pragma once

#include <QList>
#include <QSslCertificate>

class QWebEngineCertificateError;

// Decides the web engine's certificate errors. The engine does not use Qt's TLS configuration; it trusts
// the extra authorities of the build configuration by itself (EngineTrust), so their chains never get
// here. What it cannot take is checked here: a self-signed server certificate named directly, which is
// no authority. An error is overridden only when the server's chain verifies against the extra
// certificates. Without extra certificates every error is refused.
class ExtraCaVerifier {
public:
    explicit ExtraCaVerifier(QList<QSslCertificate> extraCa = {}) : m_extraCa(std::move(extraCa)) {}

    // The authorities of a PEM file; none when the path is empty or unreadable.
    static ExtraCaVerifier fromFile(const QString &pemPath);

    bool isEmpty() const { return m_extraCa.isEmpty(); }
    const QList<QSslCertificate> &certificates() const { return m_extraCa; }

    // True when the server's chain verifies once the extra authorities are trusted.
    bool verifies(const QWebEngineCertificateError &error) const;
    // The same for a chain (leaf first) presented for `host`. A self-signed leaf named among the extra
    // certificates is trusted like an authority. Answers are remembered for the process (per chain, host and
    // extra certificates): the check reads the system's certificate list, and a page reports the same
    // certificate again for each connection.
    bool verifiesChain(const QList<QSslCertificate> &chain, const QString &host) const;
    // Accepts the certificate when it verifies, else rejects it. Every error gets exactly one answer.
    void decide(const QWebEngineCertificateError &error) const;

private:
    QList<QSslCertificate> m_extraCa;
};
