#include "web/ExtraCaVerifier.h"
#include "support/TestCertificates.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The web engine's certificate errors are decided from the chain it presents and the page's host.
class TestExtraCaVerifier : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // A self-signed server certificate for "localhost", as a small deployment might use. A P-256 key: made
    // in an instant, where an RSA key costs the run a noticeable part of its time.
    QSslCertificate selfSignedLeaf(const QString &name)
    {
        const QString cert = m_dir.filePath(name + ".pem");
        const QString key = m_dir.filePath(name + ".key");
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-days", "2", "-subj", "/CN=localhost", "-addext",
                                  "subjectAltName=DNS:localhost", "-keyout", key, "-out", cert});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return {};
        return QSslCertificate::fromPath(cert).value(0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(TestCertificates::ensure(&error), qPrintable(error));
    }

    void chainsAgainstTheExtraCertificates()
    {
        const QSslCertificate ca = TestCertificates::caCertificate();
        const QSslCertificate server = TestCertificates::serverCertificate();
        const QSslCertificate leaf = selfSignedLeaf("leaf");
        const QSslCertificate stranger = selfSignedLeaf("stranger");
        QVERIFY(!leaf.isNull() && !stranger.isNull());

        const ExtraCaVerifier byCa({ca});
        QVERIFY(byCa.verifiesChain({server}, "localhost"));
        QVERIFY(byCa.verifiesChain({server, ca}, "localhost"));
        QVERIFY(!byCa.verifiesChain({server}, "example.com"));
        QVERIFY(!byCa.verifiesChain({leaf}, "localhost"));
        // The server cannot bring its own root.
        QVERIFY(!byCa.verifiesChain({stranger, stranger}, "localhost"));

        const ExtraCaVerifier byLeaf({leaf});
        QVERIFY(byLeaf.verifiesChain({leaf}, "localhost"));
        QVERIFY(!byLeaf.verifiesChain({leaf}, "example.com"));
        QVERIFY(!byLeaf.verifiesChain({stranger}, "localhost"));
        QVERIFY(!byLeaf.verifiesChain({server}, "localhost"));

        QVERIFY(!ExtraCaVerifier().verifiesChain({server}, "localhost"));
    }
};

QTEST_GUILESS_MAIN(TestExtraCaVerifier)
#include "TestExtraCaVerifier.moc"
