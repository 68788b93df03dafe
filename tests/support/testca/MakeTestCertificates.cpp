// Makes the test certificates for a whole test run, in ZARNAPP_TESTCA_DIR; CTest runs it once before
// any test (a fixture), so no test process has to start openssl itself. Each run starts from a fresh set.

#include "support/TestCertificates.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString dir = qEnvironmentVariable("ZARNAPP_TESTCA_DIR");
    if (dir.isEmpty()) {
        std::fprintf(stderr, "ZARNAPP_TESTCA_DIR is not set\n");
        return 1;
    }
    if (QDir(dir).exists() && !QDir(dir).removeRecursively()) {
        std::fprintf(stderr, "cannot clear %s\n", qPrintable(dir));
        return 1;
    }
    QString error;
    if (!TestCertificates::ensureAll(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("test certificates in %s\n", qPrintable(QDir(dir).absolutePath()));
    return 0;
}
