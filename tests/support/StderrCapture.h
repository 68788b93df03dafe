#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Sends everything the process writes to its standard error into `path`, the web engine's own log lines
// included (its threads write straight to the file descriptor), so a test can read them. Make it in
// main(), before the application. When it goes, everything is handed on to the real standard error;
// should the process die first, the file stays behind (its path is printed at the start). Given
// STDOUT_FILENO, it does the same for standard output.
class StderrCapture {
public:
    explicit StderrCapture(const QString &path, int descriptor = STDERR_FILENO)
        : m_path(path)
        , m_descriptor(descriptor)
    {
        const int file =
            open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0)
            return;
        std::fprintf(stderr, "%s goes to %s until the end of the test\n",
                     descriptor == STDOUT_FILENO ? "standard output" : "standard error", qPrintable(path));
        std::fflush(stderr);
        std::fflush(stdout);
        m_saved = dup(m_descriptor);
        dup2(file, m_descriptor);
        close(file);
    }
    ~StderrCapture()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        std::fflush(stdout);
        dup2(m_saved, m_descriptor);
        close(m_saved);
        const QByteArray all = text();
        std::fwrite(all.constData(), 1, static_cast<size_t>(all.size()), m_descriptor == STDOUT_FILENO ? stdout : stderr);
    }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // All that was written so far.
    QByteArray text() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The web engine's lines for a server certificate it did not accept by itself.
    static bool hasHandshakeFailure(const QByteArray &log)
    {
        return log.contains("net_error -202") || log.contains("handshake failed");
    }

private:
    QString m_path;
    int m_descriptor;
    int m_saved = -1;
};
