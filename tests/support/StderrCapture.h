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
// should the process die first, the file stays behind (its path is printed at the start).
class StderrCapture {
public:
    explicit StderrCapture(const QString &path) : m_path(path)
    {
        const int file =
            open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0)
            return;
        std::fprintf(stderr, "standard error goes to %s until the end of the test\n", qPrintable(path));
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~StderrCapture()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        const QByteArray all = text();
        std::fwrite(all.constData(), 1, static_cast<size_t>(all.size()), stderr);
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
    int m_saved = -1;
};
